#pragma once
// The full-screen video interstitial. A loader covers it until the video is prepared; the
// close button appears 5 real (unscaled) seconds after playback starts, the fill and the
// countdown show the time left in real seconds, and at the end the interstitial image and a
// replay button replace the video. A video that cannot be prepared keeps the loader up and the close
// button still appears 5 seconds after the failure, so the player is never stuck.
#include <memory>
#include <string>

#include "crosspromo/MarloAdsViewData.h"
#include "crosspromo/MarloAdsViewSupport.h"
#include "platform/engine/core/Component.h"
#include "platform/engine/media/VideoPlayer.h"

namespace Marlowood::MarloAds {

class MarloAds;

class MarloAdsInterstitialVideo : public engine::Component {
public:
    static constexpr float CloseDelay = 5;

    MarloAdData Components;
    engine::Ref<engine::SceneObject> LoaderPanel;
    engine::Ref<engine::SceneObject> ReplayButton;
    engine::Ref<engine::Text> VideoTimer;
    engine::Ref<MarloAds> _marloAds;
    engine::Ref<engine::VideoPlayer> player;
    std::shared_ptr<engine::Texture> InterstitialVideoTex;
    float CloseTimer = -1;
    double videoTimer = 0;
    double videoMaxTimer = 0;
    std::string videoURL;
    std::string appURL;
    std::string appName;

    static void Fields(engine::FieldList<MarloAdsInterstitialVideo>& f);

    void OnCreated() override;
    void OnDestroy() override;
    void CreateAd(const std::string& name, const std::string& promo, const std::string& url, const std::string& videoURL,
                  MarloAds* owner);
    void OnVideoLoaded(engine::VideoPlayer* source);
    void OnVideoEnded(engine::VideoPlayer* source);
    void OnVideoFailed(engine::VideoPlayer* source, const std::string& reason);
    void ReplayVideo();
    void Update() override;
    void SetAppRating();
    void OpenURL();
    void CloseInterstitial();

private:
    ClickBinding download_;
    ClickBinding close_;
    PlayerSubscription loaded_;
    PlayerSubscription ended_;
    engine::CallbackId failedListener_ = 0;
};

}  // namespace Marlowood::MarloAds
