/*
 * Makes the service and its views known to the engine by name and gives the engine a reset for the
 * service's class-wide state. The static flag is set before anything else runs, so a later call
 * returns at once.
 */
#include "crosspromo/CrossPromoTypes.h"

#include "crosspromo/MarloAds.h"
#include "crosspromo/MarloAdsBanner.h"
#include "crosspromo/MarloAdsHost.h"
#include "crosspromo/MarloAdsIcon.h"
#include "crosspromo/MarloAdsInterstitial.h"
#include "crosspromo/MarloAdsInterstitialVideo.h"
#include "crosspromo/MarloAdsNative.h"
#include "crosspromo/MarloAdsNativeVideo.h"
#include "crosspromo/MarloAdsVideo.h"
#include "monetisation/MonetisationTypes.h"
#include "platform/engine/core/ComponentType.h"
#include "platform/engine/core/StaticReset.h"
#include "platform/engine/core/WallClock.h"

void RegisterCrossPromoTypes() {
    static bool registered = false;
    if (registered) return;
    registered = true;
    RegisterMonetisationTypes();

    using namespace Marlowood::MarloAds;
    // The name comes from the monetisation layer's constant, not a literal, so the two sides
    // cannot drift apart.
    engine::RegisterComponent<MarloAds>(Marlowood::Tessel::kCrossPromoComponentName);
    engine::RegisterComponent<MarloAdsIcon>("MarloAdsIcon");
    engine::RegisterComponent<MarloAdsBanner>("MarloAdsBanner");
    engine::RegisterComponent<MarloAdsInterstitial>("MarloAdsInterstitial");
    engine::RegisterComponent<MarloAdsInterstitialVideo>("MarloAdsInterstitialVideo");
    engine::RegisterComponent<MarloAdsVideo>("MarloAdsVideo");
    engine::RegisterComponent<MarloAdsNative>("MarloAdsNative");
    engine::RegisterComponent<MarloAdsNativeVideo>("MarloAdsNativeVideo");

    // These lists are statics that outlive a service object, so listeners of an earlier run would
    // stay in them; the clock drops a test's replacement as well.
    engine::StaticReset::Add([] {
        MarloAds::OnAdsInitialized().Clear();
        MarloAds::OnAdsInitializeFailed().Clear();
        MarloAds::OnVideoAdReady().Clear();
        MarloAds::OnAdDisplayed().Clear();
        MarloAds::Now() = [] { return engine::WallClock::Now(); };
    });
}
