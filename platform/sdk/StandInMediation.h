#pragma once
// Our mediation SDK for desktop and tests. Loads take `loadSeconds` of real time, advanced by
// Tick() once a frame; every callback waits for a later Tick. A shown interstitial or rewarded
// video is a full-screen overlay that stays until CloseOverlay() (its close button); the
// banner is a strip at its edge. The front end draws both from the state below.
//
// A rewarded video plays for `rewardedVideoSeconds`, then stops, grants its reward at once
// (as a network's does at the end of its video) and waits to be closed; closed before its
// end it earns nothing.
#include <functional>
#include <optional>
#include <vector>

#include "platform/sdk/Journal.h"
#include "platform/sdk/Mediation.h"

namespace sdk {

class StandInMediation final : public Mediation {
public:
    struct Options {
        double loadSeconds = 0.5;
        double rewardedVideoSeconds = 1.0;  // the video's length
    };
    explicit StandInMediation(Journal& journal) : StandInMediation(journal, Options{}) {}
    StandInMediation(Journal& journal, Options options);

    void SetConsent(bool consent) override;
    void ValidateIntegration() override;
    void Init(const std::string& appKey) override;
    void OnAppPaused(bool paused) override;
    void LoadBanner(BannerSize size, BannerPosition position) override;
    void DisplayBanner() override;
    void HideBanner() override;
    void DestroyBanner() override;
    void LoadInterstitial() override;
    bool IsInterstitialReady() const override { return interstitialReady_; }
    void ShowInterstitial() override;
    bool IsRewardedVideoAvailable() const override { return rewardedAvailable_; }
    void ShowRewardedVideo() override;

    // Once a frame, with the frame's real (unscaled) seconds.
    void Tick(double realSeconds);

    bool initialized() const { return initialized_; }
    bool consent() const { return consent_; }

    struct BannerState {
        bool loaded = false;
        bool visible = false;
        BannerSize size = BannerSize::Smart;
        int position = static_cast<int>(BannerPosition::Bottom);  // as handed over
    };
    const BannerState& banner() const { return banner_; }
    // Banner size in points for a screen `screenWidthPoints` wide (the adaptive one spans it).
    static std::pair<int, int> BannerSizeInPoints(BannerSize size, int screenWidthPoints);

    enum class OverlayKind { Interstitial, RewardedVideo };
    bool IsOverlayShown() const { return overlay_.has_value(); }
    std::optional<OverlayKind> overlay() const { return overlay_; }
    double overlaySeconds() const { return overlaySeconds_; }  // how long it has played (a video stops at its end)
    double rewardedVideoSeconds() const { return options_.rewardedVideoSeconds; }
    // For the videos shown from now on; a length of 0 or less keeps the one set.
    void SetRewardedVideoSeconds(double seconds) {
        if (seconds > 0) options_.rewardedVideoSeconds = seconds;
    }
    bool rewardEarned() const { return rewardEarned_; }  // the shown video has played out
    // The overlay's close button. A rewarded video closed before it played out earns nothing.
    void CloseOverlay();

    // Makes later loads fail (or succeed again), for tests.
    void SetFailLoads(bool fail) { failLoads_ = fail; }

private:
    enum class LoadKind { Banner, Interstitial, RewardedVideo };
    struct Pending {
        double dueAt;
        std::function<void()> action;
        std::optional<LoadKind> load;  // set for loads, so a new load can replace an old one
    };
    void After(double seconds, std::function<void()> action, std::optional<LoadKind> load = std::nullopt);
    void Later(std::function<void()> action) { After(0, std::move(action)); }
    void CancelLoad(LoadKind kind);
    // Before the SDK is initialised, or while loads are set to fail, schedules the load's
    // failure (`failedEvent` in the journal, then `failed`) and returns true.
    bool FailLoadIfUnable(LoadKind kind, const char* failedEvent, engine::CallbackList<const std::string&>& failed);
    void StartRewardedLoad();
    void ReportImpression(const char* adUnit);

    Journal& journal_;
    Options options_;
    double now_ = 0;
    std::vector<Pending> pending_;
    bool initialized_ = false;
    bool consent_ = false;
    bool failLoads_ = false;
    BannerState banner_;
    bool interstitialReady_ = false;
    bool rewardedAvailable_ = false;
    std::optional<OverlayKind> overlay_;
    double overlaySeconds_ = 0;
    bool rewardEarned_ = false;
};

}  // namespace sdk
