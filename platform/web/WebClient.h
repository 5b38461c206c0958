#pragma once
// HTTP(S) client on libcurl's multi interface. Nothing blocks: the frame loop calls Poll()
// once a frame, which moves on the transfers whose sockets are ready (one poll() over all of
// them, so idle transfers cost next to nothing) and finishes those that completed.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/web/Form.h"
#include "platform/web/WebRequest.h"

namespace web {

struct WebClientSettings {
    // Time allowed to connect (name lookup, TCP and TLS handshakes).
    double connectTimeoutSeconds = 30.0;
    // Once connected, a request that receives no byte for this long ends as a failure.
    double stallTimeoutSeconds = 60.0;
    // Replies larger than this end as a failure, so a hostile server cannot exhaust memory.
    std::size_t maxReplyBytes = 64u * 1024u * 1024u;
    // Certificate authorities for TLS; empty uses the system's. Peers are always verified.
    std::string caBundlePath;
    std::string userAgent = "Zelkora/1.0";
};

class WebClient {
public:
    explicit WebClient(WebClientSettings settings = {});
    ~WebClient();  // requests still in flight end as cancelled
    WebClient(const WebClient&) = delete;
    WebClient& operator=(const WebClient&) = delete;

    // Settings apply to requests started afterwards.
    const WebClientSettings& settings() const { return settings_; }
    void SetSettings(WebClientSettings settings) { settings_ = std::move(settings); }

    // Both start at once; the reply is there once IsDone() holds after some Poll().
    std::unique_ptr<WebRequest> Get(const std::string& url);
    std::unique_ptr<WebRequest> Post(const std::string& url, const Form& form);

    // Moves every transfer on without waiting; finishes the completed, stalled and too
    // large ones. Once a frame.
    void Poll();
    // For tools and tests without a frame loop: waits up to `maxMilliseconds` for network
    // activity (returns early when there is some), then polls.
    void WaitAndPoll(int maxMilliseconds);

    std::size_t inFlight() const { return active_.size(); }

    // Told of every request the network finished inside Poll (not of aborted ones).
    std::function<void(const WebRequest&)> onReply;

    // A request that goes nowhere: it waits until Deliver ends it (a replayed play).
    std::unique_ptr<WebRequest> Hold(const std::string& method, const std::string& url);
    // Ends a waiting request with this reply; false when it is already done.
    static bool Deliver(WebRequest& request, RequestResult result, long status, std::string error, std::string body);
    // The unfinished request with this number, or null.
    WebRequest* Waiting(std::uint64_t number) const;

private:
    friend class WebRequest;
    std::unique_ptr<WebRequest> Start(std::unique_ptr<WebRequest> request);
    void Detach(WebRequest& request);  // takes an unfinished request off the transfer set
    void CompleteTransfer(WebRequest& request, int curlCode);

    struct Sockets;  // the sockets and the timer libcurl asks us to watch

    WebClientSettings settings_;
    void* multi_ = nullptr;
    std::unique_ptr<Sockets> sockets_;
    std::vector<WebRequest*> active_;
};

}  // namespace web
