#pragma once
// The native video view: icon, name, promotional line and rating around a video that,
// at its end, makes way for the next project's. A loader covers the video until it is
// prepared; a video that cannot be prepared leaves the loader up.
#include <string>

#include "crosspromo/MarloAdsViewData.h"
#include "crosspromo/MarloAdsViewSupport.h"
#include "platform/engine/core/Component.h"
#include "platform/engine/core/Transform.h"
#include "platform/engine/media/VideoPlayer.h"

namespace Marlowood::MarloAds {

class MarloAds;

class MarloAdsNativeVideo : public engine::Component {
public:
    MarloAdData Components;
    engine::Ref<engine::UiRect> NativeObject;
    engine::Ref<engine::SceneObject> LoaderPanel;
    engine::Ref<MarloAds> _marloAds;
    engine::Ref<engine::VideoPlayer> player;
    std::string appURL;
    std::string appName;

    static void Fields(engine::FieldList<MarloAdsNativeVideo>& f);

    void OnCreated() override;
    void OnDestroy() override;
    void CreateAd(MarloAds* owner, const std::string& name, const std::string& promo, const std::string& videoURL,
                  const std::string& url);
    void CreateAdWithPosition(MarloAds* owner, float PosX, float PosY, const std::string& name, const std::string& promo,
                              const std::string& videoURL, const std::string& url);
    void BuildAd(const std::string& name, const std::string& promo, const std::string& url, const std::string& videoURL);
    void OnVideoLoaded(engine::VideoPlayer* source);
    void OnVideoEnded(engine::VideoPlayer* source);
    void SetAppRating();
    void OpenURL();

private:
    ClickBinding download_;
    PlayerSubscription loaded_;
    PlayerSubscription ended_;
};

}  // namespace Marlowood::MarloAds
