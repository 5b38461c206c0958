// Requests that wait for a reply given to them (a replayed play), on either back end.
#include "platform/web/WebClient.h"

namespace web {

std::unique_ptr<WebRequest> WebClient::Hold(const std::string& method, const std::string& url, std::size_t maxReplyBytes,
                                            std::shared_ptr<ReplyBudget> budget) {
    std::unique_ptr<WebRequest> request(new WebRequest(*this, method, url));
    request->maxBytes_ = maxReplyBytes ? maxReplyBytes : settings_.maxReplyBytes;
    request->budget_ = std::move(budget);
    active_.push_back(request.get());
    return request;
}

bool WebClient::Deliver(WebRequest& request, RequestResult result, long status, std::string error, std::string body) {
    if (request.IsDone() || result == RequestResult::InProgress) return false;
    if (request.client_) request.client_->Detach(request);
    request.responseCode_ = status;
    // A given reply (a record may come from a stranger) meets the caps a live one meets.
    if (result != RequestResult::TransportError) {
        if (body.size() > request.maxBytes_) {
            request.Finish(RequestResult::TransportError,
                           "Reply larger than the limit of " + std::to_string(request.maxBytes_) + " bytes");
            return true;
        }
        if (!request.Charge(body.size())) {
            request.Finish(RequestResult::TransportError, "Replies in flight together larger than the limit of " +
                                                              std::to_string(request.budget_->limit) + " bytes");
            return true;
        }
    }
    request.body_ = std::move(body);
    request.Finish(result, std::move(error));
    return true;
}

WebRequest* WebClient::Waiting(std::uint64_t number) const {
    for (WebRequest* r : active_)
        if (r->number_ == number) return r;
    return nullptr;
}

}  // namespace web
