#pragma once
// The listener of zelkora-server: HTTP/1.1 with kept-alive connections on a few threads, each
// with its own accepting socket, and a second port for /metrics that only loopback reaches.
// Boost.Beast stays inside HttpServer.cpp; this header shows none of it.
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "server/http/Metrics.h"
#include "server/http/Routes.h"
#include "server/http/TokenBucket.h"

namespace server {

struct ListenOptions {
    std::string address = "127.0.0.1";
    int port = 0;     // 0 picks a free one
    int threads = 0;  // 0: the cores the machine has
    // Peers whose connections begin with a PROXY header naming the client (the balancer);
    // every other peer is its own client and a PROXY line from it is a malformed request.
    std::vector<std::string> proxyFrom;
    int metricsPort = -1;  // on 127.0.0.1; -1: none, 0: a free one

    // What one client may hold.
    std::size_t headBytes = 32 * 1024;
    std::size_t headLines = 100;
    std::size_t bodyBytes = 1024 * 1024;
    std::chrono::milliseconds arrival{5000};  // a request's first byte to its last
    std::chrono::milliseconds idle{60000};    // a kept-alive connection between requests
    std::size_t connectionsPerAddress = 64;
    RateLimit rate;

    int accessLogFd = -1;  // one JSON line per request; -1: none
};

class HttpServer {
public:
    HttpServer(Routes routes, ListenOptions options, std::shared_ptr<Metrics> metrics);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Binds and serves on background threads; the bound port, or -1 with `error` set.
    int Start(std::string* error);
    // Stops accepting, lets requests in progress finish (up to `drain`), closes the rest.
    void Stop(std::chrono::milliseconds drain = std::chrono::milliseconds(2000));
    int port() const;
    int metricsPort() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace server
