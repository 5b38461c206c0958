/*
 * Puts a counting stream between each accepted socket and the HTTP library. A connection is first
 * admitted against the count for its peer address; then its kept-alive requests run in a loop that
 * waits for bytes, resets the per-request counters and lets the library parse and answer. The
 * library's reads pass through the stream, which checks head size, head lines, body size and
 * arrival time. Past a limit the stream sends its own refusal, fails later reads and swallows
 * later writes, and the loop ends. Waits for request bytes and for room to send also end once the
 * listening socket is invalid.
 */
#include "tools/backend/GuardedServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace backend {
namespace {

using Clock = std::chrono::steady_clock;

// Waits in slices this long, so a stopping server is noticed.
constexpr int kSliceMs = 100;
constexpr int kWriteTimeoutMs = 5000;

// For a family other than IPv4 or IPv6, `ip` becomes empty and `port` keeps the caller's value.
void AddressOf(const sockaddr_storage& address, std::string& ip, int& port) {
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
        ::inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
        // Ports are stored in network byte order: the bytes 0x1F 0x90 become 8080 on any host.
        port = ntohs(v4.sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
        ::inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
        port = ntohs(v6.sin6_port);
    }
    ip = text;
}

// If the call fails, `ip` and `port` stay as the caller set them, so callers initialise the port
// first.
void PeerOf(socket_t sock, std::string& ip, int& port) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getpeername(sock, reinterpret_cast<sockaddr*>(&address), &length) == 0) AddressOf(address, ip, port);
}

void LocalOf(socket_t sock, std::string& ip, int& port) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length) == 0) AddressOf(address, ip, port);
}

// Writes all of `bytes` unless the peer stops reading for the write timeout.
bool SendAll(socket_t sock, const char* bytes, size_t size, const std::atomic<socket_t>& listener) {
    size_t sent = 0;
    // Set once for the whole call and not renewed by progress; it is looked at only when a slice
    // passes without room to write.
    auto deadline = Clock::now() + std::chrono::milliseconds(kWriteTimeoutMs);
    while (sent < size) {
        pollfd p{sock, POLLOUT, 0};
        int ready = ::poll(&p, 1, kSliceMs);
        if (ready < 0 && errno != EINTR) return false;
        if (ready <= 0) {
            if (listener == INVALID_SOCKET || Clock::now() >= deadline) return false;
            continue;
        }
        // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a SIGPIPE
        // that could end the process.
        ssize_t n = ::send(sock, bytes + sent, size - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        // A send may take part of the data: after 1000 of 3000 bytes, the next round starts at
        // offset 1000 with 2000 left.
        sent += static_cast<size_t>(n);
    }
    return true;
}

// A plain-text reply of our own, written below the library (it never saw the request).
void SendRefusal(socket_t sock, int status, const char* reason, const std::string& text, const std::atomic<socket_t>& listener) {
    std::string body = text + "\n";
    std::string reply = "HTTP/1.1 " + std::to_string(status) + " " + reason +
                        "\r\nContent-Type: text/plain; charset=UTF-8\r\nX-Content-Type-Options: nosniff\r\n"
                        "Content-Length: " +
                        std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    // The result is ignored because the connection is closed after a refusal whether or not it got
    // through.
    SendAll(sock, reply.data(), reply.size(), listener);
}

// Reads and drops what the peer still sends, briefly, so it sees the reply before the close
// rather than a reset.
void Linger(socket_t sock, int milliseconds) {
    ::shutdown(sock, SHUT_WR);
    char sink[4096];
    size_t dropped = 0;
    auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    // The byte cap is what stops a peer that keeps sending: once the deadline has passed, poll
    // gets a zero timeout but still reports data that is ready. With `milliseconds` 0, this drops
    // just what has already arrived.
    while (dropped < 256 * 1024) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd p{sock, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(std::max<long long>(left, 0))) <= 0) break;
        ssize_t n = ::recv(sock, sink, sizeof sink, 0);
        if (n <= 0) break;
        dropped += static_cast<size_t>(n);
    }
}

// The socket as the library reads and writes it, counting the head of each request as it
// passes and cutting a request off at a limit with a reply of its own.
class GuardedStream final : public httplib::Stream {
public:
    // The limits and the listener are kept by reference, so both must outlive the stream; the
    // server that owns them does.
    GuardedStream(socket_t sock, const ServerLimits& limits, size_t bodyBytes, const std::atomic<socket_t>& listener)
        : sock_(sock), limits_(limits), bodyBytes_(bodyBytes), listener_(listener) {
        PeerOf(sock, peerIp_, peerPort_);
        LocalOf(sock, localIp_, localPort_);
    }

