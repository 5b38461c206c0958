#pragma once
// The ad-mediation SDK: banner, interstitial and rewarded video behind one application key.
// Callbacks arrive on the main thread, in a frame after the call that caused them.
#include <string>

#include "platform/engine/core/CallbackList.h"

namespace sdk {

enum class BannerSize { Banner, Large, Rectangle, Smart };  // standard, large, medium rectangle, adaptive
// The edge the banner sits at; values outside these two come from settings as they are.
enum class BannerPosition { Top = 1, Bottom = 2 };
const char* ToString(BannerSize size);

// Revenue report of one shown ad.
struct ImpressionData {
    std::string adUnit;  // "banner", "interstitial", "rewarded_video"
    std::string adNetwork;
    std::string placement;
    double revenue = 0;  // in US dollars
};

class Mediation {
public:
    virtual ~Mediation() = default;
    // The implementation the running game uses (the stand-in unless one was installed).
    static Mediation& Instance();
    // Puts another implementation in place (a device build's, or a test's); nullptr restores
    // the default. The caller keeps ownership.
    static void Install(Mediation* implementation);

    virtual void SetConsent(bool consent) = 0;
    virtual void ValidateIntegration() = 0;
    virtual void Init(const std::string& appKey) = 0;
    virtual void OnAppPaused(bool paused) = 0;

    // A loaded banner shows at once; hide it to keep it for later.
    virtual void LoadBanner(BannerSize size, BannerPosition position) = 0;
    virtual void DisplayBanner() = 0;
    virtual void HideBanner() = 0;
    virtual void DestroyBanner() = 0;

    virtual void LoadInterstitial() = 0;
    virtual bool IsInterstitialReady() const = 0;
    virtual void ShowInterstitial() = 0;

    // Rewarded videos load by themselves after Init and after each show.
    virtual bool IsRewardedVideoAvailable() const = 0;
    virtual void ShowRewardedVideo() = 0;

    engine::CallbackList<> BannerLoaded;
    engine::CallbackList<const std::string&> BannerLoadFailed;  // the error text
    engine::CallbackList<> InterstitialReady;
    engine::CallbackList<const std::string&> InterstitialLoadFailed;
    engine::CallbackList<> InterstitialOpened;
    engine::CallbackList<const std::string&> InterstitialShowFailed;
    engine::CallbackList<> InterstitialClosed;
    engine::CallbackList<bool> RewardedVideoAvailabilityChanged;
    engine::CallbackList<> RewardedVideoOpened;
    engine::CallbackList<> RewardedVideoRewarded;
    engine::CallbackList<> RewardedVideoClosed;
    engine::CallbackList<const ImpressionData&> ImpressionDataReady;
};

}  // namespace sdk
