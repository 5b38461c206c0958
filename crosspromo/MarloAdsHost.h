#pragma once
// What the cross-promotion service needs of the mediation controller: its pacing gate, the
// display and click reports, and the seven enable flags of the mediation settings. The
// default host forwards to Tessel::Instance() and CWSettings; tests install their own.
#include <string>

#include "kit/core/SharedEnums.h"

namespace Marlowood::MarloAds {

class MarloAdsHost {
public:
    virtual ~MarloAdsHost() = default;
    // Tessel.CanShowAd(): interstitials may be shown.
    virtual bool CanShowAd() = 0;
    // Tessel.ResetAdTimer(): the pacing gate closes and its wait restarts.
    virtual void ResetAdTimer() = 0;
    virtual void CrossPromoAdDisplayed(Marlowood::Shared::AdTypes adType, const std::string& appName) = 0;
    virtual void CrossPromoAdClicked(Marlowood::Shared::AdTypes adType, const std::string& appName) = 0;
    // The format's enable flag in the mediation settings (EnableIconAd ... EnableNativeVideoAd);
    // false for kinds that are not cross-promotion formats.
    virtual bool IsFormatEnabled(Marlowood::Shared::AdTypes adType) = 0;

    // The host in force: the one installed, else the mediation controller's.
    static MarloAdsHost& Current();
    // Installs `host` (null: back to the mediation controller); the caller keeps it alive.
    static void Install(MarloAdsHost* host);
};

}  // namespace Marlowood::MarloAds
