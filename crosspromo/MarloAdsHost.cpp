/*
 * Routes the questions and reports of the cross-promotion code to the host in force. Current()
 * returns the installed host or, when none is set, a built-in one that forwards to the mediation
 * controller and reads its settings. The installed pointer is one static shared by the whole
 * program, so a change through Install reaches callers the next time they ask Current().
 */
#include "crosspromo/MarloAdsHost.h"

#include "monetisation/CWSettings.h"
#include "monetisation/Tessel.h"

namespace Marlowood::MarloAds {

using Marlowood::Shared::AdTypes;

namespace {

// The mediation controller's single instance and the mediation settings.
class TesselHost final : public MarloAdsHost {
public:
    // Without a controller instance the answer is no, so nothing is shown before one exists.
    bool CanShowAd() override { return Tessel::Tessel::Instance() && Tessel::Tessel::CanShowAd(); }
    void ResetAdTimer() override {
        // A report or reset that comes while there is no instance is dropped, not kept for later.
        if (auto* tessel = Tessel::Tessel::Instance()) tessel->ResetAdTimer();
    }
    void CrossPromoAdDisplayed(AdTypes adType, const std::string& appName) override {
        if (auto* tessel = Tessel::Tessel::Instance()) tessel->CrossPromoAdDisplayed(adType, appName);
    }
    void CrossPromoAdClicked(AdTypes adType, const std::string& appName) override {
        if (auto* tessel = Tessel::Tessel::Instance()) tessel->CrossPromoAdClicked(adType, appName);
    }
    bool IsFormatEnabled(AdTypes adType) override {
        using Tessel::CWSettings;
        switch (adType) {
            case AdTypes::ICON:
                return CWSettings::EnableIconAd();
            case AdTypes::BANNER:
                return CWSettings::EnableBannerAd();
            case AdTypes::INTERSTITIAL:
                return CWSettings::EnableInterstitialAd();
            case AdTypes::INTERSTITIALVIDEO:
                return CWSettings::EnableIntersitialVideoAd();
            case AdTypes::VIDEO:
                return CWSettings::EnableVideoAd();
            case AdTypes::NATIVE:
                return CWSettings::EnableNativeAd();
            case AdTypes::NATIVEVIDEO:
                return CWSettings::EnableNativeVideoAd();
            default:
                return false;
        }
    }
};

MarloAdsHost*& Installed() {
    static MarloAdsHost* host = nullptr;
    return host;
}

}  // namespace

MarloAdsHost& MarloAdsHost::Current() {
    // Built on the first call and kept for the rest of the program, even while another host is
    // installed.
    static TesselHost tessel;
    MarloAdsHost* host = Installed();
    return host ? *host : tessel;
}

void MarloAdsHost::Install(MarloAdsHost* host) { Installed() = host; }

}  // namespace Marlowood::MarloAds
