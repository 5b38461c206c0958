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
    // The kit's text replies are a few kilobytes; parsed, a megabyte of JSON takes some tens
    // of megabytes. A request that needs more (a creative) asks for its own cap.
    std::size_t maxReplyBytes = 1u << 20;
    // Redirects followed per request: within the request's origin (scheme, host, port); a
    // plain request (see IsPlainAddress) also to any https address.
    long maxRedirects = 5;
    // Certificate authorities for TLS; empty uses the system's. Peers are always verified.
    std::string caBundlePath;
    std::string userAgent = "Zelkora/1.0";
};

// Whether `to` has the same origin as `from`: scheme, host and port (the scheme's own port when
// none is written), compared without regard to case. False when either cannot be parsed.
bool SameOrigin(const std::string& from, const std::string& to);

// Whether a GET for `url` carries nothing of the caller's but the address itself: no query and
// no user info (a form and its signature travel only in a POST's body). Such a request, the
// region check or a creative, may follow a redirect to an https address on another host; any
// other request only within its origin, so its form never reaches another host.
bool IsPlainAddress(const std::string& url);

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
    // `maxReplyBytes` 0 takes the settings' cap. A redirect is followed within the request's
    // origin, or for a plain GET to any https address; any other ends the request as a
    // transport error ("Redirect refused: ...").
    // `budget`, when given, bounds what this request and the others sharing it hold at once.
    std::unique_ptr<WebRequest> Get(const std::string& url, std::size_t maxReplyBytes = 0,
                                    std::shared_ptr<ReplyBudget> budget = nullptr);
    std::unique_ptr<WebRequest> Post(const std::string& url, const Form& form, std::size_t maxReplyBytes = 0);

    // Moves every transfer on without waiting; finishes the completed, stalled and too
    // large ones. Once a frame.
    void Poll();
    // For tools and tests without a frame loop: waits up to `maxMilliseconds` for network
    // activity (returns early when there is some), then polls.
    void WaitAndPoll(int maxMilliseconds);

    std::size_t inFlight() const { return active_.size(); }

    // Told of every request the network finished inside Poll (not of aborted ones).
    std::function<void(const WebRequest&)> onReply;

    // A request that goes nowhere: it waits until Deliver ends it (a replayed play). The cap
    // and the budget are those a live request would have.
    std::unique_ptr<WebRequest> Hold(const std::string& method, const std::string& url, std::size_t maxReplyBytes = 0,
                                     std::shared_ptr<ReplyBudget> budget = nullptr);
    // Ends a waiting request with this reply; false when it is already done. A reply past the
    // request's cap or budget ends it as a transport error, as it would live.
    static bool Deliver(WebRequest& request, RequestResult result, long status, std::string error, std::string body);
    // The unfinished request with this number, or null.
    WebRequest* Waiting(std::uint64_t number) const;

private:
    friend class WebRequest;
    friend struct TransferCallbacks;
    std::unique_ptr<WebRequest> Start(std::unique_ptr<WebRequest> request, std::size_t maxReplyBytes);
    // Moves a finished transfer that was redirected on to its new address; false when the
    // reply is no redirect. Ends the request when the redirect is refused.
    bool FollowRedirect(WebRequest& request, long status);
    void Detach(WebRequest& request);  // takes an unfinished request off the transfer set
    void CompleteTransfer(WebRequest& request, int curlCode);

    struct Sockets;  // the sockets and the timer libcurl asks us to watch

    WebClientSettings settings_;
    void* multi_ = nullptr;
    std::unique_ptr<Sockets> sockets_;
    std::vector<WebRequest*> active_;
};

}  // namespace web
