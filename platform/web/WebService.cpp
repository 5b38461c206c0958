/*
 * Starts web requests for the running engine and hands their replies back once a frame, either
 * from the network or from a recording. Begin numbers each request through engine::Outside, then
 * sends it with client_ or, during a replay, only holds it there. In a live run OnPhase polls
 * client_, whose onReply passes each finished request to Report; in a replay OnPhase has the tap
 * supply recorded replies, which are matched to held requests by number. The free functions reach
 * the same path through the current engine's service.
 */
#include "platform/web/WebService.h"

#include "platform/engine/core/Log.h"
#include "platform/engine/core/OutsideInput.h"

namespace web {

namespace {
void Report(const WebRequest& request, bool immediate) {
    if (!request.number()) return;
    engine::OutsideWebReply reply;
    reply.request = request.number();
    reply.immediate = immediate;
    reply.result = static_cast<int>(request.result());
    reply.status = request.responseCode();
    reply.error = request.error();
    reply.body = request.text();
    engine::Outside::WebReplied(reply);
}

bool Deliver(WebRequest& request, const engine::OutsideWebReply& reply) {
    const int result = reply.result;
    // The result comes from a recording as a plain number, so it is checked before the cast: 1 to
    // 3 (Success to HttpError) pass, while 0 or 4 returns false and leaves the request as it was.
    if (result <= static_cast<int>(RequestResult::InProgress) || result > static_cast<int>(RequestResult::HttpError))
        return false;
    return WebClient::Deliver(request, static_cast<RequestResult>(result), reply.status, reply.error, reply.body);
}
}  // namespace

WebService::WebService() {
    client_.onReply = [](const WebRequest& request) { Report(request, false); };
}

std::unique_ptr<WebRequest> WebService::Begin(const std::string& method, const std::string& url, const Form* form,
                                              std::size_t maxReplyBytes, std::shared_ptr<ReplyBudget> budget) {
    const uint64_t number = engine::Outside::WebRequestStarted(method, url);
    engine::OutsideTap* tap = engine::Outside::tap();
    if (tap && tap->Replaying()) {
        auto request = client_.Hold(method, url, maxReplyBytes, std::move(budget));
        request->number_ = number;
        engine::OutsideWebReply reply;
        // A reply recorded as immediate is delivered before the caller gets the request, so
        // IsDone() is already true on return, as it was in the recorded run.
        if (tap->ImmediateWebReply(number, reply)) Deliver(*request, reply);
        return request;
    }
    auto request = form ? client_.Post(url, *form, maxReplyBytes) : client_.Get(url, maxReplyBytes, std::move(budget));
    // The number has to be set before Report, which drops requests whose number is 0.
    request->number_ = number;
    // Ended before it reached the network (no transfer could be made).
    if (request->IsDone()) Report(*request, true);
    return request;
}

void WebService::OnPhase(engine::FramePhase phase) {
    // One phase does the work, so requests finish once a frame.
    if (phase != engine::FramePhase::Input) return;
    engine::OutsideTap* tap = engine::Outside::tap();
    if (!tap || !tap->Replaying()) {
        client_.Poll();
        return;
    }
    tap->DeliverWebReplies([this](const engine::OutsideWebReply& reply) {
        WebRequest* request = client_.Waiting(reply.request);
        // False tells the tap that no waiting request has this number or that the result was out
        // of range.
        return request && Deliver(*request, reply);
    });
}

std::unique_ptr<WebRequest> WebService::Get(const std::string& url, std::size_t maxReplyBytes,
                                            std::shared_ptr<ReplyBudget> budget) {
    return Begin("GET", url, nullptr, maxReplyBytes, std::move(budget));
}

std::unique_ptr<WebRequest> WebService::Post(const std::string& url, const Form& form, std::size_t maxReplyBytes) {
    return Begin("POST", url, &form, maxReplyBytes, nullptr);
}

std::unique_ptr<WebRequest> Get(const std::string& url, std::size_t maxReplyBytes, std::shared_ptr<ReplyBudget> budget) {
    return engine::Engine::Current().Service<WebService>().Get(url, maxReplyBytes, std::move(budget));
}

std::unique_ptr<WebRequest> Post(const std::string& url, const Form& form, std::size_t maxReplyBytes) {
    return engine::Engine::Current().Service<WebService>().Post(url, form, maxReplyBytes);
}

}  // namespace web
