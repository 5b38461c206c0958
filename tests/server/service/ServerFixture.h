/*
 * Runs the kit service and its HTTP server inside the test's own process, both reporting to one
 * shared metrics object, and stops them when the object is destroyed.
 */
#pragma once
// zelkora-server in-process: the kit's routes over the development catalogue, on loopback.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "server/http/HttpServer.h"
#include "server/service/KitService.h"

namespace servertest {

struct RunningServer {
    std::shared_ptr<server::Metrics> metrics = std::make_shared<server::Metrics>();
    std::unique_ptr<server::KitService> kit;
    std::unique_ptr<server::HttpServer> http;

    // Returns false (with a test failure) when it cannot start.
    bool Start(const std::string& catalog, server::ListenOptions options = {}) {
        kit = std::make_unique<server::KitService>(server::FolderSource(catalog), metrics);
        std::string error;
        if (!kit->LoadFirst(&error)) {
            ADD_FAILURE() << error;
            return false;
        }
        server::Routes routes;
        kit->RegisterRoutes(routes);
        // Zero threads counts as no choice and becomes two; another count is passed on.
        if (options.threads == 0) options.threads = 2;
        http = std::make_unique<server::HttpServer>(std::move(routes), options, metrics);
        if (http->Start(&error) < 0) {
            ADD_FAILURE() << error;
            return false;
        }
        return true;
    }
    // A failed Start can leave http null, so each pointer is tested. The HTTP server stops before
    // the service whose routes it runs.
    ~RunningServer() {
        if (http) http->Stop();
        if (kit) kit->Stop();
    }
};

}  // namespace servertest
