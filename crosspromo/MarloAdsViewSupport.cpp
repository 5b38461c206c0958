/*
 * Carries out the steps the ad views share, from filling elements and binding the button to
 * placing the view and setting up its video target. Helpers that take an element or player pointer
 * skip a null one, so a view can pass whatever its template holds. ClickBinding and
 * PlayerSubscription each hold one registration and drop the old one before taking another, which
 * lets a view be built again without stacking handlers.
 */
#include "crosspromo/MarloAdsViewSupport.h"

#include <map>
#include <utility>

#include "crosspromo/CreativeLinks.h"
#include "crosspromo/MarloAds.h"
#include "crosspromo/MarloAdsHost.h"
#include "crosspromo/MarloUtils.h"
#include "kit/core/SharedUtils.h"
#include "platform/engine/core/Application.h"
#include "platform/engine/core/Transform.h"
#include "platform/engine/ui/Canvas.h"

namespace Marlowood::MarloAds {

using Marlowood::Shared::SharedUtils;

void SetAppRating(engine::Image* fill, engine::Text* value, const std::string& appName, const std::string& appURL) {
    // Name and store page both come from the game's first creative record: together they
    // stand for the promoted project.
    struct Rating {
        float amount;
        std::string reviews;
    };
    static std::map<std::pair<std::string, std::string>, Rating> drawn;
    // try_emplace inserts the placeholder only for a new pair, and only then are the random values
    // drawn. If 12399 comes up first, the map holds "(12.3K)" and later views of that pair show it
    // again.
    auto [it, added] = drawn.try_emplace({appName, appURL}, Rating{0, {}});
    if (added) it->second = Rating{MarloUtils::GetAppRatingFill(), MarloUtils::GetAppRatingValue()};
    if (fill) fill->SetFillAmount(it->second.amount);
    if (value) value->SetText(it->second.reviews);
}

void ShowText(engine::Text* text, const std::string& value) {
    if (text) text->SetText(value);
}

void ShowTexture(engine::RawImage* image, std::shared_ptr<engine::Texture> texture) {
    if (image) image->texture = std::move(texture);
}

void ClickBinding::Bind(engine::Button* button, std::function<void()> action) {
    Unbind();
    if (!button) return;
    button_ = button;
    listener_ = button->onClick.AddListener(std::move(action));
}

void ClickBinding::Unbind() {
    // Removes by id, so other listeners on the button stay.
    if (engine::Button* button = button_.Get(); button && listener_) button->onClick.RemoveListener(*listener_);
    button_ = nullptr;
    listener_.reset();
}

void OpenStorePage(const std::string& appURL, Marlowood::Shared::AdTypes kind, const std::string& appName) {
    if (!IsOpenableStoreURL(appURL)) {
        // Nothing opened, so no click to count.
        SharedUtils::ShowWarning_CW("Not opening store address with an unexpected scheme: " + appURL);
        return;
    }
    engine::Application::OpenURL(appURL);
    MarloAdsHost::Current().CrossPromoAdClicked(kind, appName);
}

void ReportDisplay(Marlowood::Shared::AdTypes kind, const std::string& appName) {
    MarloAdsHost::Current().CrossPromoAdDisplayed(kind, appName);
    MarloAds::OnAdDisplayed().Raise(kind);
}

void PlaceAt(engine::UiRect* rect, float x, float y) {
    if (!rect) return;
    // Screen pixels from the lower-left corner, in the canvas's units: pin the rectangle to
    // that corner and put its pivot there, upright.
    const engine::Canvas* canvas = rect->GetComponentInParent<engine::Canvas>();
    // Pixels divided by the scale give canvas units: x = 300 at scale 1.5 becomes 200. Without a
    // canvas, or with a scale of 0, the pixels are used as they are.
    const float scale = canvas && canvas->CurrentScale() > 0 ? canvas->CurrentScale() : 1.0f;
    rect->anchorMin = rect->anchorMax = engine::Vector2(0, 0);
    rect->anchoredPosition = engine::Vector2(0, 0);
    rect->SetLocalPosition(engine::Vector3(x / scale, y / scale, 0));
    rect->SetLocalRotation(engine::Quaternion{});
}

void PrepareVideoSurface(engine::VideoPlayer* player, engine::RawImage* surface) {
    if (!player) return;
    if (!player->targetTexture) player->targetTexture = std::make_shared<engine::RenderTexture>(640, 360);
    // A texture the surface already has is kept, so a second call changes nothing.
    if (surface && !surface->texture) surface->texture = player->targetTexture;
}

void ReleaseVideoSurface(engine::VideoPlayer* player) {
    if (player && player->targetTexture) player->targetTexture->Release();
}

void PlayerSubscription::Cancel() {
    if (cancel_) {
        // Emptied before the call, so a Cancel reached from inside it finds nothing and the
        // removal runs once.
        auto cancel = std::move(cancel_);
        cancel_ = nullptr;
        cancel();
    }
}

void SubscribePlayer(PlayerSubscription& subscription, engine::VideoPlayer* player,
                     engine::CallbackList<engine::VideoPlayer*> engine::VideoPlayer::*notification,
                     std::function<void(engine::VideoPlayer*)> action) {
    subscription.Cancel();
    if (!player) return;
    const engine::CallbackId id = (player->*notification).Add(std::move(action));
    engine::Ref<engine::VideoPlayer> ref(player);
    // Holds a Ref instead of the raw pointer, so a Cancel after the player is gone does nothing.
    subscription.Set([ref, notification, id] {
        if (engine::VideoPlayer* p = ref.Get()) (p->*notification).Remove(id);
    });
}

}  // namespace Marlowood::MarloAds
