#pragma once
// The full-screen image interstitial. Its close button is visible from the start and
// usable after 3 real (unscaled) seconds; closing restarts the interstitial pacing.
#include <string>

#include "crosspromo/MarloAdsViewData.h"
#include "crosspromo/MarloAdsViewSupport.h"
#include "platform/engine/core/Component.h"

namespace Marlowood::MarloAds {

class MarloAds;

class MarloAdsInterstitial : public engine::Component {
public:
    static constexpr float CloseDelay = 3;

    MarloAdData Components;
    float Timer = 0;
    std::string appURL;
    std::string appName;
    engine::Ref<MarloAds> _marloAds;

    static void Fields(engine::FieldList<MarloAdsInterstitial>& f);

    void CreateAd(const std::string& name, const std::string& promo, const std::string& url, MarloAds* owner);
    void Update() override;
    void SetAppRating();
    void OpenURL();
    void CloseInterstitial();

private:
    ClickBinding download_;
    ClickBinding close_;
};

}  // namespace Marlowood::MarloAds
