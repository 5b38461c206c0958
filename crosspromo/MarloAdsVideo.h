#pragma once
// The video view: plays a promoted game's video at once and, at its end, asks for the
// next one, which plays in this same view (or waits until it is ready).
#include <string>

#include "crosspromo/MarloAdsViewSupport.h"
#include "platform/engine/core/Component.h"
#include "platform/engine/core/Math.h"
#include "platform/engine/core/Transform.h"
#include "platform/engine/media/VideoPlayer.h"
#include "platform/engine/ui/Text.h"

namespace Marlowood::MarloAds {

class MarloAds;

class MarloAdsVideo : public engine::Component {
public:
    engine::Ref<engine::Text> AppName;
    engine::Ref<engine::VideoPlayer> player;
    std::string appURL;
    std::string appName;
    engine::Ref<engine::UiRect> VideoObject;
    bool withPosition = false;
    engine::Vector2 Pos{0, 0};
    engine::Ref<MarloAds> _marloAds;
    // The video surface; the player's render target is shown on it once the video in hand
    // has its first picture (before, it would show black, or the last picture of the game
    // before under this game's name).
    engine::Ref<engine::RawImage> Surface;

    static void Fields(engine::FieldList<MarloAdsVideo>& f);

    void OnCreated() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    void CreateAd(const std::string& videoUrl, const std::string& name, const std::string& appurl, MarloAds* owner);
    void CreateAdWithPosition(float PosX, float PosY, const std::string& videoUrl, const std::string& name,
                              const std::string& appurl, MarloAds* owner);
    void BuildAd(const std::string& videoUrl, const std::string& name, const std::string& appurl);
    void OnVideoComplete(engine::VideoPlayer* vPlayer);
    void OpenURL();

private:
    void ShowSurface(bool shown);
    ClickBinding download_;
    PlayerSubscription complete_;
    PlayerSubscription firstPicture_;
};

}  // namespace Marlowood::MarloAds
