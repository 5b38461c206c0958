/*
 * Fills the icon view from the owner's current icon and keeps it rotating: CreateAd starts a
 * timer, and when that ends the owner is asked to show the next icon.
 */
#include "crosspromo/MarloAdsIcon.h"

#include "crosspromo/MarloAds.h"

namespace Marlowood::MarloAds {

void MarloAdsIcon::Fields(engine::FieldList<MarloAdsIcon>& f) {
    f.Add("Components", &MarloAdsIcon::Components)
        .Add("IconTime", &MarloAdsIcon::IconTime)
        .Method("OpenURL", &MarloAdsIcon::OpenURL)
        .Method("SetAppRating", &MarloAdsIcon::SetAppRating);
}

void MarloAdsIcon::CreateAd(MarloAds* owner, const std::string& name, const std::string& url) {
    _marloAds = owner;
    appURL = url;
    appName = name;
    ShowTexture(Components.Icon.Get(), owner ? owner->icon : nullptr);
    ShowText(Components.Name.Get(), name);
    // Needs appName and appURL, which are therefore stored first.
    SetAppRating();
    download_.Bind(Components.DownloadBtn.Get(), [this] { OpenURL(); });

    // CreateAd runs again on rotation or when called early; without this stop, two timers would
    // run and the icon would change too often.
    if (iconTimer_) StopRoutine(iconTimer_);
    iconTimer_ = StartRoutine(IconTimer());

    ReportDisplay(AdTypes::ICON, appName);
}

void MarloAdsIcon::SetAppRating() {
    Marlowood::MarloAds::SetAppRating(Components.RateStarsFill.Get(), Components.RateStarsValue.Get(), appName, appURL);
}

engine::Routine MarloAdsIcon::IconTimer() {
    co_await engine::Wait(IconTime);
    // The show below rebuilds this view and starts a new timer; this one is over.
    iconTimer_ = 0;
    // If the owner is gone, the rotation simply ends here.
    if (MarloAds* owner = _marloAds.Get()) owner->ShowIconAd();
}

void MarloAdsIcon::OpenURL() { OpenStorePage(appURL, AdTypes::ICON, appName); }

}  // namespace Marlowood::MarloAds
