#pragma once
// What the mediation controller needs of the cross-promotion service. The service lives in a
// layer above this one, so the controller reaches it through this interface: the service's
// component (registered under the type name "MarloAds") also derives from CrossPromoService,
// and the controller adds it by that name and talks to it through these calls only.
#include <string>

#include "kit/core/SharedEnums.h"

namespace Marlowood::Tessel {

class CrossPromoService {
public:
    virtual ~CrossPromoService() = default;

    // Starts the service; does nothing once it is initialised.
    virtual void Initialize() = 0;
    // The creative list has been received and processed (`isInitialized`).
    virtual bool IsInitialized() const = 0;

    // Ready flags (`isInterstitialAdReady`, ...): the current entry's creatives are cached.
    virtual bool IsInterstitialAdReady() const = 0;
    virtual bool IsInterstitialVideoAdReady() const = 0;
    virtual bool IsNativeAdReady() const = 0;
    virtual bool IsNativeVideoAdReady() const = 0;

    virtual void ShowIconAd() = 0;
    virtual void ShowBannerAd() = 0;
    virtual bool ShowInterstitialAd() = 0;
    virtual bool ShowInterstitialVideoAd() = 0;
    virtual void ShowVideoAd() = 0;
    virtual void ShowVideoWithPosition(float PosX, float PosY) = 0;
    virtual bool ShowNativeAd() = 0;
    virtual bool ShowNativeAdWithPosition(float PosX, float PosY) = 0;
    virtual bool ShowNativeVideoAd() = 0;
    // A full-screen view (interstitial or interstitial video) is on screen.
    virtual bool IsFullScreenAdShowing() const { return false; }
    // Removes every live view of the kind and frees its textures.
    virtual void DestroyAd(Marlowood::Shared::AdTypes adType) = 0;
};

// The registered component type name the controller adds.
inline constexpr const char* kCrossPromoComponentName = "MarloAds";

}  // namespace Marlowood::Tessel
