/*
 * Builds the native ad view, either where its template puts it or at a given position. Both entry
 * points store the owner and then share BuildAd, which takes the images from that owner, fills in
 * the texts and reports the display.
 */
#include "crosspromo/MarloAdsNative.h"

#include "crosspromo/MarloAds.h"

namespace Marlowood::MarloAds {

void MarloAdsNative::Fields(engine::FieldList<MarloAdsNative>& f) {
    f.Add("Components", &MarloAdsNative::Components)
        .Method("OpenURL", &MarloAdsNative::OpenURL)
        .Method("SetAppRating", &MarloAdsNative::SetAppRating);
}

void MarloAdsNative::CreateAd(MarloAds* owner, const std::string& name, const std::string& promo, const std::string& url) {
    // Stored first, because BuildAd reads the images through this reference; without an owner both
    // textures are passed as null.
    _marloAds = owner;
    BuildAd(name, promo, url);
}

void MarloAdsNative::CreateAdWithPosition(MarloAds* owner, float PosX, float PosY, const std::string& name,
                                          const std::string& promo, const std::string& url) {
    _marloAds = owner;
    BuildAd(name, promo, url);
    // Null when the view's transform is not a UiRect; the reference keeps the rectangle that
    // PlaceAt then receives.
    NativeObject = dynamic_cast<engine::UiRect*>(&transform());
    PlaceAt(NativeObject.Get(), PosX, PosY);
}

void MarloAdsNative::BuildAd(const std::string& name, const std::string& promo, const std::string& url) {
    appURL = url;
    appName = name;
    MarloAds* owner = _marloAds.Get();
    ShowTexture(Components.Icon.Get(), owner ? owner->nativeIcon : nullptr);
    ShowTexture(Components.AdImage.Get(), owner ? owner->nativeAdImage : nullptr);
    ShowText(Components.Name.Get(), name);
    ShowText(Components.PromoText.Get(), promo);
    // Uses appName and appURL, so it has to come after both are set above.
    SetAppRating();
    download_.Bind(Components.DownloadBtn.Get(), [this] { OpenURL(); });
    ReportDisplay(AdTypes::NATIVE, appName);
}

void MarloAdsNative::SetAppRating() {
    Marlowood::MarloAds::SetAppRating(Components.RateStarsFill.Get(), Components.RateStarsValue.Get(), appName, appURL);
}

void MarloAdsNative::OpenURL() { OpenStorePage(appURL, AdTypes::NATIVE, appName); }

}  // namespace Marlowood::MarloAds
