#pragma once
// The banner view: icon, name, promotional line, rating and the download button.
#include <memory>
#include <string>

#include "crosspromo/MarloAdsViewData.h"
#include "crosspromo/MarloAdsViewSupport.h"
#include "platform/engine/core/Component.h"

namespace Marlowood::MarloAds {

class MarloAdsBanner : public engine::Component {
public:
    MarloAdData Components;
    std::string appURL;
    std::string appName;

    static void Fields(engine::FieldList<MarloAdsBanner>& f);

    void CreateAd(std::shared_ptr<engine::Texture> adIcon, const std::string& name, const std::string& promo,
                  const std::string& url);
    void SetAppRating();
    void OpenURL();
    // Removes the banner view; a template may bind a close button to it.
    void CloseInterstitial();

private:
    ClickBinding download_;
};

}  // namespace Marlowood::MarloAds
