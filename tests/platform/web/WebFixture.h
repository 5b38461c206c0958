/*
 * Tests start a real server from the catalog on disk, send requests to its base URL and pump the
 * client until the replies are in. Two helpers supply ports for failure cases: one where a
 * connection gets no answer, one where it is refused. Failures in setup are recorded as test
 * expectations, which do not stop the calling test.
 */
#pragma once
// A development back end on loopback for the web tests, and a way to drive requests to
// their end without a frame loop.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/web/WebClient.h"
#include "tests/support/PumpUntil.h"
#include "tools/backend/BackendServer.h"

namespace webtest {

inline std::string CatalogDir() { return ZELK_BACKEND_CATALOG; }

inline std::string ReadCatalogFile(const std::string& relative) {
    std::ifstream in(CatalogDir() + "/" + relative, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Returns null when the catalog cannot be loaded, so callers must check the result before use. A
// failed Start is only recorded, and the server object is still returned.
inline std::unique_ptr<backend::BackendServer> StartBackend() {
    std::string error;
    auto catalog = backend::Catalog::Load(CatalogDir(), &error);
    EXPECT_TRUE(catalog) << error;
    if (!catalog) return nullptr;
    auto server = std::make_unique<backend::BackendServer>(std::move(*catalog));
    EXPECT_GT(server->Start(0, &error), 0) << error;
    return server;
}

// Polls until every request is done or `maxSeconds` of real time passed.
inline bool RunUntilDone(web::WebClient& client, std::initializer_list<web::WebRequest*> requests, double maxSeconds = 10.0) {
    auto allDone = [&] {
        for (auto* r : requests)
            if (!r->IsDone()) return false;
        return true;
    };
    // Each pump passes 20 to the client's own wait, so replies advance here without engine frames.
    // False means the time ran out with a request still pending.
    return testsupport::PumpUntil(
        allDone, [&] { client.WaitAndPoll(20); }, maxSeconds);
}

inline bool RunUntilDone(web::WebClient& client, const std::vector<std::unique_ptr<web::WebRequest>>& requests,
                         double maxSeconds = 10.0) {
    auto allDone = [&] {
        for (auto& r : requests)
            if (!r->IsDone()) return false;
        return true;
    };
    return testsupport::PumpUntil(
        allDone, [&] { client.WaitAndPoll(20); }, maxSeconds);
}

// A loopback port whose accept queue is full: connecting to it hangs until a timeout.
class UnansweredPort {
public:
    UnansweredPort() {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 0);
        // The address was bound with port 0, so the kernel chose the port and it has to be read
        // back. The fillers below also need it in `address`.
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        // With a backlog of 0 Linux still queues one connection, so three attempts are more than
        // enough to fill it. They are non-blocking because a blocking connect would itself hang
        // here once the queue is full.
        for (int i = 0; i < 3; ++i) {
            int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
            // Kept open until destruction, since nothing accepts them and they are what occupies
            // the queue.
            fillers_.push_back(filler);
        }
        ::usleep(50 * 1000);  // let the fillers' handshakes settle
    }
    ~UnansweredPort() {
        for (int fd : fillers_) ::close(fd);
        ::close(listener_);
    }
    int port() const { return port_; }

private:
    int listener_ = -1;
    int port_ = 0;
    std::vector<int> fillers_;
};

// A port nothing listens on.
inline int ClosedPort() {
    // Binding to port 0 finds a free number, and closing the socket without ever listening leaves
    // connections to it refused at once.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

}  // namespace webtest
