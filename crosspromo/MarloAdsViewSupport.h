#pragma once
// What every view does alike: the star rating, the one click action of a button, the store
// page and the display and click reports.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "kit/core/SharedEnums.h"
#include "platform/engine/core/CallbackList.h"
#include "platform/engine/core/Object.h"
#include "platform/engine/media/VideoPlayer.h"
#include "platform/engine/ui/Button.h"
#include "platform/engine/ui/Image.h"
#include "platform/engine/ui/RawImage.h"
#include "platform/engine/ui/Text.h"

namespace engine {
class UiRect;
}  // namespace engine

namespace Marlowood::MarloAds {

// The promoted game's fill and review count (missing elements are skipped): drawn once per
// game and run, so the same game never shows two different counts.
void SetAppRating(engine::Image* fill, engine::Text* value, const std::string& appName, const std::string& appURL);

void ShowText(engine::Text* text, const std::string& value);
void ShowTexture(engine::RawImage* image, std::shared_ptr<engine::Texture> texture);

// The single click action a view puts on one of its buttons: binding again replaces the
// action of the earlier build, so a tap always runs one action.
class ClickBinding {
public:
    void Bind(engine::Button* button, std::function<void()> action);
    void Unbind();

private:
    engine::Ref<engine::Button> button_;
    std::optional<engine::CallbackId> listener_;
};

// Opens the store page (only http, https or a store's scheme; others are logged and
// skipped), then reports the click.
void OpenStorePage(const std::string& appURL, Marlowood::Shared::AdTypes kind, const std::string& appName);
// Reports one display to the mediation controller and to OnAdDisplayed.
void ReportDisplay(Marlowood::Shared::AdTypes kind, const std::string& appName);

// Places the view's rectangle so its pivot sits at screen position (x, y), upright.
void PlaceAt(engine::UiRect* rect, float x, float y);

// The player's render target, created when the template brings none, shown on `surface`
// when that shows nothing yet.
void PrepareVideoSurface(engine::VideoPlayer* player, engine::RawImage* surface);
// Frees the player's render target (the next frame written creates it again).
void ReleaseVideoSurface(engine::VideoPlayer* player);

// A subscription to one of a video player's notifications that ends with Cancel or with
// the player.
class PlayerSubscription {
public:
    void Cancel();
    bool active() const { return cancel_ != nullptr; }
    void Set(std::function<void()> cancel) {
        Cancel();
        cancel_ = std::move(cancel);
    }

private:
    std::function<void()> cancel_;
};

// Subscribes `action` to the player's `notification` in place of what `subscription` held.
void SubscribePlayer(PlayerSubscription& subscription, engine::VideoPlayer* player,
                     engine::CallbackList<engine::VideoPlayer*> engine::VideoPlayer::*notification,
                     std::function<void(engine::VideoPlayer*)> action);

}  // namespace Marlowood::MarloAds
