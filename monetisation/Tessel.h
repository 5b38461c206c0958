#pragma once
// The monetisation kit's controller: one persistent component that runs the consent check,
// fetches the project's ad ids, starts the mediation SDK and drives its banner, interstitial
// and rewarded video, keeps interstitials apart with a real-time pacing gate, starts the
// cross-promotion service and analytics, and passes show, hide and event calls through.
//
// Callers outside this kit (the cross-promotion views, the kit's screens) use
//   Marlowood::Tessel::Tessel::Instance()          // null until the "Tessel" object exists
//   Marlowood::Tessel::Tessel::CanShowAd()
//   Instance()->ResetAdTimer(), ->CrossPromoAdDisplayed(type, name), ->CrossPromoAdClicked(...)
#include <functional>
#include <string>
#include <vector>

#include "kit/core/SharedEnums.h"
#include "monetisation/CrossPromoService.h"
#include "platform/engine/core/CallbackList.h"
#include "platform/engine/core/Component.h"
#include "platform/engine/core/Object.h"

namespace engine {
template <class T> class FieldList;
}

namespace Marlowood::Tessel {

class CW_PrivacyConsent;
class CW_GameAnalytics;

class Tessel : public engine::Component {
public:
    // The single instance; null before creation and after its object is gone.
    static Tessel* Instance();
    // Raised each time a banner has loaded.
    static engine::CallbackList<>& OnBannerAdLoaded();
    // Raised each time the player has earned a rewarded video's reward.
    static engine::CallbackList<>& OnRewardedVideoCompleted();
    // Raised each time a rewarded video has closed, after its reward if one was earned.
    static engine::CallbackList<>& OnRewardedVideoClosed();
    // A full-screen ad (interstitial, rewarded video, cross-promotion interstitial) is up.
    static bool IsAdShowing();
    // One overlay at a time: runs `action` now, or once the full-screen ad on screen closed.
    static void WhenNoAdShowing(std::function<void()> action);
    // Forgets the instance and empties both lists (a fresh start of the app).
    static void ResetStatics();

    bool IsInitialized = false;  // the mediation SDK has been started with a key
    bool ConsentGiven = false;   // consent value handed to the SDK

    static void Fields(engine::FieldList<Tessel>& f);

    void OnCreated() override;
    void OnDestroy() override;
    void OnAppPaused(bool paused) override;

    // Start-up. Initialize adds the consent component once; the consent component calls
    // StartMediation when its dialog closes or is not needed.
    void Initialize();
    void StartMediation();
    void InitializeMediation();
    // Reads the ad-id reply into the mediation settings, logging as the fetch does; false
    // (settings untouched) for an error text, "No Data", fewer than two lines or bad lists.
    static bool ApplyMediationReply(const std::string& reply);

    // Pacing gate.
    static bool CanShowAd();
    void ResetAdTimer();

    // Banner.
    void RequestBanner();
    bool IsBannerAvailable();
    void ShowBanner();
    void HideBanner();

    // Interstitial.
    void RequestInterstitial();
    bool IsInterstitialAvailable();
    bool ShowInterstitial();

    // Rewarded video.
    bool IsRewardedVideoAvailable();
    void ShowRewardedVideo();

    // Consent dialog.
    void ShowConsentDialogue();
    void HideConsentDialogue();
    void SetGDPRConsent();

    // Cross-promotion pass-through.
    bool IsCrossPromoInitialized() const;
    void ShowCrosspromoIcon();
    void HideCrosspromoIcon();
    void ShowCrosspromoBanner();
    void HideCrosspromoBanner();
    bool ShowCrosspromoInterstitial();
    bool ShowCrosspromoInterstitialVideo();
    void ShowCrosspromoVideo();
    void ShowCrosspromoVideoWithPosition(float PosX, float PosY);
    void HideCrosspromoVideo();
    bool ShowCrosspromoNativeAd();
    bool ShowCrosspromoNativeAdWithPosition(float PosX, float PosY);
    bool ShowCrosspromoNativeVideoAd();
    bool ShowCrosspromoNativeVideoAdWithPosition(float PosX, float PosY);
    void HideCrosspromoNativeAd();
    void HideCrosspromoNativeVideoAd();
    void DestroyCrossPromo(Marlowood::Shared::AdTypes adtype);

    // Analytics pass-through; level numbers travel on as decimal text.
    void SceneLoadEvent(const std::string& LevelName);
    void SceneLoadEvent(const std::string& LevelName, int LevelIndex);
    void LevelStartEvent(int LevelIndex);
    void LevelWinEvent(int LevelIndex);
    void LevelFailedEvent(int LevelIndex);
    void CrossPromoAdDisplayed(Marlowood::Shared::AdTypes adType, const std::string& ApplicationName);
    void CrossPromoAdClicked(Marlowood::Shared::AdTypes adType, const std::string& ApplicationName);

    // The components added at start (null until then).
    CW_PrivacyConsent* Privacy() const;
    CW_GameAnalytics* GameAnalytics() const;
    CrossPromoService* CrossPromo() const;

    engine::Ref<engine::Component> _MarloAds;  // the cross-promotion service's component

    // Read-only views for the ads manager and tests.
    bool bannerLoaded() const { return isBannerLoaded; }
    bool interstitialLoaded() const { return isInterstitialLoaded; }
    float adTimerSeconds() const { return adTimer; }

private:
    engine::Routine PacingWait();
    engine::Routine FetchMediationData();
    void StartCrossPromoAndAnalytics();
    void SubscribeToSdk();

    bool isBannerLoaded = false;
    bool isInterstitialLoaded = false;
    bool isRewardedVideoAvailable = false;
    std::string MED_KEY;
    float adTimer = 0.0f;
    bool canShowAd = false;
    engine::Ref<CW_PrivacyConsent> _Privacy;
    engine::Ref<CW_GameAnalytics> _GameAnalytics;

    void RunQueuedAfterAds();
    engine::Routine RunQueuedWhenClear();

    bool interstitialShowing = false;  // from a show until its close (or failed show)
    bool rewardedShowing = false;
    std::vector<std::function<void()>> afterAds;  // waiting for the ad on screen to close
    bool waitingToRunAfterAds = false;
    bool fetching = false;         // an ad-id fetch is under way
    bool subscribedToSdk = false;  // the SDK's callbacks reach this instance
};

}  // namespace Marlowood::Tessel
