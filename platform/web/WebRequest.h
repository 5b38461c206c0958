#pragma once
// One HTTP request in flight on a WebClient. The caller owns it: a timed sequence keeps it
// while it waits (`co_await *request`) and releases it when the sequence ends; destroying
// an unfinished request cancels it.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/engine/core/AsyncOperation.h"

namespace web {

class WebClient;

// What a group of requests may hold in memory together: their replies, from the first byte
// until each request is released. A reply that would take the group past the limit ends
// its request as a transport error, so many endless downloads at once cannot exhaust memory.
struct ReplyBudget {
    explicit ReplyBudget(std::size_t limitBytes) : limit(limitBytes) {}
    const std::size_t limit;
    std::size_t held = 0;
};

enum class RequestResult {
    InProgress,
    Success,         // a reply with a status below 400
    TransportError,  // no usable reply: refused, timed out, cut off, too large, cancelled
    HttpError,       // the server answered with a status of 400 or more
};
const char* ToString(RequestResult result);

class WebRequest final : public engine::AsyncOperation {
public:
    ~WebRequest() override;
    WebRequest(const WebRequest&) = delete;
    WebRequest& operator=(const WebRequest&) = delete;

    bool IsDone() const override { return result_ != RequestResult::InProgress; }
    // Share of the reply received, when its length is known; 1 once done.
    float Progress() const override;

    RequestResult result() const { return result_; }
    bool succeeded() const { return result_ == RequestResult::Success; }
    // Why the request failed (transport text, or the HTTP status line); empty otherwise.
    const std::string& error() const { return error_; }
    // The HTTP status of the reply; 0 when none arrived.
    long responseCode() const { return responseCode_; }
    const std::string& text() const { return body_; }
    std::span<const std::uint8_t> bytes() const { return {reinterpret_cast<const std::uint8_t*>(body_.data()), body_.size()}; }
    // The address asked for; after a redirect within its origin, the last one followed.
    const std::string& url() const { return url_; }
    const std::string& method() const { return method_; }

    // Ends an unfinished request now as a transport failure.
    void Abort();

    // The request's number in this run (from 1), for a recorded play; 0 when unnumbered.
    std::uint64_t number() const { return number_; }

private:
    friend class WebClient;
    friend class WebService;
    friend struct TransferCallbacks;
    WebRequest(WebClient& client, std::string method, std::string url);

    // Called by the transfer callbacks.
    bool Append(const char* data, std::size_t size);  // false: over the size cap
    void NoteActivity();
    void Finish(RequestResult result, std::string error);

    WebClient* client_;
    void* easy_ = nullptr;  // the transfer's libcurl handle while in flight
    std::string method_;
    std::string url_;
    std::string postData_;
    std::string body_;
    std::string statusLine_;
    std::string error_;
    long responseCode_ = 0;
    std::uint64_t number_ = 0;
    RequestResult result_ = RequestResult::InProgress;
    std::size_t maxBytes_ = 0;
    bool overCap_ = false;
    bool overBudget_ = false;
    std::shared_ptr<ReplyBudget> budget_;
    std::size_t charged_ = 0;  // room for the reply taken from budget_
    bool Charge(std::size_t bytes);
    void ReleaseCharge();
    bool connected_ = false;
    std::int64_t expectedBytes_ = -1;
    int redirects_ = 0;
    // No body and no query or user info in its address: nothing to leak to another host.
    bool plain_ = false;
    std::chrono::steady_clock::time_point lastActivity_;
    char errorBuffer_[256] = {};
};

}  // namespace web
