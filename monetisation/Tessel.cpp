/*
 * Runs the game's ads from one controller: consent first, then the server's ids, then the
 * mediation SDK, cross-promotion and analytics. Initialize adds the consent component, whose
 * outcome leads to StartMediation; FetchMediationData then posts to the back end and, whatever
 * comes back, InitializeMediation follows with the ids held by then. From there SDK callbacks keep
 * the loaded and showing flags that the show methods and IsAdShowing read, while canShowAd spaces
 * interstitials apart. The static entry points work through the current instance and cope with
 * there being none.
 */
#include "monetisation/Tessel.h"

#include <string>
#include <vector>

#include "kit/core/JsonHelper.h"
#include "kit/core/SharedUtils.h"
#include "monetisation/CWSettings.h"
#include "monetisation/CW_GameAnalytics.h"
#include "monetisation/CW_PrivacyConsent.h"
#include "platform/engine/core/ComponentType.h"
#include "platform/engine/core/Engine.h"
#include "platform/engine/core/Preferences.h"
#include "platform/engine/core/Reflection.h"
#include "platform/sdk/Attribution.h"
#include "platform/sdk/Mediation.h"
#include "platform/web/Form.h"
#include "platform/web/WebService.h"

namespace Marlowood::Tessel {

using Shared::AdTypes;
using Shared::Platforms;
using Shared::SharedUtils;

namespace {

engine::Ref<Tessel>& InstanceRef() {
    // Built on first use, so it does not depend on the order in which static objects of different
    // source files are constructed.
    static engine::Ref<Tessel> instance;
    return instance;
}

// The platform's line breaks: "\n", with a "\r" before it dropped.
std::vector<std::string> SplitLines(const std::string& text) {
    // "A\r\nB\n" gives "A", "B" and a final empty line; an empty text gives one empty line, so the
    // result always has at least one element.
    std::vector<std::string> lines;
    size_t start = 0;
    while (true) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

}  // namespace

Tessel* Tessel::Instance() { return InstanceRef().Get(); }

engine::CallbackList<>& Tessel::OnBannerAdLoaded() {
    // The list is static rather than a member, so listeners can subscribe before a controller
    // exists and stay subscribed after it is gone, until ResetStatics clears them.
    static engine::CallbackList<> list;
    return list;
}

engine::CallbackList<>& Tessel::OnRewardedVideoCompleted() {
    static engine::CallbackList<> list;
    return list;
}

engine::CallbackList<>& Tessel::OnRewardedVideoClosed() {
    static engine::CallbackList<> list;
    return list;
}

void Tessel::ResetStatics() {
    // Clears the reference without destroying the controller; the three lists are emptied so that
    // listeners from before the reset are not called again.
    InstanceRef() = nullptr;
    OnBannerAdLoaded().Clear();
    OnRewardedVideoCompleted().Clear();
    OnRewardedVideoClosed().Clear();
}

bool Tessel::IsAdShowing() {
    Tessel* t = Instance();
    if (!t) return false;
    const CrossPromoService* crossPromo = t->CrossPromo();
    // Mediated ads are tracked by this controller's own flags, while cross-promotion is asked
    // directly. Banners do not count as showing.
    return t->interstitialShowing || t->rewardedShowing || (crossPromo && crossPromo->IsFullScreenAdShowing());
}

void Tessel::WhenNoAdShowing(std::function<void()> action) {
    if (!action) return;
    Tessel* t = Instance();
    // With no controller, or with no ad on screen, the action runs at once inside this call;
    // otherwise it is queued and runs later, so callers must not rely on either timing.
    if (!t || !IsAdShowing()) {
        action();
        return;
    }
    t->afterAds.push_back(std::move(action));
    // One waiting routine serves the whole queue: a second action queued during the same ad joins
    // the list without starting another wait.
    if (!t->waitingToRunAfterAds) {
        t->waitingToRunAfterAds = true;
        t->StartRoutine(t->RunQueuedWhenClear());
    }
}

// Cross-promotion views close without a callback of their own, so the queue watches.
engine::Routine Tessel::RunQueuedWhenClear() {
    co_await engine::WaitUntil([] { return !IsAdShowing(); });
    // Cleared before the actions run, so that an action which shows an ad and queues more work can
    // start a new wait. Left set, that later work would sit in the queue with nothing watching it.
    waitingToRunAfterAds = false;
    RunQueuedAfterAds();
}

void Tessel::RunQueuedAfterAds() {
    std::vector<std::function<void()>> queued;
    // The queue is moved out first because an action may call WhenNoAdShowing and append to
    // afterAds, which would invalidate the loop's iterators. Actions run in the order they were
    // queued.
    queued.swap(afterAds);
    for (auto& action : queued) action();
}

void Tessel::Fields(engine::FieldList<Tessel>& f) {
    f.Add("IsInitialized", &Tessel::IsInitialized).Add("ConsentGiven", &Tessel::ConsentGiven);
}

void Tessel::OnCreated() {
    // The first controller wins. A later one, for instance from a scene loaded again, removes its
    // whole scene object and returns before touching the timer or the instance.
    if (Instance() && Instance() != this) {
        engine::Destroy(&sceneObject());
        return;
    }
    InstanceRef() = this;
    adTimer = CWSettings::GetAdTimer();
    // The pacing gate starts closed, so the first interstitial also has to wait adTimer after
    // creation.
    canShowAd = false;
    StartRoutine(PacingWait());
    engine::KeepAcrossScenes(sceneObject());
}

void Tessel::OnDestroy() {
    // A duplicate destroyed by OnCreated must not clear the reference to the controller that
    // stays.
    if (Instance() == this) InstanceRef() = nullptr;
}

void Tessel::OnAppPaused(bool paused) {
    // Pauses before InitializeMediation has got as far as the SDK are not forwarded.
    if (!IsInitialized) return;
    sdk::Mediation::Instance().OnAppPaused(paused);
    // Attribution is connected again at each return to the foreground, besides the first
    // connection made in StartCrossPromoAndAnalytics.
    if (!paused) sdk::Attribution::Instance().Connect(CWSettings::GetAttributionKey());
}

// ---- start-up ---------------------------------------------------------------------------

void Tessel::Initialize() {
    // The consent component's presence marks start-up as begun, so a repeated call does not run
    // the consent check again.
    if (GetComponent<CW_PrivacyConsent>()) return;
    // Stored before InitializePrivacy runs, so ShowConsentDialogue and HideConsentDialogue already
    // reach the component during the check.
    _Privacy = sceneObject().AddComponent<CW_PrivacyConsent>();
    _Privacy->InitializePrivacy();
}

void Tessel::StartMediation() {
    if (fetching) {
        // A second start while the first fetch is under way would start the SDK twice.
        SharedUtils::ShowMessage_CW("Mediation start already under way.");
        return;
    }
    SharedUtils::ShowMessage_CW("Initializing Mediation!");
    StartRoutine(FetchMediationData());
}

engine::Routine Tessel::FetchMediationData() {
    // While this is set StartMediation refuses another start; it is cleared below on success and
    // failure alike.
    fetching = true;
    SharedUtils::ShowMessage_CW("Fetching mediation data from server !");
    web::Form form;
    form.AddField("Signature", CWSettings::GetSignature());
    form.AddField("ProjectId", std::to_string(SharedUtils::ProjectID));
    form.AddField("Platform", engine::EnumToString(CWSettings::GetPlatform()));
    auto request = web::Post(SharedUtils::BackendAddress("/cw/fetchServerAdIds.php"), form);
    co_await *request;

    // A failed request is logged and start-up goes on: the ids already in the settings are used
    // instead.
    if (!request->succeeded()) {
        SharedUtils::ShowError_CW(request->error());
    } else {
        ApplyMediationReply(request->text());
    }
    request.reset();
    // Cleared before InitializeMediation, so a start that ends with an empty key can be tried
    // again later.
    fetching = false;
    InitializeMediation();
}

bool Tessel::ApplyMediationReply(const std::string& t) {
    // The markers are looked for anywhere in the reply and with exact case, before any parsing. In
    // each refusal below the settings stay as they were; FetchMediationData ignores the result and
    // carries on with them.
    if (t.find("Failed") != std::string::npos || t.find("Invalid") != std::string::npos) {
        SharedUtils::ShowError_CW(t);
        return false;
    }
    if (t.find("No Data") != std::string::npos) {
        SharedUtils::ShowError_CW("Mediation data is not available on the server for this project!");
        return false;
    }
    std::vector<std::string> lines = SplitLines(t);
    std::vector<BannerData> bannerData;
    std::vector<AdIdData> adIdData;
    std::string why;
    if (lines.size() < 2) {
        SharedUtils::ShowError_CW("Mediation data reply has fewer than two lines; using the ids already held.");
        return false;
    }
    // Both lines are parsed into locals before anything is stored, so good banner data with
    // unreadable ids changes nothing. The second parse is skipped when the first fails, which
    // leaves the first failure's reason in why.
    if (!Shared::JsonHelper::TryFromJson(lines[0], bannerData, &why) ||
        !Shared::JsonHelper::TryFromJson(lines[1], adIdData, &why)) {
        SharedUtils::ShowError_CW("Mediation data reply unreadable (" + why + "); using the ids already held.");
        return false;
    }
    CWSettings::SetMediationDataFromServer(bannerData, adIdData);
    SharedUtils::ShowMessage_CW("Mediation data fetched from server !");
    return true;
}

void Tessel::InitializeMediation() {
    // Any platform other than Apple takes the Google key.
    MED_KEY = CWSettings::GetPlatform() == Platforms::Apple ? CWSettings::GetMediationKey_Apple()
                                                            : CWSettings::GetMediationKey_Google();
    if (MED_KEY.empty()) {
        // IsInitialized stays false, so a later start can still succeed once a key is held.
        // Cross-promotion and analytics do not depend on this key and are started below either
        // way.
        IsInitialized = false;
        SharedUtils::ShowError_CW("Mediation key is empty. Aborting initialization !");
    } else if (!IsInitialized) {
        IsInitialized = true;
        // Consent is read from the preference and handed to the SDK before Init, so the SDK does
        // not start without knowing the player's choice.
        SetGDPRConsent();
        sdk::Mediation::Instance().SetConsent(ConsentGiven);
        if (CWSettings::GetValidation()) sdk::Mediation::Instance().ValidateIntegration();
        sdk::Mediation::Instance().Init(MED_KEY);
        // Subscribed before the first two requests, so the callbacks that set the loaded flags are
        // in place when those loads finish.
        SubscribeToSdk();
        RequestBanner();
        RequestInterstitial();
    }
    StartCrossPromoAndAnalytics();
}

void Tessel::SubscribeToSdk() {
    // The handlers stay on the SDK's lists, so adding them twice would make each event run twice,
    // for example raising the reward event two times for one video.
    if (subscribedToSdk) return;
    subscribedToSdk = true;
    // A destroyed controller's handle tests false, so its callbacks then do nothing.
    engine::Ref<Tessel> self = this;
    sdk::Mediation& mediation = sdk::Mediation::Instance();
    mediation.BannerLoaded.Add([self] {
        Tessel* t = self.Get();
        if (!t) return;
        SharedUtils::ShowMessage_CW("Banner Loaded.");
        t->isBannerLoaded = true;
        // A loaded banner is kept hidden until ShowBanner displays it.
        sdk::Mediation::Instance().HideBanner();
        if (!OnBannerAdLoaded().Empty()) OnBannerAdLoaded().Raise();
    });
    mediation.BannerLoadFailed.Add([self](const std::string& error) {
        if (self) SharedUtils::ShowMessage_CW("Banner Failed to load: " + error);
    });
    mediation.InterstitialReady.Add([self] {
        Tessel* t = self.Get();
        if (!t) return;
        SharedUtils::ShowMessage_CW("Interstitial Loaded.");
        t->isInterstitialLoaded = true;
    });
    mediation.InterstitialShowFailed.Add([self](const std::string&) {
        // Without this a failed show would leave IsAdShowing true, and the actions queued in
        // WhenNoAdShowing would keep waiting.
        if (Tessel* t = self.Get()) t->interstitialShowing = false;
    });
    mediation.InterstitialClosed.Add([self] {
        Tessel* t = self.Get();
        if (!t) return;
        t->interstitialShowing = false;
        // Closing shuts the gate and begins a new wait, so pacing counts from the end of the ad
        // and not from its start. The next interstitial is requested straight away to use that
        // time for loading.
        t->canShowAd = false;
        t->StartRoutine(t->PacingWait());
        t->RequestInterstitial();
    });
    mediation.RewardedVideoAvailabilityChanged.Add([self](bool available) {
        Tessel* t = self.Get();
        if (!t) return;
        t->isRewardedVideoAvailable = available;
        SharedUtils::ShowMessage_CW("RewardedVideo Loaded.");
    });
    mediation.RewardedVideoRewarded.Add([self] {
        if (!self) return;
        SharedUtils::ShowMessage_CW("RewardedVideo completed.");
        // Earning the reward and closing the video are separate events: rewardedShowing stays set
        // here, so queued actions still wait for the close.
        if (!OnRewardedVideoCompleted().Empty()) OnRewardedVideoCompleted().Raise();
    });
    mediation.RewardedVideoClosed.Add([self] {
        Tessel* t = self.Get();
        if (!t) return;
        // Cleared before listeners are told, so a listener that calls WhenNoAdShowing is not held
        // back by this video.
        t->rewardedShowing = false;
        if (!OnRewardedVideoClosed().Empty()) OnRewardedVideoClosed().Raise();
    });
}

void Tessel::StartCrossPromoAndAnalytics() {
    // With an empty key this runs again at every later closing of the consent dialog; the
    // service and the analytics component already added are kept, not added once more.
    SharedUtils::ShowMessage_CW("Initializing Crosspromo!");
    if (!_MarloAds) {
        // Looked up by name because the service's class belongs to a higher layer that this code
        // does not include.
        if (const engine::ComponentType* type = engine::FindComponentType(kCrossPromoComponentName)) {
            engine::Component* added = sceneObject().AddComponent(*type);
            // The reference is kept as a plain component, and the cast checks that the component
            // also implements the service interface. On failure _MarloAds stays empty and the
            // cross-promotion calls do nothing.
            if (added && dynamic_cast<CrossPromoService*>(added)) _MarloAds = added;
            else SharedUtils::ShowError_CW("Cross-promotion component does not offer the cross-promotion service.");
        } else {
            SharedUtils::ShowError_CW("Cross-promotion service is not registered; cross-promotion stays off.");
        }
    }
    // Called on each pass; the service itself ignores it once initialised.
    if (CrossPromoService* service = CrossPromo()) service->Initialize();

    SharedUtils::ShowMessage_CW("Initializing Analytics !");
    if (!_GameAnalytics) {
        _GameAnalytics = sceneObject().AddComponent<CW_GameAnalytics>();
        _GameAnalytics->InitializeAnalytics();
        sdk::Attribution::Instance().Connect(CWSettings::GetAttributionKey());
    }
}

// ---- pacing gate --------------------------------------------------------------------------

engine::Routine Tessel::PacingWait() {
    // adTimer was read from the settings in OnCreated, so changing the setting later does not
    // alter the wait of this controller.
    co_await engine::WaitRealtime(adTimer);
    canShowAd = true;
}

bool Tessel::CanShowAd() {
    Tessel* t = Instance();
    // False when no controller exists, so callers need no check of their own.
    return t && t->canShowAd;
}

void Tessel::ResetAdTimer() {
    canShowAd = false;
    StartRoutine(PacingWait());
}

// ---- banner -------------------------------------------------------------------------------

void Tessel::RequestBanner() {
    // Cleared until BannerLoaded reports the new banner, so an older one is not taken for it.
    isBannerLoaded = false;
    SharedUtils::ShowMessage_CW("Requesting Banner.");
    sdk::Mediation::Instance().LoadBanner(CWSettings::GetBannerSize(), CWSettings::GetBannerPosition());
}

bool Tessel::IsBannerAvailable() {
    // Not a pure query: when no banner is loaded it also requests one, so polling it sends
    // repeated load requests.
    if (isBannerLoaded) return true;
    RequestBanner();
    return false;
}

void Tessel::ShowBanner() {
    if (IsBannerAvailable()) {
        SharedUtils::ShowMessage_CW("Showing Banner.");
        sdk::Mediation::Instance().DisplayBanner();
    } else {
        RequestBanner();
    }
}

void Tessel::HideBanner() {
    SharedUtils::ShowMessage_CW("Destroying Banner.");
    // The banner is destroyed, not just hidden, so a fresh one is requested at once to have it
    // ready for the next ShowBanner.
    sdk::Mediation::Instance().DestroyBanner();
    RequestBanner();
}

// ---- interstitial -------------------------------------------------------------------------

void Tessel::RequestInterstitial() {
    isInterstitialLoaded = false;
    SharedUtils::ShowMessage_CW("Requesting Interstitial.");
    sdk::Mediation::Instance().LoadInterstitial();
}

bool Tessel::IsInterstitialAvailable() {
    // Like the banner check, this requests a load when nothing is ready, and the answer for this
    // call is still false.
    if (isInterstitialLoaded) return true;
    RequestInterstitial();
    return false;
}

bool Tessel::ShowInterstitial() {
    // The gate is tested before availability, so a call that comes too early does not trigger a
    // load.
    if (!canShowAd) {
        SharedUtils::ShowMessage_CW("Cannot show interstitial before 30 seconds !");
        return false;
    }
    if (!IsInterstitialAvailable()) return false;
    SharedUtils::ShowMessage_CW("Showing Interstitial.");
    // Set before the SDK call, so that if a close or failure callback arrives during it, the
    // callback's false is not overwritten.
    interstitialShowing = true;
    sdk::Mediation::Instance().ShowInterstitial();
    return true;
}

// ---- rewarded video -----------------------------------------------------------------------

bool Tessel::IsRewardedVideoAvailable() { return sdk::Mediation::Instance().IsRewardedVideoAvailable(); }

void Tessel::ShowRewardedVideo() {
    // Rewarded videos are not held back by canShowAd. The flag set below is cleared by
    // RewardedVideoClosed.
    if (!IsRewardedVideoAvailable()) return;
    SharedUtils::ShowMessage_CW("Showing RewardedVideo.");
    rewardedShowing = true;
    sdk::Mediation::Instance().ShowRewardedVideo();
}

// ---- consent ------------------------------------------------------------------------------

void Tessel::ShowConsentDialogue() {
    // Before Initialize has added the consent component this does nothing.
    if (_Privacy) _Privacy->ShowConsent();
}

void Tessel::HideConsentDialogue() {
    if (_Privacy) _Privacy->HideConsent();
}

// Just 1 counts as consent: both 0 (declined) and 2 (not asked) give false.
void Tessel::SetGDPRConsent() { ConsentGiven = engine::Preferences::GetInt(CW_PrivacyConsent::ConsentKey) == 1; }

CW_PrivacyConsent* Tessel::Privacy() const { return _Privacy.Get(); }
CW_GameAnalytics* Tessel::GameAnalytics() const { return _GameAnalytics.Get(); }
// A cast across from the component to the service interface; an empty reference gives null, which
// the cross-promotion methods below test for.
CrossPromoService* Tessel::CrossPromo() const { return dynamic_cast<CrossPromoService*>(_MarloAds.Get()); }

// ---- cross-promotion ----------------------------------------------------------------------

bool Tessel::IsCrossPromoInitialized() const {
    CrossPromoService* s = CrossPromo();
    return s && s->IsInitialized();
}

void Tessel::ShowCrosspromoIcon() {
    if (auto* s = CrossPromo()) s->ShowIconAd();
}
void Tessel::HideCrosspromoIcon() {
    if (auto* s = CrossPromo()) s->DestroyAd(AdTypes::ICON);
}
void Tessel::ShowCrosspromoBanner() {
    if (auto* s = CrossPromo()) s->ShowBannerAd();
}
void Tessel::HideCrosspromoBanner() {
    if (auto* s = CrossPromo()) s->DestroyAd(AdTypes::BANNER);
}

bool Tessel::ShowCrosspromoInterstitial() {
    // Shares the gate with mediated interstitials, so an ad closed there also delays this one.
    // True is returned only if the service reports that it showed the ad.
    if (!canShowAd) {
        SharedUtils::ShowMessage_CW("Cannot show crosspromo interstitial before 30 seconds !");
        return false;
    }
    CrossPromoService* s = CrossPromo();
    if (s && s->IsInterstitialAdReady()) {
        return s->ShowInterstitialAd();
    }
    return false;
}

bool Tessel::ShowCrosspromoInterstitialVideo() {
    if (!canShowAd) {
        SharedUtils::ShowMessage_CW("Cannot show crosspromo interstitial before 30 seconds !");
        return false;
    }
    CrossPromoService* s = CrossPromo();
    // An ad that is not ready is simply refused; unlike the mediated interstitial, no load is
    // requested here.
    if (s && s->IsInterstitialVideoAdReady()) {
        return s->ShowInterstitialVideoAd();
    }
    return false;
}

void Tessel::ShowCrosspromoVideo() {
    if (auto* s = CrossPromo()) s->ShowVideoAd();
}
void Tessel::ShowCrosspromoVideoWithPosition(float PosX, float PosY) {
    if (auto* s = CrossPromo()) s->ShowVideoWithPosition(PosX, PosY);
}
void Tessel::HideCrosspromoVideo() {
    if (auto* s = CrossPromo()) s->DestroyAd(AdTypes::VIDEO);
}

bool Tessel::ShowCrosspromoNativeAd() {
    CrossPromoService* s = CrossPromo();
    // Native ads skip the pacing gate; readiness is the one condition checked here.
    if (!s || !s->IsNativeAdReady()) return false;
    return s->ShowNativeAd();
}

bool Tessel::ShowCrosspromoNativeAdWithPosition(float PosX, float PosY) {
    CrossPromoService* s = CrossPromo();
    if (!s || !s->IsNativeAdReady()) return false;
    return s->ShowNativeAdWithPosition(PosX, PosY);
}

bool Tessel::ShowCrosspromoNativeVideoAd() {
    CrossPromoService* s = CrossPromo();
    if (!s || !s->IsNativeVideoAdReady()) return false;
    return s->ShowNativeVideoAd();
}

bool Tessel::ShowCrosspromoNativeVideoAdWithPosition(float PosX, float PosY) {
    // The service offers no placed native video; the placed native ad stands in.
    CrossPromoService* s = CrossPromo();
    if (!s || !s->IsNativeVideoAdReady()) return false;
    return s->ShowNativeAdWithPosition(PosX, PosY);
}

void Tessel::HideCrosspromoNativeAd() {
    if (auto* s = CrossPromo()) s->DestroyAd(AdTypes::NATIVE);
}
void Tessel::HideCrosspromoNativeVideoAd() {
    if (auto* s = CrossPromo()) s->DestroyAd(AdTypes::NATIVEVIDEO);
}
void Tessel::DestroyCrossPromo(AdTypes adtype) {
    // Takes the kind from the caller, where the hide methods above each fix one.
    if (auto* s = CrossPromo()) s->DestroyAd(adtype);
}

// ---- analytics ----------------------------------------------------------------------------

void Tessel::SceneLoadEvent(const std::string& LevelName) {
    // Events sent before StartCrossPromoAndAnalytics has added the analytics component are
    // dropped, not queued; the same holds for the other events below.
    if (_GameAnalytics) _GameAnalytics->SceneLoadEvent(LevelName);
}
void Tessel::SceneLoadEvent(const std::string& LevelName, int LevelIndex) {
    if (_GameAnalytics) _GameAnalytics->SceneLoadEvent(LevelName, LevelIndex);
}
void Tessel::LevelStartEvent(int LevelIndex) {
    // Level numbers are passed on as text, so level 7 is reported as "7".
    if (_GameAnalytics) _GameAnalytics->LevelStartEvent(std::to_string(LevelIndex));
}
void Tessel::LevelWinEvent(int LevelIndex) {
    if (_GameAnalytics) _GameAnalytics->LevelWinEvent(std::to_string(LevelIndex));
}
void Tessel::LevelFailedEvent(int LevelIndex) {
    if (_GameAnalytics) _GameAnalytics->LevelFailedEvent(std::to_string(LevelIndex));
}
void Tessel::CrossPromoAdDisplayed(AdTypes adType, const std::string& ApplicationName) {
    if (_GameAnalytics) _GameAnalytics->CrossPromoAdDisplayed(adType, ApplicationName);
}
void Tessel::CrossPromoAdClicked(AdTypes adType, const std::string& ApplicationName) {
    if (_GameAnalytics) _GameAnalytics->CrossPromoAdClicked(adType, ApplicationName);
}

}  // namespace Marlowood::Tessel
