/*
 * Fills a full-screen image ad with textures its owner has already decoded, keeps the close button
 * locked for CloseDelay seconds, and takes the ad down again. CreateAd has to run first, because
 * it stores the owner, name and link that the store page, the rating and the closing rely on.
 * Update then runs the lock, and CloseInterstitial restarts the pacing before it hands the removal
 * to the owner.
 */
#include "crosspromo/MarloAdsInterstitial.h"

#include "crosspromo/MarloAds.h"
#include "crosspromo/MarloAdsHost.h"
#include "kit/core/SharedUtils.h"
#include "platform/engine/core/Engine.h"
#include "platform/engine/core/Time.h"

namespace Marlowood::MarloAds {

void MarloAdsInterstitial::Fields(engine::FieldList<MarloAdsInterstitial>& f) {
    f.Add("Components", &MarloAdsInterstitial::Components)
        .Method("OpenURL", &MarloAdsInterstitial::OpenURL)
        .Method("SetAppRating", &MarloAdsInterstitial::SetAppRating)
        .Method("CloseInterstitial", &MarloAdsInterstitial::CloseInterstitial);
}

void MarloAdsInterstitial::CreateAd(const std::string& name, const std::string& promo, const std::string& url, MarloAds* owner) {
    appName = name;
    _marloAds = owner;
    appURL = url;
    ShowTexture(Components.Icon.Get(), owner ? owner->interstitialIcon : nullptr);
    ShowTexture(Components.AdBG.Get(), owner ? owner->interstitialAdImage : nullptr);
    ShowTexture(Components.AdImage.Get(), owner ? owner->interstitialAdImage : nullptr);
    ShowText(Components.Name.Get(), name);
    ShowText(Components.PromoText.Get(), promo);
    // Which game the interstitial stands for and the words a player reads on it (markup the
    // view interprets taken out), for a studio checking what its games show.
    engine::Text* shown = Components.PromoText.Get();
    Marlowood::Shared::SharedUtils::ShowMessage_CW(
        "Showing the cross-promotion interstitial of \"" + name +
        "\" with the promo text: " + (shown ? shown->PlainText() : std::string("(the view has no promo text)")));
    if (engine::Button* close = Components.CloseBtn.Get()) close->SetInteractable(false);
    Timer = 0;
    SetAppRating();
    download_.Bind(Components.DownloadBtn.Get(), [this] { OpenURL(); });
    close_.Bind(Components.CloseBtn.Get(), [this] { CloseInterstitial(); });
    ReportDisplay(AdTypes::INTERSTITIAL, appName);
}

void MarloAdsInterstitial::Update() {
    engine::Image* fill = Components.CloseFill.Get();
    // With CloseDelay at 3, a Timer of 1.5 gives a fill of 0.5. A step past the end, say from 2.99
    // to 3.01, is clamped by the next Update, which is also the one that unlocks the button.
    if (Timer < CloseDelay) {
        // Real seconds, so a paused screen behind the ad does not stretch the lock.
        Timer += engine::Time::unscaledDeltaTime();
        if (fill) fill->SetFillAmount(Timer / CloseDelay);
    } else {
        Timer = CloseDelay;
        if (fill) fill->SetFillAmount(1);
        if (engine::Button* close = Components.CloseBtn.Get()) close->SetInteractable(true);
    }
}

void MarloAdsInterstitial::SetAppRating() {
    // The qualified name is needed: inside the class the plain name finds this member, which takes
    // no arguments.
    Marlowood::MarloAds::SetAppRating(Components.RateStarsFill.Get(), Components.RateStarsValue.Get(), appName, appURL);
}

void MarloAdsInterstitial::OpenURL() { OpenStorePage(appURL, AdTypes::INTERSTITIAL, appName); }

void MarloAdsInterstitial::CloseInterstitial() {
    MarloAdsHost::Current().ResetAdTimer();
    // The owner also clears its reference and both interstitial textures; without an owner the
    // view can only remove its own top-level object.
    if (MarloAds* owner = _marloAds.Get()) owner->DestroyAd(AdTypes::INTERSTITIAL);
    else engine::Destroy(&transform().root()->sceneObject());
}

}  // namespace Marlowood::MarloAds
