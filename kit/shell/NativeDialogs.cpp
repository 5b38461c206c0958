/*
 * Forwards the kit's dialog requests to the platform's NativeServices, adapting arguments on the
 * way: button titles become a list and a share result becomes text. Answers come back through the
 * callbacks passed in.
 */
#include "kit/shell/NativeDialogs.h"

#include "platform/engine/core/Application.h"
#include "platform/engine/ui/EventSystem.h"
#include "platform/sdk/NativeServices.h"

namespace Marlowood::Zelkora::native {

void ShowAlert(const std::string& title, const std::string& message, const std::string& button) {
    sdk::NativeServices::Instance().ShowAlert(title, message, {button});
}

void ShowAlert(const std::string& title, const std::string& message, const std::string& firstButton,
               const std::string& secondButton, std::function<void(const std::string&)> onClosed) {
    sdk::NativeServices::Instance().ShowAlert(title, message, {firstButton, secondButton}, std::move(onClosed));
}

namespace {
// Where the finger was last: a pointer still known to the event system (the button's own
// press while its click runs), else the middle of the screen.
engine::Vector2 LastTouchPosition() {
    auto& events = engine::EventSystem::Current();
    // The first active pointer that still has data wins. With none, the result is half the screen
    // size, so 1920 by 1080 gives (960, 540).
    for (int id : events.ActivePointers())
        if (const auto* pointer = events.GetPointer(id)) return pointer->position;
    return {engine::Screen::width() * 0.5f, engine::Screen::height() * 0.5f};
}
}  // namespace

void Share(const std::string& text, const std::string& url, std::function<void(const std::string&)> onFinished) {
    auto& services = sdk::NativeServices::Instance();
    const engine::Vector2 anchor = LastTouchPosition();
    // The anchor goes in before the sheet is shown, since ShowShareSheet itself takes no position.
    services.SetSharePopoverAnchor(anchor.x, anchor.y);
    services.ShowShareSheet(text, url, [onFinished = std::move(onFinished)](sdk::ShareResult result) {
        // Calling an empty std::function throws, so a caller that passes no callback is handled
        // here.
        if (onFinished) onFinished(sdk::ToString(result));
    });
}

std::string NotEnoughMessage(int price, const std::string& unit) {
    // The number is the price as passed in, not the shortfall: a player with 20 coins facing a
    // price of 30 still reads 30.
    return " You need " + std::to_string(price) + " " + unit + " to buy this item.";
}

void RequestStoreReview() { sdk::NativeServices::Instance().RequestStoreReview(); }

}  // namespace Marlowood::Zelkora::native
