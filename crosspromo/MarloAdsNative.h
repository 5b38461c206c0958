#pragma once
// The native view: icon, image, name, promotional line, rating and the download button,
// optionally placed at a screen position.
#include <string>

#include "crosspromo/MarloAdsViewData.h"
#include "crosspromo/MarloAdsViewSupport.h"
#include "platform/engine/core/Component.h"
#include "platform/engine/core/Transform.h"

namespace Marlowood::MarloAds {

class MarloAds;

class MarloAdsNative : public engine::Component {
public:
    MarloAdData Components;
    engine::Ref<engine::UiRect> NativeObject;
    engine::Ref<MarloAds> _marloAds;
    std::string appURL;
    std::string appName;

    static void Fields(engine::FieldList<MarloAdsNative>& f);

    void CreateAd(MarloAds* owner, const std::string& name, const std::string& promo, const std::string& url);
    void CreateAdWithPosition(MarloAds* owner, float PosX, float PosY, const std::string& name, const std::string& promo,
                              const std::string& url);
    void BuildAd(const std::string& name, const std::string& promo, const std::string& url);
    void SetAppRating();
    void OpenURL();

private:
    ClickBinding download_;
};

}  // namespace Marlowood::MarloAds