    // Whether another request has begun to arrive within `seconds` (kept-alive connections).
    bool WaitForRequest(time_t seconds) {
        // The last read from the socket may have brought the start of the next request along, and
        // poll would not report those bytes.
        if (pos_ < length_) return true;
        auto deadline = Clock::now() + std::chrono::seconds(seconds);
        while (listener_ != INVALID_SOCKET) {
            pollfd p{sock_, POLLIN, 0};
            int ready = ::poll(&p, 1, kSliceMs);
            // A peer that closed also makes the socket readable; the request then begins and its
            // first read returns 0.
            if (ready > 0) return true;
            if (ready < 0 && errno != EINTR) return false;
            if (Clock::now() >= deadline) return false;
        }
        return false;
    }

    // Call before each request is processed. The arrival time starts here, so idle time between
    // requests does not count against it. The buffer is left alone, as it may already hold this
    // request's first bytes.
    void BeginRequest() {
        deadline_ = Clock::now() + limits_.arrival;
        inHead_ = true;
        headBytes_ = 0;
        headLines_ = 0;
        lineHasText_ = false;
        bodyRead_ = 0;
    }

    bool tripped() const { return tripped_; }
    bool closeAfterReply = false;

    // The cast is needed because waiting can run out of time, which sends the 408 and marks the
    // stream as tripped.
    bool is_readable() const override { return pos_ < length_ || const_cast<GuardedStream*>(this)->WaitReadable(); }
    bool is_writable() const override {
        pollfd p{sock_, POLLOUT, 0};
        return ::poll(&p, 1, kWriteTimeoutMs) > 0;
    }

    ssize_t read(char* ptr, size_t size) override {
        if (tripped_) return -1;
        if (pos_ == length_) {
            ssize_t filled = Fill();
            if (filled <= 0) return filled;
        }
        // Bytes are counted as the library takes them, not as they arrive, so a following request
        // in the same buffer is charged to its own counters.
        size_t n = std::min(size, length_ - pos_);
        // In the head, `n` is cut at the blank line, so body bytes in the same buffer wait for the
        // next read and count as body. Chunk framing counts as body too.
        if (inHead_) n = CountHead(n);
        else if ((bodyRead_ += n) > bodyBytes_)
            Trip(413, "Payload Too Large", "request body larger than " + std::to_string(bodyBytes_) + " bytes");
        if (tripped_) return -1;
        std::memcpy(ptr, buffer_ + pos_, n);
        pos_ += n;
        return static_cast<ssize_t>(n);
    }

    // Reports the full size or -1, with no partial counts. Claiming success after a trip keeps the
    // library's own error reply from following the refusal onto the wire.
    ssize_t write(const char* ptr, size_t size) override {
        if (tripped_) return static_cast<ssize_t>(size);  // the refusal already went out
        return SendAll(sock_, ptr, size, listener_) ? static_cast<ssize_t>(size) : -1;
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        ip = peerIp_;
        port = peerPort_;
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        ip = localIp_;
        port = localPort_;
    }
    socket_t socket() const override { return sock_; }

private:
    // How many of the next `n` buffered bytes still belong to the head (all of them unless
    // it ends there); trips at a limit.
    size_t CountHead(size_t n) {
        for (size_t i = 0; i < n; ++i) {
            char c = buffer_[pos_ + i];
            if (++headBytes_ > limits_.headBytes) {
                Trip(431, "Request Header Fields Too Large",
                     "request head larger than " + std::to_string(limits_.headBytes) + " bytes");
                return 0;
            }
            if (c == '\n') {
                // The closing blank line counts as well: a limit of 100 admits the request line,
                // 98 header lines and the blank line.
                if (++headLines_ > limits_.headLines) {
                    Trip(431, "Request Header Fields Too Large",
                         "request head of more than " + std::to_string(limits_.headLines) + " lines");
                    return 0;
                }
                // A line without text ends the head, except as the very first line. In "GET /
                // HTTP/1.1", "Host: x" and an empty line, the third newline ends it, and i + 1
                // includes that newline.
                if (!lineHasText_ && headLines_ > 1) {
                    inHead_ = false;
                    return i + 1;
                }
                lineHasText_ = false;
            } else if (c != '\r') {
                lineHasText_ = true;
            }
        }
        return n;
    }

