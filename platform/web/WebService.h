#pragma once
// The engine's web service: one WebClient per engine, polled at the start of every frame so
// a sequence awaiting a request resumes in the frame its reply arrived. Every request is
// numbered and every reply passes the engine's door for outside input (OutsideInput.h):
// a recorded play notes each reply with its frame, a replayed one gets the recorded reply
// on that frame and never touches the network.
//
//   auto request = web::Post(url, form);
//   co_await *request;
//   if (request->succeeded()) Use(request->text());
#include <memory>
#include <string>

#include "platform/engine/core/Engine.h"
#include "platform/web/WebClient.h"

namespace web {

class WebService final : public engine::EngineService {
public:
    WebService();
    WebClient& client() { return client_; }
    void OnPhase(engine::FramePhase phase) override;

    std::unique_ptr<WebRequest> Get(const std::string& url, std::size_t maxReplyBytes = 0,
                                    std::shared_ptr<ReplyBudget> budget = nullptr);
    std::unique_ptr<WebRequest> Post(const std::string& url, const Form& form, std::size_t maxReplyBytes = 0);

private:
    std::unique_ptr<WebRequest> Begin(const std::string& method, const std::string& url, const Form* form,
                                      std::size_t maxReplyBytes, std::shared_ptr<ReplyBudget> budget);
    WebClient client_;
};

// Requests on the running engine's client; `maxReplyBytes` 0 takes the client's cap.
std::unique_ptr<WebRequest> Get(const std::string& url, std::size_t maxReplyBytes = 0,
                                std::shared_ptr<ReplyBudget> budget = nullptr);
std::unique_ptr<WebRequest> Post(const std::string& url, const Form& form, std::size_t maxReplyBytes = 0);

}  // namespace web
