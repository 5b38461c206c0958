#pragma once
// The HTTP server with bounds on what one client may hold: the size and line count of a
// request's head, the size of its body however it is sent, the time a request may take to
// arrive, and the connections one address keeps open. The library reads a head (and a chunked
// body) without limit and waits for each piece of a request as long as it keeps coming, so
// these are kept at the socket, below it.
#include <httplib.h>

#include <cstddef>
#include <map>
#include <mutex>
#include <string>

#include "tools/backend/Limits.h"

namespace backend {

class GuardedServer : public httplib::Server {
public:
    // Before Start.
    void SetLimits(const ServerLimits& limits) { limits_ = limits; }
    const ServerLimits& limits() const { return limits_; }

    // From a handler: close the connection after this reply, as its body was never read (the
    // reply says so).
    static void CloseAfterReply(httplib::Response& res);

private:
    bool process_and_close_socket(socket_t sock) override;
    bool Admit(const std::string& address);
    void Release(const std::string& address);

    ServerLimits limits_;
    std::mutex mutex_;
    std::map<std::string, std::size_t> connections_;  // open connections per peer address
};

}  // namespace backend
