/*
 * Plays a promoted game's video in a view and moves on to another when it ends. Both create calls
 * note the owner and whether a position applies, then share one build step. That step hides the
 * surface, starts the player and shows the surface again at the first picture. When the video
 * ends, the owner is asked for the next one in the same mode, with the stored position if there is
 * one.
 */
#include "crosspromo/MarloAdsVideo.h"

#include "crosspromo/MarloAds.h"

namespace Marlowood::MarloAds {

void MarloAdsVideo::Fields(engine::FieldList<MarloAdsVideo>& f) {
    f.Add("AppName", &MarloAdsVideo::AppName).Add("Surface", &MarloAdsVideo::Surface).Method("OpenURL", &MarloAdsVideo::OpenURL);
}

// The player must be known before OnEnable or BuildAd runs: with none, SubscribePlayer leaves the
// subscription empty and BuildAd plays nothing.
void MarloAdsVideo::OnCreated() {
    player = GetComponent<engine::VideoPlayer>();
    PrepareVideoSurface(player.Get(), Surface.Get());
}

void MarloAdsVideo::OnEnable() {
    SubscribePlayer(complete_, player.Get(), &engine::VideoPlayer::loopPointReached,
                    [this](engine::VideoPlayer* p) { OnVideoComplete(p); });
}

void MarloAdsVideo::OnDisable() { complete_.Cancel(); }

void MarloAdsVideo::CreateAd(const std::string& videoUrl, const std::string& name, const std::string& appurl, MarloAds* owner) {
    _marloAds = owner;
    withPosition = false;
    BuildAd(videoUrl, name, appurl);
}

void MarloAdsVideo::CreateAdWithPosition(float PosX, float PosY, const std::string& videoUrl, const std::string& name,
                                         const std::string& appurl, MarloAds* owner) {
    _marloAds = owner;
    withPosition = true;
    BuildAd(videoUrl, name, appurl);
    Pos = engine::Vector2(PosX, PosY);
    // Null when the view's transform is no UiRect; PlaceAt then returns and the view stays where
    // it is.
    VideoObject = dynamic_cast<engine::UiRect*>(&transform());
    PlaceAt(VideoObject.Get(), PosX, PosY);
}

void MarloAdsVideo::BuildAd(const std::string& videoUrl, const std::string& name, const std::string& appurl) {
    appURL = appurl;
    appName = name;
    if (engine::VideoPlayer* p = player.Get()) {
        p->source = engine::VideoSource::Url;
        p->url = videoUrl;
    }
    ShowText(AppName.Get(), name);
    if (engine::VideoPlayer* p = player.Get()) {
        ShowSurface(false);
        // Subscribing before Play catches a preparation that ends during that call.
        SubscribePlayer(firstPicture_, p, &engine::VideoPlayer::prepareCompleted, [this](engine::VideoPlayer*) {
            firstPicture_.Cancel();
            ShowSurface(true);
        });
        p->Play();
        // The same video again is prepared already: its picture is there at once.
        if (p->isPrepared()) {
            firstPicture_.Cancel();
            ShowSurface(true);
        }
    }
    // The first active button of the view is its download button.
    download_.Bind(GetComponentInChildren<engine::Button>(), [this] { OpenURL(); });
    ReportDisplay(AdTypes::VIDEO, appName);
}

void MarloAdsVideo::OnVideoComplete(engine::VideoPlayer* /*vPlayer*/) {
    MarloAds* owner = _marloAds.Get();
    if (!owner) return;
    if (withPosition) owner->ShowVideoWithPosition(Pos.x, Pos.y);
    else owner->ShowVideoAd();
}

void MarloAdsVideo::OpenURL() { OpenStorePage(appURL, AdTypes::VIDEO, appName); }

void MarloAdsVideo::ShowSurface(bool shown) {
    if (engine::RawImage* surface = Surface.Get()) surface->SetEnabled(shown);
}

// OnDisable ends only complete_, so firstPicture_ can outlive a disable; both handlers capture
// this and must be gone before the view is.
void MarloAdsVideo::OnDestroy() {
    complete_.Cancel();
    firstPicture_.Cancel();
}

}  // namespace Marlowood::MarloAds
