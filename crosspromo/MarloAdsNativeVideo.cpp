/*
 * Runs a native ad around a video and chains it to the next one. A show stores the owner, then
 * BuildAd fills the texts and starts preparing the player. The prepared callback hides the loader
 * and plays, and the end callback asks the owner for another ad, which can come back into this
 * same view through CreateAd. Each callback is dropped once it has fired and is attached again in
 * the next round.
 */
#include "crosspromo/MarloAdsNativeVideo.h"

#include "crosspromo/MarloAds.h"

namespace Marlowood::MarloAds {

void MarloAdsNativeVideo::Fields(engine::FieldList<MarloAdsNativeVideo>& f) {
    f.Add("Components", &MarloAdsNativeVideo::Components)
        .Add("LoaderPanel", &MarloAdsNativeVideo::LoaderPanel)
        .Method("OpenURL", &MarloAdsNativeVideo::OpenURL)
        .Method("SetAppRating", &MarloAdsNativeVideo::SetAppRating);
}

void MarloAdsNativeVideo::OnCreated() {
    player = GetComponent<engine::VideoPlayer>();
    PrepareVideoSurface(player.Get(), Components.AdImage.Get());
}

// The two URLs change places in the call to BuildAd: videoURL comes before url here and after it
// there. All are strings, so a mix-up would still compile.
void MarloAdsNativeVideo::CreateAd(MarloAds* owner, const std::string& name, const std::string& promo,
                                   const std::string& videoURL, const std::string& url) {
    _marloAds = owner;
    BuildAd(name, promo, url, videoURL);
}

void MarloAdsNativeVideo::CreateAdWithPosition(MarloAds* owner, float PosX, float PosY, const std::string& name,
                                               const std::string& promo, const std::string& videoURL, const std::string& url) {
    _marloAds = owner;
    BuildAd(name, promo, url, videoURL);
    NativeObject = dynamic_cast<engine::UiRect*>(&transform());
    PlaceAt(NativeObject.Get(), PosX, PosY);
}

void MarloAdsNativeVideo::BuildAd(const std::string& name, const std::string& promo, const std::string& url,
                                  const std::string& videoURL) {
    if (engine::SceneObject* loader = LoaderPanel.Get()) loader->SetActive(true);
    appURL = url;
    appName = name;
    engine::VideoPlayer* p = player.Get();
    if (p) {
        p->source = engine::VideoSource::Url;
        p->url = videoURL;
    }
    MarloAds* owner = _marloAds.Get();
    ShowTexture(Components.Icon.Get(), owner ? owner->nativeIcon : nullptr);
    ShowText(Components.Name.Get(), name);
    ShowText(Components.PromoText.Get(), promo);
    // The callback is attached before Prepare so that a quick completion is not missed.
    if (p) {
        SubscribePlayer(loaded_, p, &engine::VideoPlayer::prepareCompleted, [this](engine::VideoPlayer* s) { OnVideoLoaded(s); });
        p->Prepare();
    }
    SetAppRating();
    download_.Bind(Components.DownloadBtn.Get(), [this] { OpenURL(); });
    ReportDisplay(AdTypes::NATIVE, appName);
}

void MarloAdsNativeVideo::OnVideoLoaded(engine::VideoPlayer* /*source*/) {
    if (engine::SceneObject* loader = LoaderPanel.Get()) loader->SetActive(false);
    engine::VideoPlayer* p = player.Get();
    if (p) p->Play();
    SubscribePlayer(ended_, p, &engine::VideoPlayer::loopPointReached, [this](engine::VideoPlayer* s) { OnVideoEnded(s); });
    loaded_.Cancel();
}

// Cancelling comes first because the owner may refill this view, and so start a new prepare and
// play round, before the call returns.
void MarloAdsNativeVideo::OnVideoEnded(engine::VideoPlayer* /*source*/) {
    ended_.Cancel();
    if (MarloAds* owner = _marloAds.Get()) owner->ShowNativeVideoAd();
}

// The qualified name is needed, as a plain SetAppRating would find this member and not the helper.
// BuildAd stores appName and appURL before calling it.
void MarloAdsNativeVideo::SetAppRating() {
    Marlowood::MarloAds::SetAppRating(Components.RateStarsFill.Get(), Components.RateStarsValue.Get(), appName, appURL);
}

void MarloAdsNativeVideo::OpenURL() { OpenStorePage(appURL, AdTypes::NATIVE, appName); }

// Both callbacks capture this, so neither may outlive the view.
void MarloAdsNativeVideo::OnDestroy() {
    loaded_.Cancel();
    ended_.Cancel();
}

}  // namespace Marlowood::MarloAds
