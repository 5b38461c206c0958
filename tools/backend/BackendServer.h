#pragma once
// The development back end: answers every request of the kit from a catalogue, over HTTP on
// the loopback interface only, and misbehaves on request for tests.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "server/replies/Catalog.h"
#include "server/replies/Form.h"
#include "tools/backend/Fault.h"
#include "tools/backend/Limits.h"

namespace backend {

struct LoggedRequest {
    std::string method;
    std::string path;
    std::string body;                                         // as received
    std::vector<std::pair<std::string, std::string>> fields;  // decoded form, in wire order
};

class BackendServer {
public:
    explicit BackendServer(Catalog catalog);
    ~BackendServer();
    BackendServer(const BackendServer&) = delete;
    BackendServer& operator=(const BackendServer&) = delete;

    // Serves the files of `folder` under "/" beside the kit's requests (the browser build's
    // page, so it and the requests share one origin). Before Start.
    bool ServeFiles(const std::string& folder, std::string* error = nullptr);
    // The address to listen on; loopback unless told otherwise (a phone on the same network
    // needs the machine's own address). Before Start.
    void SetListenAddress(std::string address);
    // What one client may hold (tests shorten them). Before Start.
    void SetLimits(const ServerLimits& limits);

    // Binds the listen address's port (0 picks a free port) and serves on background threads.
    // Returns the bound port, or -1 with `error` set.
    int Start(int port = 0, std::string* error = nullptr);
    void Stop();
    int port() const;
    std::string baseUrl() const;  // "http://127.0.0.1:PORT"

    // A path pattern is an exact path, or a prefix followed by '*'. The exact pattern wins
    // over a prefix, a longer prefix over a shorter one.
    void SetFault(const std::string& pathPattern, Fault fault);
    void ClearFault(const std::string& pathPattern);
    void ClearFaults();

    std::vector<LoggedRequest> Requests() const;
    void ClearRequests();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The Content-Security-Policy of a served page: what the page itself loads and nothing else.
std::string PageSecurityPolicy(const std::string& page);
// Whether a peer's address is this machine's own (the development controls answer no other).
bool IsLoopbackPeer(const std::string& address);
// Whether a Host header (or, after "http://", an Origin) names this machine's loopback
// interface at `port`: 127.x.y.z, localhost or [::1].
bool IsLoopbackHost(const std::string& host, int port);
bool IsLoopbackOrigin(const std::string& origin, int port);

}  // namespace backend
