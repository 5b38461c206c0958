/*
 * Fills the banner view with one promoted game and leads its download button to the store page.
 * CreateAd stores the link and name first, because the rating and the button handler read them
 * from the members, and reports the display last.
 */
#include "crosspromo/MarloAdsBanner.h"

#include "platform/engine/core/Engine.h"

namespace Marlowood::MarloAds {

using Marlowood::Shared::AdTypes;

void MarloAdsBanner::Fields(engine::FieldList<MarloAdsBanner>& f) {
    f.Add("Components", &MarloAdsBanner::Components)
        .Method("OpenURL", &MarloAdsBanner::OpenURL)
        .Method("SetAppRating", &MarloAdsBanner::SetAppRating)
        .Method("CloseInterstitial", &MarloAdsBanner::CloseInterstitial);
}

void MarloAdsBanner::CreateAd(std::shared_ptr<engine::Texture> adIcon, const std::string& name, const std::string& promo,
                              const std::string& url) {
    appURL = url;
    appName = name;
    ShowTexture(Components.Icon.Get(), std::move(adIcon));
    ShowText(Components.Name.Get(), name);
    ShowText(Components.PromoText.Get(), promo);
    download_.Bind(Components.DownloadBtn.Get(), [this] { OpenURL(); });
    SetAppRating();
    ReportDisplay(AdTypes::BANNER, appName);
}

void MarloAdsBanner::SetAppRating() {
    // The qualified name is needed: inside the class, the member of the same name hides the free
    // function.
    Marlowood::MarloAds::SetAppRating(Components.RateStarsFill.Get(), Components.RateStarsValue.Get(), appName, appURL);
}

void MarloAdsBanner::OpenURL() { OpenStorePage(appURL, AdTypes::BANNER, appName); }

// Destroys the root of the hierarchy, so the whole view goes, not just the object holding this
// component.
void MarloAdsBanner::CloseInterstitial() { engine::Destroy(&transform().root()->sceneObject()); }

}  // namespace Marlowood::MarloAds
