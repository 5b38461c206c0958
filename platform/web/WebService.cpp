#include "platform/web/WebService.h"

#include "platform/engine/Log.h"
#include "platform/engine/OutsideInput.h"

namespace web {

WebService::WebService() {
    client_.onReply = [](const WebRequest& request) {
        if (!request.number()) return;
        engine::OutsideWebReply reply;
        reply.request = request.number();
        reply.result = static_cast<int>(request.result());
        reply.status = request.responseCode();
        reply.error = request.error();
        reply.body = request.text();
        engine::Outside::WebReplied(reply);
    };
}

void WebService::OnPhase(engine::FramePhase phase) {
    if (phase != engine::FramePhase::Input) return;
    engine::OutsideTap* tap = engine::Outside::tap();
    if (!tap || !tap->Replaying()) {
        client_.Poll();
        return;
    }
    tap->DeliverWebReplies([this](const engine::OutsideWebReply& reply) {
        WebRequest* request = client_.Waiting(reply.request);
        if (!request) return false;
        const int result = reply.result;
        if (result <= static_cast<int>(RequestResult::InProgress) || result > static_cast<int>(RequestResult::HttpError))
            return false;
        return WebClient::Deliver(*request, static_cast<RequestResult>(result), reply.status, reply.error, reply.body);
    });
}

std::unique_ptr<WebRequest> WebService::Get(const std::string& url) {
    const uint64_t number = engine::Outside::WebRequestStarted("GET", url);
    auto request = engine::Outside::replaying() ? client_.Hold("GET", url) : client_.Get(url);
    request->number_ = number;
    return request;
}

std::unique_ptr<WebRequest> WebService::Post(const std::string& url, const Form& form) {
    const uint64_t number = engine::Outside::WebRequestStarted("POST", url);
    auto request = engine::Outside::replaying() ? client_.Hold("POST", url) : client_.Post(url, form);
    request->number_ = number;
    return request;
}

std::unique_ptr<WebRequest> Get(const std::string& url) {
    return engine::Engine::Current().Service<WebService>().Get(url);
}

std::unique_ptr<WebRequest> Post(const std::string& url, const Form& form) {
    return engine::Engine::Current().Service<WebService>().Post(url, form);
}

}  // namespace web
