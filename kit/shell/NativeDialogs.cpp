#include "kit/shell/NativeDialogs.h"

#include "platform/engine/Log.h"

namespace Marlowood::Zelkora::native {

void ShowAlert(const std::string& title, const std::string& message, const std::string& button) {
    engine::Log::Info("alert: " + title + " | " + message + " | " + button);
}
void ShowAlert(const std::string& title, const std::string& message, const std::string& firstButton,
               const std::string& secondButton, std::function<void(const std::string&)> onClosed) {
    engine::Log::Info("alert: " + title + " | " + message + " | " + firstButton + " | " + secondButton);
}
void Share(const std::string& text, const std::string& url, std::function<void(const std::string&)> onFinished) {}
void RequestStoreReview() {}

}  // namespace Marlowood::Zelkora::native
