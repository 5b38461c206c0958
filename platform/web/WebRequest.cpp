/*
 * Keeps the state of one request: its reply body, the memory charged for it and its final result.
 * The client's callbacks feed Append, which takes room from the shared budget before storing
 * bytes, and Finish settles the result. The charge for a kept reply lasts until the request is
 * destroyed.
 */
#include "platform/web/WebRequest.h"

#include <algorithm>

#include "platform/web/WebClient.h"

namespace web {

const char* ToString(RequestResult result) {
    switch (result) {
        case RequestResult::InProgress:
            return "InProgress";
        case RequestResult::Success:
            return "Success";
        case RequestResult::TransportError:
            return "TransportError";
        case RequestResult::HttpError:
            return "HttpError";
    }
    return "?";
}

WebRequest::WebRequest(WebClient& client, std::string method, std::string url)
    : client_(&client), method_(std::move(method)), url_(std::move(url)) {}

// A finished request has already left the client, so client_ is not touched then and the client
// may be gone.
WebRequest::~WebRequest() {
    if (client_ && !IsDone()) client_->Detach(*this);
    ReleaseCharge();
}

// A refusal changes nothing: with 80 of 100 held, asking for 30 fails and 80 stay held. charged_
// counts without a budget too, as Append grows by it.
bool WebRequest::Charge(std::size_t bytes) {
    if (budget_) {
        if (budget_->held + bytes > budget_->limit) return false;
        budget_->held += bytes;
    }
    charged_ += bytes;
    return true;
}

// Zeroing charged_ makes a second call, from the destructor after a failure, give back nothing.
void WebRequest::ReleaseCharge() {
    if (budget_) budget_->held -= charged_;
    charged_ = 0;
}

float WebRequest::Progress() const {
    if (IsDone()) return 1.0f;
    if (expectedBytes_ <= 0) return 0.0f;
    float share = static_cast<float>(body_.size()) / static_cast<float>(expectedBytes_);
    // Stays below 1 until the request is done, even when the body outgrows the expected length.
    return share < 0.99f ? share : 0.99f;
}

void WebRequest::Abort() {
    if (IsDone()) return;
    if (client_) client_->Detach(*this);
    Finish(RequestResult::TransportError, "Request aborted");
}

bool WebRequest::Append(const char* data, std::size_t size) {
    NoteActivity();
    const std::size_t needed = body_.size() + size;
    if (needed > maxBytes_) {
        overCap_ = true;
        return false;
    }
    if (needed > charged_) {
        // Room for the announced length at once, rather than growing by copies; otherwise
        // doubling. What the room takes is charged to the budget before it is taken.
        std::size_t room = std::max(needed, charged_ * 2);
        if (body_.empty() && expectedBytes_ > 0) room = std::max(needed, static_cast<std::size_t>(expectedBytes_));
        room = std::min(room, maxBytes_);
        // Only the growth is charged: with 1000 charged and 1200 needed, room becomes 2000 and
        // 1000 more is taken.
        if (!Charge(room - charged_)) {
            overBudget_ = true;
            return false;
        }
        body_.reserve(room);
    }
    body_.append(data, size);
    return true;
}

void WebRequest::NoteActivity() { lastActivity_ = std::chrono::steady_clock::now(); }

void WebRequest::Finish(RequestResult result, std::string error) {
    result_ = result;
    error_ = std::move(error);
    if (result != RequestResult::Success && result != RequestResult::HttpError) {
        // A cut-off or oversized reply is not a reply: keep nothing of it.
        body_.clear();
        body_.shrink_to_fit();
        ReleaseCharge();
    }
}

}  // namespace web
