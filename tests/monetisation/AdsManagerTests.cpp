// The ads manager's switches, guards, placement rules and the conditional alternation.
#include "monetisation/AdsManager.h"

#include "kit/core/Zelk_SaveSystem.h"
#include "monetisation/CW_PrivacyConsent.h"
#include "tests/monetisation/MonetisationFixture.h"

namespace {

using Marlowood::Shared::PlacementNames;
using Marlowood::Shared::PlacementTypes;
using Marlowood::Tessel::AdsManager;
using Marlowood::Tessel::Tessel;
using Marlowood::Zelkora::AdPlacements;
using Marlowood::Zelkora::SaveData;
using Marlowood::Zelkora::ZelkSettings;

class AdsManagerTest : public montest::MonetisationTest {
protected:
    // Started, with the pacing gate open and an interstitial loaded.
    Tessel* ReadyTessel() {
        // Right after start-up the pacing gate is still closed, as the refused-twice test asserts;
        // the 1860 steps are there to carry the app past it.
        Tessel* tessel = StartedTessel();
        Step(31 * 60);
        EXPECT_TRUE(Tessel::CanShowAd());
        // Both loads are waited for together. RunUntil gives up after its default 5 seconds, so a
        // load that never comes shows up as a failed expectation here, not as a hang.
        EXPECT_TRUE(RunUntil([&] { return tessel->interstitialLoaded() && tessel->bannerLoaded(); }));
        return tessel;
    }
};

TEST_F(AdsManagerTest, AdvertisingOffForTheProjectShowsNothingButTheBannerStillShows) {
    Tessel* tessel = ReadyTessel();
    // With a house ad ready, the empty calls list checked below can only come from the project
    // switch, not from a lack of anything to show.
    CrossPromoOf(tessel)->interstitialReady = true;
    ZelkSettings::Instance().EnableAdvertisements = false;
    const int shownBefore = montest::SdkCount("ShowInterstitial");
    for (PlacementTypes type : {PlacementTypes::Network, PlacementTypes::CrossPromo, PlacementTypes::Both}) {
        // Without clearing on each pass, the line logged for Network would also satisfy the checks
        // for CrossPromo and Both.
        ClearLog();
        AdsManager::ShowAds(AdPlacements(true, PlacementNames::LevelComplete, type));
        EXPECT_TRUE(Logged("Ads are turned off for this Project !")) << engine::EnumToString(type);
    }
    EXPECT_EQ(montest::SdkCount("ShowInterstitial"), shownBefore);
    EXPECT_TRUE(CrossPromoOf(tessel)->calls.empty());
    // The Both request is turned away before the alternation takes its turn, so the counter of the
    // fresh save record stays at 0.
    EXPECT_EQ(SaveData::Instance->MarloAdsConditionalCounter, 0);

    // Banners do not look at EnableAdvertisements. The total is exactly 1, so it also shows that
    // start-up displayed no banner by itself.
    AdsManager::ShowBanner(PlacementNames::MainMenu);
    EXPECT_EQ(montest::SdkCount("DisplayBanner"), 1);
}

TEST_F(AdsManagerTest, PlacementSwitchedOffShowsNothing) {
    Tessel* tessel = ReadyTessel();
    const int shownBefore = montest::SdkCount("ShowInterstitial");
    ClearLog();
    // The project switch is still on from ConfigureApp; the false here is the placement's own
    // switch, which has its own log line.
    AdsManager::ShowAds(AdPlacements(false, PlacementNames::PauseScreen, PlacementTypes::Network));
    EXPECT_TRUE(Logged("Ads are turned off for this Placement !"));
    EXPECT_FALSE(Logged("Show Advertisement Called"));
    EXPECT_EQ(montest::SdkCount("ShowInterstitial"), shownBefore);
    EXPECT_TRUE(CrossPromoOf(tessel)->calls.empty());
}

TEST_F(AdsManagerTest, NetworkPlacementShowsTheMediationInterstitial) {
    ReadyTessel();
    ClearLog();
    AdsManager::ShowAds(AdPlacements(true, PlacementNames::LevelFailed, PlacementTypes::Network));
    EXPECT_TRUE(Logged("Show Advertisement Called ----------> Placement Name : LevelFailed"));
    EXPECT_EQ(montest::SdkCount("ShowInterstitial"), 1);
}

TEST_F(AdsManagerTest, CrossPromoPlacementWhileTheGateIsClosedIsRefusedTwiceAndKeepsTheBanner) {
    // StartedTessel is used instead of ReadyTessel to keep the gate closed. The network ad is
    // loaded and the house ad is ready, which leaves the gate as the one reason for a refusal.
    Tessel* tessel = StartedTessel();
    ASSERT_TRUE(RunUntil([&] { return tessel->interstitialLoaded(); }));
    CrossPromoOf(tessel)->interstitialReady = true;
    ASSERT_FALSE(Tessel::CanShowAd());
    const int destroyedBefore = montest::SdkCount("DestroyBanner");
    ClearLog();
    AdsManager::ShowAds(AdPlacements(true, PlacementNames::PauseScreen, PlacementTypes::CrossPromo));
    // The two lines trace the path: the house ad is refused, the request falls back to the
    // network, and the same gate refuses that too. Neither text contains the other, so one line
    // cannot satisfy both checks.
    EXPECT_TRUE(Logged("Cannot show crosspromo interstitial before 30 seconds !"));
    EXPECT_TRUE(Logged("Cannot show interstitial before 30 seconds !"));
    EXPECT_EQ(montest::SdkCount("ShowInterstitial"), 0);
    EXPECT_EQ(montest::SdkCount("DestroyBanner"), destroyedBefore);
    EXPECT_TRUE(CrossPromoOf(tessel)->calls.empty());
}

TEST_F(AdsManagerTest, CrossPromoPlacementShowsTheHouseAdAndHidesTheBanner) {
    Tessel* tessel = ReadyTessel();
    CrossPromoOf(tessel)->interstitialReady = true;
    const int destroyedBefore = montest::SdkCount("DestroyBanner");
    ClearLog();
    AdsManager::ShowAds(AdPlacements(true, PlacementNames::PlayerSelection, PlacementTypes::CrossPromo));
    EXPECT_EQ(CrossPromoOf(tessel)->calls, std::vector<std::string>{"ShowInterstitialAd"});
    // The banner count is compared with the value taken just before the request, so earlier
    // removals do not matter; the house ad adds exactly one.
    EXPECT_EQ(montest::SdkCount("DestroyBanner"), destroyedBefore + 1);
    EXPECT_TRUE(Logged("Show CrossPromo Called ----------> Placement Name : PlayerSelection"));
    EXPECT_EQ(montest::SdkCount("ShowInterstitial"), 0);
}

TEST_F(AdsManagerTest, CrossPromoShowThatBuildsNothingFallsBackToTheNetworkAndKeepsTheBanner) {
    Tessel* tessel = ReadyTessel();
    auto* fake = CrossPromoOf(tessel);
    fake->interstitialReady = true;
    fake->showsBuild = false;  // ready, but a needed creative has gone from the cache
    const int destroyedBefore = montest::SdkCount("DestroyBanner");
    ClearLog();
    AdsManager::ShowAds(AdPlacements(true, PlacementNames::PauseScreen, PlacementTypes::CrossPromo));
    // The fake records the call before it answers false, so this proves the show was tried. The
    // banner is removed only after a show reports success, which is why its count stays unchanged
    // on the fallback.
    EXPECT_EQ(fake->calls, std::vector<std::string>{"ShowInterstitialAd"});
    EXPECT_EQ(montest::SdkCount("ShowInterstitial"), 1);
    EXPECT_EQ(montest::SdkCount("DestroyBanner"), destroyedBefore);
    EXPECT_FALSE(Logged("Show CrossPromo Called"));
}

TEST_F(AdsManagerTest, CrossPromoPlacementWithNothingReadyFallsBackToTheNetwork) {
    ReadyTessel();
    // The fake's interstitialReady is false by default, so the house ad is not even tried here,
    // unlike in the test above, where the show itself fails.
    AdsManager::ShowAds(AdPlacements(true, PlacementNames::PauseScreen, PlacementTypes::CrossPromo));
    EXPECT_EQ(montest::SdkCount("ShowInterstitial"), 1);
}

TEST_F(AdsManagerTest, BothWithCrossPromotionOffAsksTheNetworkAndKeepsTheCounter) {
    Tessel* tessel = ReadyTessel();
    CrossPromoOf(tessel)->interstitialReady = true;
    ZelkSettings::Instance().EnableCrossPromo = false;
    // A value other than 0 tells an untouched counter from one that was reset; a turn taken would
    // also have changed it.
    SaveData::Instance->MarloAdsConditionalCounter = 3;
    AdsManager::ShowAds(AdPlacements(true, PlacementNames::LevelComplete, PlacementTypes::Both));
    EXPECT_EQ(montest::SdkCount("ShowInterstitial"), 1);
    EXPECT_TRUE(CrossPromoOf(tessel)->calls.empty());
    EXPECT_EQ(SaveData::Instance->MarloAdsConditionalCounter, 3);
}

TEST_F(AdsManagerTest, BothAlternatesByTheSavedCounter) {
    struct Case {
        int counter;
        bool houseAd;
        int counterAfter;
    };
    // The counter before the request picks the ad: 0, 5 and 10 give the house ad, while 1, 4 and 6
    // go to the network. Rows up to 5 store the value plus one, and 6 and 10 go back to 1. Row 10
    // shows that the return to 1 covers larger saved values, not just 6.
    const Case cases[] = {{0, true, 1}, {1, false, 2}, {4, false, 5}, {5, true, 6}, {6, false, 1}, {10, true, 1}};
    Tessel* tessel = ReadyTessel();
    auto* fake = CrossPromoOf(tessel);
    fake->interstitialReady = true;
    for (const Case& c : cases) {
        SCOPED_TRACE("counter " + std::to_string(c.counter));
        // Each turn closes the gate; open it again for the next.
        Step(31 * 60);
        ASSERT_TRUE(RunUntil([&] { return tessel->interstitialLoaded(); }));
        fake->calls.clear();
        const int networkBefore = montest::SdkCount("ShowInterstitial");
        SaveData::Instance->MarloAdsConditionalCounter = c.counter;
        AdsManager::ShowAds(AdPlacements(true, PlacementNames::LevelComplete, PlacementTypes::Both));
        // The empty check comes first because a network turn leaves no element 0 to read.
        EXPECT_EQ(!fake->calls.empty() && fake->calls[0] == "ShowInterstitialAd", c.houseAd);
        EXPECT_EQ(montest::SdkCount("ShowInterstitial") - networkBefore, c.houseAd ? 0 : 1);
        EXPECT_EQ(SaveData::Instance->MarloAdsConditionalCounter, c.counterAfter);
        // A network turn leaves its overlay up; it is closed here so that the next row can load
        // and show again.
        montest::SdkCloseOverlay();
        tessel->ResetAdTimer();
    }
    // The counter reaches the save file.
    SaveData::Instance = std::make_shared<SaveData>();
    // The record in memory has just been replaced by a new one whose counter is 0, so the 1 left
    // by the last row can only come from the file.
    Marlowood::Zelkora::Zelk_SaveSystem::LoadProgress();
    EXPECT_EQ(SaveData::Instance->MarloAdsConditionalCounter, 1);
}

TEST_F(AdsManagerTest, FirstRequestBeforeInitialisationStartsTheControllerAndShowsNothing) {
    Tessel* tessel = CreateTessel();
    ClearLog();
    AdsManager::ShowAds(AdPlacements(true, PlacementNames::MainMenu, PlacementTypes::Network));
    EXPECT_TRUE(Logged("Tessel Instance Not Initialized !"));
    EXPECT_FALSE(Logged("Show Advertisement Called"));
    // The consent component appears once start-up begins, so its presence shows that the refused
    // request itself started the controller. The request is dropped, with no interstitial shown,
    // and initialisation then completes over later frames.
    EXPECT_NE(tessel->GetComponent<Marlowood::Tessel::CW_PrivacyConsent>(), nullptr);
    EXPECT_EQ(montest::SdkCount("ShowInterstitial"), 0);
    EXPECT_TRUE(RunUntil([&] { return tessel->IsInitialized; }));
}

TEST_F(AdsManagerTest, NoControllerAtAllIsReported) {
    ClearLog();
    AdsManager::ShowBanner(PlacementNames::MainMenu);
    AdsManager::LevelStartEvent(2);
    // One line for each of the two calls above: a missing controller is reported on every request
    // and does not crash.
    EXPECT_EQ(LoggedCount("Tessel Instance Not Available !"), 2);
    EXPECT_FALSE(AdsManager::IsRewardVideoAvailable());
}

TEST_F(AdsManagerTest, CrossPromoFormatGuardsRunInTheirOrder) {
    // Icon and video test readiness first, so with cross-promotion off they still start the
    // controller; the native ones test the switch first and do not.
    struct Case {
        const char* name;
        void (*call)();
        bool startsController;
    };
    const Case cases[] = {
        {"ShowCrosspromoIcon", AdsManager::ShowCrosspromoIcon, true},
        {"HideCrosspromoIcon", AdsManager::HideCrosspromoIcon, true},
        {"ShowCrosspromoVideo", AdsManager::ShowCrosspromoVideo, true},
        {"HideCrosspromoVideo", AdsManager::HideCrosspromoVideo, true},
        {"ShowCrosspromoNativeAd", AdsManager::ShowCrosspromoNativeAd, false},
        {"HideCrosspromoNativeAd", AdsManager::HideCrosspromoNativeAd, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row needs a controller that no earlier row has started. Restart runs ConfigureApp,
        // which turns cross-promotion back on, so the switch must be cleared after it.
        Restart();
        ZelkSettings::Instance().EnableCrossPromo = false;
        Tessel* tessel = CreateTessel();
        ClearLog();
        c.call();
        EXPECT_EQ(Logged("Tessel Instance Not Initialized !"), c.startsController);
        EXPECT_EQ(tessel->GetComponent<Marlowood::Tessel::CW_PrivacyConsent>() != nullptr, c.startsController);
    }
}

TEST_F(AdsManagerTest, CrossPromoFormatsForwardOnceStarted) {
    Tessel* tessel = ReadyTessel();
    auto* fake = CrossPromoOf(tessel);
    // Only the native show needs a ready flag here; the icon and video calls are forwarded with
    // the other flags left false.
    fake->nativeReady = true;
    AdsManager::ShowCrosspromoIcon();
    AdsManager::HideCrosspromoIcon();
    AdsManager::ShowCrosspromoVideo();
    AdsManager::HideCrosspromoVideo();
    AdsManager::ShowCrosspromoNativeAd();
    AdsManager::HideCrosspromoNativeAd();
    // The whole list is compared, so order and number count too: each hide arrives as one
    // DestroyAd with the matching ad type.
    EXPECT_EQ(fake->calls, (std::vector<std::string>{"ShowIconAd", "DestroyAd ICON", "ShowVideoAd", "DestroyAd VIDEO",
                                                     "ShowNativeAd", "DestroyAd NATIVE"}));
}

}  // namespace
