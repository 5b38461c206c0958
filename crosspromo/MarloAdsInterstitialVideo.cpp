/*
 * Plays the video interstitial and decides when it can be closed. CreateAd starts preparing the
 * video, OnVideoLoaded starts playback and both timers, and OnVideoEnded puts the still image and
 * the replay button in its place. Update runs the close delay and the countdown separately, so the
 * ad can be closed before the video is over. CloseTimer is the shared switch: at -1 nothing
 * counts, and loading, failure or replay sets it to 0.
 */
#include "crosspromo/MarloAdsInterstitialVideo.h"

#include <algorithm>
#include <cmath>

#include "crosspromo/MarloAds.h"
#include "crosspromo/MarloAdsHost.h"
#include "kit/core/SharedUtils.h"
#include "platform/engine/core/Engine.h"
#include "platform/engine/core/Time.h"

namespace Marlowood::MarloAds {

namespace {
void SetActive(engine::SceneObject* object, bool active) {
    if (object) object->SetActive(active);
}
}  // namespace

void MarloAdsInterstitialVideo::Fields(engine::FieldList<MarloAdsInterstitialVideo>& f) {
    f.Add("Components", &MarloAdsInterstitialVideo::Components)
        .Add("LoaderPanel", &MarloAdsInterstitialVideo::LoaderPanel)
        .Add("ReplayButton", &MarloAdsInterstitialVideo::ReplayButton)
        .Add("VideoTimer", &MarloAdsInterstitialVideo::VideoTimer)
        .Method("ReplayVideo", &MarloAdsInterstitialVideo::ReplayVideo)
        .Method("OpenURL", &MarloAdsInterstitialVideo::OpenURL)
        .Method("SetAppRating", &MarloAdsInterstitialVideo::SetAppRating)
        .Method("CloseInterstitial", &MarloAdsInterstitialVideo::CloseInterstitial);
}

void MarloAdsInterstitialVideo::OnCreated() {
    player = GetComponent<engine::VideoPlayer>();
    if (engine::VideoPlayer* p = player.Get()) {
        PrepareVideoSurface(p, Components.AdImage.Get());
        // Kept for the life of the component, unlike the prepare and end subscriptions, so errors
        // during playback are logged too.
        failedListener_ = p->errorReceived.Add(
            [this](engine::VideoPlayer* source, const std::string& reason) { OnVideoFailed(source, reason); });
    }
}

// The handlers capture this component, so they are taken off the player before it goes; an event
// arriving later would otherwise call into a destroyed object.
void MarloAdsInterstitialVideo::OnDestroy() {
    if (engine::VideoPlayer* p = player.Get(); p && failedListener_) p->errorReceived.Remove(failedListener_);
    failedListener_ = 0;
    loaded_.Cancel();
    ended_.Cancel();
}

void MarloAdsInterstitialVideo::CreateAd(const std::string& name, const std::string& promo, const std::string& url,
                                         const std::string& videoPath, MarloAds* owner) {
    _marloAds = owner;
    // Remembers the texture of the video surface, because OnVideoEnded replaces it with the still
    // image and ReplayVideo has to put it back.
    if (engine::RawImage* surface = Components.AdImage.Get()) InterstitialVideoTex = surface->texture;
    SetActive(LoaderPanel.Get(), true);
    SetActive(ReplayButton.Get(), false);
    appURL = url;
    appName = name;
    videoURL = videoPath;
    ShowTexture(Components.Icon.Get(), owner ? owner->interstitialIcon : nullptr);
    // Stops Update from counting until the video has loaded or failed, so loading time does not
    // use up the close delay.
    CloseTimer = -1;
    if (engine::VideoPlayer* p = player.Get()) {
        p->source = engine::VideoSource::Url;
        p->url = videoPath;
        // Subscribed before Prepare(), so a video that is ready at once is not missed.
        SubscribePlayer(loaded_, p, &engine::VideoPlayer::prepareCompleted,
                        [this](engine::VideoPlayer* source) { OnVideoLoaded(source); });
        p->Prepare();
    }
    ShowText(Components.Name.Get(), name);
    ShowText(Components.PromoText.Get(), promo);
    // Hidden altogether, not just locked; Update shows it again once the delay has passed.
    if (engine::Button* close = Components.CloseBtn.Get()) close->sceneObject().SetActive(false);
    SetAppRating();
    download_.Bind(Components.DownloadBtn.Get(), [this] { OpenURL(); });
    close_.Bind(Components.CloseBtn.Get(), [this] { CloseInterstitial(); });
    ReportDisplay(AdTypes::INTERSTITIALVIDEO, appName);
}

void MarloAdsInterstitialVideo::OnVideoLoaded(engine::VideoPlayer* /*source*/) {
    SetActive(LoaderPanel.Get(), false);
    engine::VideoPlayer* p = player.Get();
    if (p) p->Play();
    SetActive(ReplayButton.Get(), false);
    // Subscribed anew for each playback, since OnVideoEnded cancels it.
    SubscribePlayer(ended_, p, &engine::VideoPlayer::loopPointReached, [this](engine::VideoPlayer* s) { OnVideoEnded(s); });
    CloseTimer = 0;
    // videoTimer counts down while videoMaxTimer keeps the full length for the fill. Without a
    // player both are 0 and there is no countdown.
    videoTimer = videoMaxTimer = p ? p->length() : 0;
    // One prepare event starts the ad; a further one would restart playback and both timers.
    loaded_.Cancel();
}

void MarloAdsInterstitialVideo::OnVideoEnded(engine::VideoPlayer* /*source*/) {
    ended_.Cancel();
    if (engine::Text* timer = VideoTimer.Get()) timer->sceneObject().SetActive(false);
    MarloAds* owner = _marloAds.Get();
    ShowTexture(Components.AdBG.Get(), owner ? owner->interstitialAdImage : nullptr);
    ShowTexture(Components.AdImage.Get(), owner ? owner->interstitialAdImage : nullptr);
    SetActive(ReplayButton.Get(), true);
}

// Once the video has loaded, CloseTimer is no longer -1, so an error during playback is only
// logged and does not restart the delay.
void MarloAdsInterstitialVideo::OnVideoFailed(engine::VideoPlayer* /*source*/, const std::string& reason) {
    Marlowood::Shared::SharedUtils::ShowWarning_CW("Interstitial video cannot be played: " + reason);
    // The loader stays; the close delay runs from now so the ad can still be dismissed.
    if (CloseTimer == -1) CloseTimer = 0;
}

void MarloAdsInterstitialVideo::ReplayVideo() {
    engine::VideoPlayer* p = player.Get();
    if (p) p->Play();
    CloseTimer = 0;
    videoTimer = videoMaxTimer = p ? p->length() : 0;
    SetActive(ReplayButton.Get(), false);
    // OnVideoEnded hid the countdown, so it is shown again along with the video texture.
    if (engine::Text* timer = VideoTimer.Get()) timer->sceneObject().SetActive(true);
    ShowTexture(Components.AdBG.Get(), InterstitialVideoTex);
    ShowTexture(Components.AdImage.Get(), InterstitialVideoTex);
    SubscribePlayer(ended_, p, &engine::VideoPlayer::loopPointReached, [this](engine::VideoPlayer* s) { OnVideoEnded(s); });
}

void MarloAdsInterstitialVideo::Update() {
    if (CloseTimer == -1) return;
    // Real seconds: the video plays in real time, and an ad shown over a paused screen (time
    // scale 0.01) must not lock its close button for minutes.
    const float dt = engine::Time::unscaledDeltaTime();
    if (CloseTimer < CloseDelay) {
        // The button appears on the first frame that finds the delay already passed, not on the
        // frame that passes it.
        CloseTimer += dt;
    } else {
        CloseTimer = CloseDelay;
        if (engine::Button* close = Components.CloseBtn.Get()) {
            close->sceneObject().SetActive(true);
            close->SetInteractable(true);
        }
    }
    if (videoTimer > 0) {
        videoTimer -= dt;
        // The last step can take the timer below 0; clamping keeps the fill and the text from
        // going negative. With 7.5 of 30 seconds left, the fill is 0.25 and the text reads 8.
        const double left = std::max(videoTimer, 0.0);
        if (engine::Image* fill = Components.CloseFill.Get())
            fill->SetFillAmount(videoMaxTimer > 0 ? static_cast<float>(left / videoMaxTimer) : 0.0f);
        if (engine::Text* timer = VideoTimer.Get()) timer->SetText(std::to_string(std::lround(left)));
    } else {
        videoTimer = 0;
    }
}

void MarloAdsInterstitialVideo::SetAppRating() {
    Marlowood::MarloAds::SetAppRating(Components.RateStarsFill.Get(), Components.RateStarsValue.Get(), appName, appURL);
}

void MarloAdsInterstitialVideo::OpenURL() { OpenStorePage(appURL, AdTypes::INTERSTITIALVIDEO, appName); }

void MarloAdsInterstitialVideo::CloseInterstitial() {
    MarloAdsHost::Current().ResetAdTimer();
    // The surface is released while the player still exists, before either branch below removes
    // the view.
    ReleaseVideoSurface(player.Get());
    if (MarloAds* owner = _marloAds.Get()) owner->DestroyAd(AdTypes::INTERSTITIALVIDEO);
    else engine::Destroy(&transform().root()->sceneObject());
}

}  // namespace Marlowood::MarloAds
