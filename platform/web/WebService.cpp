#include "platform/web/WebService.h"

namespace web {

void WebService::OnPhase(engine::FramePhase phase) {
    if (phase == engine::FramePhase::Input) client_.Poll();
}

std::unique_ptr<WebRequest> Get(const std::string& url) {
    return engine::Engine::Current().Service<WebService>().client().Get(url);
}

std::unique_ptr<WebRequest> Post(const std::string& url, const Form& form) {
    return engine::Engine::Current().Service<WebService>().client().Post(url, form);
}

}  // namespace web
