// The ways to make a request, the same for every back end; each back end's Start makes the
// transfer.
#include "platform/web/Form.h"
#include "platform/web/WebClient.h"
#include "platform/web/WebRequest.h"

namespace web {

std::unique_ptr<WebRequest> WebClient::Get(const std::string& url, std::size_t maxReplyBytes,
                                           std::shared_ptr<ReplyBudget> budget) {
    std::unique_ptr<WebRequest> request(new WebRequest(*this, "GET", url));
    request->budget_ = std::move(budget);
    request->plain_ = IsPlainAddress(url);
    return Start(std::move(request), maxReplyBytes);
}

std::unique_ptr<WebRequest> WebClient::Post(const std::string& url, const Form& form, std::size_t maxReplyBytes) {
    std::unique_ptr<WebRequest> request(new WebRequest(*this, "POST", url));
    request->postData_ = form.Encode();
    return Start(std::move(request), maxReplyBytes);
}

}  // namespace web