    // The deadline is fixed when the request begins, so a client sending one byte a second is
    // still cut off after 5000 ms at the default limit.
    bool WaitReadable() {
        while (listener_ != INVALID_SOCKET) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now()).count();
            if (left <= 0) {
                Trip(408, "Request Timeout",
                     "request took longer than " + std::to_string(limits_.arrival.count()) + " ms to arrive");
                return false;
            }
            pollfd p{sock_, POLLIN, 0};
            // The last slice is shortened to the time left: 250 ms are waited as 100, 100 and 50.
            int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, kSliceMs)));
            if (ready > 0) return true;
            if (ready < 0 && errno != EINTR) return false;
        }
        return false;
    }

    // Overwrites the buffer from its start, so it may be called only when everything in it has
    // been consumed. Returns 0 when the peer closed, and -1 on an error, a timeout or a stop.
    ssize_t Fill() {
        if (!WaitReadable()) return -1;
        for (;;) {
            ssize_t n = ::recv(sock_, buffer_, sizeof buffer_, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return n < 0 ? -1 : 0;
            pos_ = 0;
            length_ = static_cast<size_t>(n);
            return n;
        }
    }

    void Trip(int status, const char* reason, const std::string& text) {
        if (tripped_) return;
        // Set before sending, so a later limit cannot put a second refusal on the connection.
        tripped_ = true;
        std::fprintf(stderr, "zelkora-backend: %s: %s; refused with %d and closed\n", peerIp_.c_str(), text.c_str(), status);
        SendRefusal(sock_, status, reason, text, listener_);
    }

    socket_t sock_;
    const ServerLimits& limits_;
    const size_t bodyBytes_;
    const std::atomic<socket_t>& listener_;
    std::string peerIp_, localIp_;
    int peerPort_ = 0, localPort_ = 0;

    char buffer_[4096];
    // The unread bytes are those from pos_ up to length_; equal values mean the buffer is empty.
    size_t pos_ = 0, length_ = 0;

    Clock::time_point deadline_ = Clock::now();
    bool inHead_ = true;
    size_t headBytes_ = 0, headLines_ = 0;
    bool lineHasText_ = false;
    size_t bodyRead_ = 0;
    bool tripped_ = false;
};

// Lets a handler, which is given no stream, reach the one its thread is serving. It points at a
// local of process_and_close_socket, so it must be cleared before that stream goes away.
thread_local GuardedStream* currentStream = nullptr;

}  // namespace

void GuardedServer::CloseAfterReply(httplib::Response& res) {
    res.set_header("Connection", "close");
    // The header tells the client; the flag makes the connection loop stop and linger. Called from
    // a thread that serves no connection, this sets just the header.
    if (currentStream) currentStream->closeAfterReply = true;
}

// Each true result must be matched by one Release. With a limit of 32, the 32nd open connection is
// admitted and the 33rd refused.
bool GuardedServer::Admit(const std::string& address) {
    std::lock_guard lock(mutex_);
    // A new address starts at zero; the reference is used only under the lock, as Release may
    // erase the entry.
    size_t& open = connections_[address];
    if (open >= limits_.connectionsPerAddress) return false;
    ++open;
    return true;
}

void GuardedServer::Release(const std::string& address) {
    std::lock_guard lock(mutex_);
    // Erasing at zero keeps the map from growing with every address that ever connected.
    if (auto it = connections_.find(address); it != connections_.end() && --it->second == 0) connections_.erase(it);
}

bool GuardedServer::process_and_close_socket(socket_t sock) {
    std::string peer;
    int peerPort = 0;
    PeerOf(sock, peer, peerPort);
    bool ok = false;
    if (!Admit(peer)) {
        std::fprintf(stderr, "zelkora-backend: %s: more than %zu connections from one address; refused\n", peer.c_str(),
                     limits_.connectionsPerAddress);
        SendRefusal(sock, 503, "Service Unavailable",
                    "more than " + std::to_string(limits_.connectionsPerAddress) + " connections from one address", svr_sock_);
        Linger(sock, 0);
    } else {
        // The library bounds a body only when its length is given: a chunked one grew without
        // bound. Twice the payload leaves room for the chunks' framing.
        GuardedStream stream(sock, limits_, 2 * payload_max_length_, svr_sock_);
        currentStream = &stream;
        // With `left` at 1 the library is told that this is the connection's last request.
        for (size_t left = keep_alive_max_count_; left > 0 && stream.WaitForRequest(keep_alive_timeout_sec_); --left) {
            stream.BeginRequest();
            bool closed = false;
            ok = process_request(stream, left == 1, closed, nullptr);
            if (!ok || closed || stream.tripped() || stream.closeAfterReply) break;
        }
        currentStream = nullptr;
        // Request bytes may still be on their way in both cases, and closing on them could reset
        // the connection before the client reads the reply. The address keeps its slot while this
        // lasts.
        if (stream.tripped() || stream.closeAfterReply) Linger(sock, 500);
        Release(peer);
    }
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    // Holds the outcome of the last request processed; false if the connection was refused or no
    // request came.
    return ok;
}

}  // namespace backend
