/*
 * Plays the part of an ad SDK on a clock of its own that moves only in Tick. Requests are
 * journalled, change the state at once where they can, and leave their answers in pending_ as
 * timed actions; Tick runs those that are due, and they journal the event before raising the
 * callback. Loads carry a kind, so a newer request can replace an older one. At most one overlay,
 * interstitial or rewarded video, is open at a time, and its running time decides when the reward
 * is granted.
 */
#include "platform/sdk/StandInMediation.h"

#include <algorithm>

namespace sdk {
namespace {
constexpr const char* kMediationSdk = "mediation";
constexpr const char* kNotInitialised = "The SDK is not initialised";
constexpr const char* kNoFill = "No fill (stand-in set to fail loads)";
}  // namespace

const char* ToString(BannerSize size) {
    switch (size) {
        case BannerSize::Banner:
            return "BANNER";
        case BannerSize::Large:
            return "LARGE";
        case BannerSize::Rectangle:
            return "RECTANGLE";
        case BannerSize::Smart:
            return "SMART";
    }
    return "?";
}

StandInMediation::StandInMediation(Journal& journal, Options options) : journal_(journal), options_(options) {}

// Even with 0 seconds the action waits for a Tick, so a caller never gets its callback from inside
// its own call. `load` marks the action as one that CancelLoad can remove.
void StandInMediation::After(double seconds, std::function<void()> action, std::optional<LoadKind> load) {
    pending_.push_back({now_ + seconds, std::move(action), load});
}

// Actions without a kind never match, so callbacks other than load results stay queued.
void StandInMediation::CancelLoad(LoadKind kind) {
    std::erase_if(pending_, [kind](const Pending& p) { return p.load == kind; });
}

// Moves the clock, runs what is due, then checks for the end of a rewarded video. A zero or
// negative step leaves both times as they are, but due actions still run.
void StandInMediation::Tick(double realSeconds) {
    if (realSeconds > 0) now_ += realSeconds;
    if (overlay_) overlaySeconds_ += std::max(0.0, realSeconds);
    // Only what was due before this frame's callbacks ran; what they start waits a frame.
    std::vector<Pending> due;
    // Due actions leave pending_ before any of them runs, since an action may add to or erase from
    // it and so invalidate the iterator. They keep the order in which they were queued, whatever
    // their due times.
    for (auto it = pending_.begin(); it != pending_.end();) {
        // The small tolerance absorbs rounding: ten steps of 0.1 add up to slightly less than 1
        // and would otherwise miss an action due at 1 by a frame.
        if (it->dueAt <= now_ + 1e-9) {
            due.push_back(std::move(*it));
            it = pending_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& p : due) p.action();
    // Looks at the overlay after the actions ran, so a video closed by one of them earns nothing
    // here.
    if (overlay_ != OverlayKind::RewardedVideo || overlaySeconds_ + 1e-9 < options_.rewardedVideoSeconds) return;
    // Played out: the video stops on its last picture and grants its reward, once.
    overlaySeconds_ = options_.rewardedVideoSeconds;
    if (rewardEarned_) return;
    // Set before the listeners run. One that calls CloseOverlay clears the flag, and setting it
    // afterwards would leave it true with no video open.
    rewardEarned_ = true;
    journal_.Event(kMediationSdk, "RewardedVideoRewarded");
    RewardedVideoRewarded.Raise();
}

void StandInMediation::SetConsent(bool consent) {
    consent_ = consent;
    journal_.Call(kMediationSdk, "SetConsent", {{"consent", consent}});
}

void StandInMediation::ValidateIntegration() { journal_.Call(kMediationSdk, "ValidateIntegration"); }

void StandInMediation::Init(const std::string& appKey) {
    journal_.Call(kMediationSdk, "Init", {{"appKey", Journal::Redact(appKey)}});
    // An empty key or a repeated Init is journalled but changes nothing.
    if (appKey.empty() || initialized_) return;
    initialized_ = true;
    StartRewardedLoad();
}

void StandInMediation::OnAppPaused(bool paused) { journal_.Call(kMediationSdk, "OnAppPaused", {{"paused", paused}}); }

// Returns true when it has queued the failure itself, and the caller must then stop. The reason is
// fixed at the time of the request; a missing Init goes before no fill and is answered without the
// load time. `failed` is held by reference until then, so it has to be a list that lives as long
// as this object.
bool StandInMediation::FailLoadIfUnable(LoadKind kind, const char* failedEvent,
                                        engine::CallbackList<const std::string&>& failed) {
    if (initialized_ && !failLoads_) return false;
    std::string error = initialized_ ? kNoFill : kNotInitialised;
    After(
        initialized_ ? options_.loadSeconds : 0,
        [this, error, failedEvent, &failed] {
            journal_.Event(kMediationSdk, failedEvent, {{"error", error}});
            failed.Raise(error);
        },
        kind);
    return true;
}

void StandInMediation::LoadBanner(BannerSize size, BannerPosition position) {
    journal_.Call(kMediationSdk, "LoadBanner", {{"size", ToString(size)}, {"position", static_cast<int>(position)}});
    // Of several loads in a row only the last one answers; the earlier results, failures included,
    // are dropped.
    CancelLoad(LoadKind::Banner);
    if (FailLoadIfUnable(LoadKind::Banner, "BannerLoadFailed", BannerLoadFailed)) return;
    After(
        options_.loadSeconds,
        [this, size, position] {
            // Like the real SDK, a loaded banner is on screen until hidden.
            banner_ = {true, true, size, static_cast<int>(position)};
            journal_.Event(kMediationSdk, "BannerLoaded");
            BannerLoaded.Raise();
            // A BannerLoaded listener may have hidden the banner to keep it for later, and then
            // there is no impression.
            if (banner_.visible) ReportImpression("banner");
        },
        LoadKind::Banner);
}

void StandInMediation::DisplayBanner() {
    journal_.Call(kMediationSdk, "DisplayBanner");
    // Has an effect only on a loaded, hidden banner, so repeated calls do not count more
    // impressions, and a call made before the load ends is not remembered.
    if (banner_.loaded && !banner_.visible) {
        banner_.visible = true;
        Later([this] { ReportImpression("banner"); });
    }
}

void StandInMediation::HideBanner() {
    journal_.Call(kMediationSdk, "HideBanner");
    banner_.visible = false;
}

void StandInMediation::DestroyBanner() {
    journal_.Call(kMediationSdk, "DestroyBanner");
    // Otherwise a load still under way would bring the banner back.
    CancelLoad(LoadKind::Banner);
    banner_.loaded = false;
    banner_.visible = false;
}

// An interstitial that is already loaded stays ready during the new load, and also if that load
// fails.
void StandInMediation::LoadInterstitial() {
    journal_.Call(kMediationSdk, "LoadInterstitial");
    CancelLoad(LoadKind::Interstitial);
    if (FailLoadIfUnable(LoadKind::Interstitial, "InterstitialLoadFailed", InterstitialLoadFailed)) return;
    After(
        options_.loadSeconds,
        [this] {
            interstitialReady_ = true;
            journal_.Event(kMediationSdk, "InterstitialReady");
            InterstitialReady.Raise();
        },
        LoadKind::Interstitial);
}

void StandInMediation::ShowInterstitial() {
    journal_.Call(kMediationSdk, "ShowInterstitial");
    if (!interstitialReady_ || overlay_) {
        std::string error = overlay_ ? "Another ad is showing" : "No interstitial loaded";
        Later([this, error] {
            journal_.Event(kMediationSdk, "InterstitialShowFailed", {{"error", error}});
            InterstitialShowFailed.Raise(error);
        });
        return;
    }
    interstitialReady_ = false;  // one load, one show
    // The overlay is taken at once, although InterstitialOpened comes later, so a second show in
    // between is refused.
    overlay_ = OverlayKind::Interstitial;
    overlaySeconds_ = 0;
    Later([this] {
        journal_.Event(kMediationSdk, "InterstitialOpened");
        InterstitialOpened.Raise();
        ReportImpression("interstitial");
    });
}

void StandInMediation::StartRewardedLoad() {
    CancelLoad(LoadKind::RewardedVideo);
    After(
        options_.loadSeconds,
        [this] {
            // Like the real SDK it keeps trying while loads fail.
            if (failLoads_) {
                // Tries again after another loadSeconds without raising an event. Failure is
                // looked at when the load ends, so loads allowed again in the meantime succeed at
                // the next try.
                StartRewardedLoad();
                return;
            }
            if (rewardedAvailable_) return;
            rewardedAvailable_ = true;
            journal_.Event(kMediationSdk, "RewardedVideoAvailabilityChanged", {{"available", true}});
            RewardedVideoAvailabilityChanged.Raise(true);
        },
        LoadKind::RewardedVideo);
}

void StandInMediation::ShowRewardedVideo() {
    journal_.Call(kMediationSdk, "ShowRewardedVideo");
    // Unlike an interstitial, a refused video raises no failure event.
    if (!rewardedAvailable_ || overlay_) return;
    rewardedAvailable_ = false;
    overlay_ = OverlayKind::RewardedVideo;
    overlaySeconds_ = 0;
    rewardEarned_ = false;
    Later([this] {
        journal_.Event(kMediationSdk, "RewardedVideoAvailabilityChanged", {{"available", false}});
        RewardedVideoAvailabilityChanged.Raise(false);
        journal_.Event(kMediationSdk, "RewardedVideoOpened");
        RewardedVideoOpened.Raise();
        ReportImpression("rewarded_video");
    });
}

// Closing a video early forfeits the reward, because Tick grants it only while the overlay is
// open. A rewarded video starts its next load here; an interstitial has to be asked for again.
void StandInMediation::CloseOverlay() {
    if (!overlay_) return;
    const OverlayKind kind = *overlay_;
    journal_.Call(
        kMediationSdk, "CloseOverlay",
        {{"overlay", kind == OverlayKind::Interstitial ? "interstitial" : "rewarded_video"}, {"seconds", overlaySeconds_}});
    overlay_.reset();
    if (kind == OverlayKind::Interstitial) {
        Later([this] {
            journal_.Event(kMediationSdk, "InterstitialClosed");
            InterstitialClosed.Raise();
        });
        return;
    }
    // The reward, if earned, came when the video ended.
    rewardEarned_ = false;
    Later([this] {
        journal_.Event(kMediationSdk, "RewardedVideoClosed");
        RewardedVideoClosed.Raise();
    });
    StartRewardedLoad();
}

// `data` lives only for this call, so a listener that needs it later must copy it.
void StandInMediation::ReportImpression(const char* adUnit) {
    ImpressionData data{adUnit, "stand-in", "DefaultPlacement", 0.001};
    journal_.Event(kMediationSdk, "ImpressionDataReady", {{"adUnit", adUnit}, {"revenue", data.revenue}});
    ImpressionDataReady.Raise(data);
}

std::pair<int, int> StandInMediation::BannerSizeInPoints(BannerSize size, int screenWidthPoints) {
    switch (size) {
        case BannerSize::Banner:
            return {320, 50};
        case BannerSize::Large:
            return {320, 90};
        case BannerSize::Rectangle:
            return {300, 250};
        case BannerSize::Smart:
            // The adaptive banner takes the full width and grows taller from 728 points on: 727
            // gives a height of 50, 728 gives 90.
            return {screenWidthPoints, screenWidthPoints >= 728 ? 90 : 50};
    }
    // A size outside the enum counts as the standard banner.
    return {320, 50};
}

}  // namespace sdk
