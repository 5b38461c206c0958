// The mediation controller: creation, start-up road, pacing gate, banner, interstitial,
// rewarded video, application pause, and the ad-id fetch against the back end.
#include "monetisation/Tessel.h"

#include "monetisation/CW_GameAnalytics.h"
#include "monetisation/CW_PrivacyConsent.h"
#include "platform/engine/core/Engine.h"
#include "platform/engine/core/Time.h"
#include "tests/monetisation/MonetisationFixture.h"

namespace {

using Marlowood::Shared::Platforms;
using Marlowood::Tessel::CWSettings;
using Marlowood::Tessel::Tessel;

class TesselTest : public montest::MonetisationTest {};

// The first controller keeps the Instance slot, and the newcomer's whole object goes, not just its
// component. The copy has its own name so that Find cannot return the first one.
TEST_F(TesselTest, ASecondControllerDestroysItsObject) {
    Tessel* first = CreateTessel();
    auto* secondObject = engine::SceneObject::Create("Tessel copy");
    secondObject->AddComponent<Tessel>();
    // The lookup below comes after a frame, which gives the destruction time to take effect.
    Step();
    EXPECT_EQ(Tessel::Instance(), first);
    EXPECT_EQ(engine::SceneObject::Find("Tessel copy"), nullptr);
    EXPECT_TRUE(first->sceneObject().keptAcrossLoads());
}

TEST_F(TesselTest, StartUpRunsConsentFetchSdkCrossPromotionAnalyticsAndAttributionInOrder) {
    Tessel* tessel = StartedTessel();
    EXPECT_TRUE(tessel->IsInitialized);
    EXPECT_EQ(RequestsTo("/getconfig/pubvendors"), 1);
    EXPECT_EQ(RequestsTo("/cw/fetchServerAdIds.php"), 1);
    // The form fields of the ad-id fetch, in order.
    for (const auto& r : server->Requests()) {
        // The region check and other calls share this request list, so entries for other paths are
        // skipped.
        if (r.path != "/cw/fetchServerAdIds.php") continue;
        // Must hold before the fields are indexed; a shorter list would be read out of range.
        ASSERT_EQ(r.fields.size(), 3u);
        EXPECT_EQ(r.fields[0].first, "Signature");
        EXPECT_EQ(r.fields[0].second, CWSettings::GetSignature());
        EXPECT_EQ(r.fields[1], (std::pair<std::string, std::string>{"ProjectId", "1001"}));
        EXPECT_EQ(r.fields[2], (std::pair<std::string, std::string>{"Platform", "Google"}));
    }
    EXPECT_TRUE(Logged("Mediation data fetched from server !"));
    EXPECT_EQ(montest::SdkInitKey(), montest::Redacted("dev1a2b3c4d"));
    EXPECT_EQ(montest::SdkCount("Init"), 1);
    EXPECT_EQ(montest::SdkCount("LoadBanner"), 1);
    EXPECT_EQ(montest::SdkCount("LoadInterstitial"), 1);
    auto* fake = CrossPromoOf(tessel);
    ASSERT_NE(fake, nullptr);
    EXPECT_EQ(fake->initializeCalls, 1);
    EXPECT_NE(tessel->GameAnalytics(), nullptr);
    EXPECT_EQ(montest::AttributionConnects(), 1);
    EXPECT_EQ(montest::AttributionKey(), montest::Redacted(CWSettings::GetAttributionKey()));
    // Keys stay out of the log.
    EXPECT_FALSE(Logged("dev1a2b3c4d"));
    EXPECT_FALSE(Logged(CWSettings::GetAttributionKey()));
}

// The gate counts real time, not game time. At a scale of 0.01, 31 real seconds are about a third
// of a second of game time, so a wait on scaled time would still be closed at the end.
TEST_F(TesselTest, GateRefusesAtTenSecondsAndOpensAfterThirtyOneRealSecondsWhilePaused) {
    Tessel* tessel = StartedTessel();
    ASSERT_TRUE(RunUntil([&] { return tessel->interstitialLoaded(); }));
    engine::Time::SetTimeScale(0.01f);
    const double startedAt = engine::Time::unscaledTime();
    // Steps are taken as 60 to the second and start-up has already used some time. If it ended at
    // 2.0 seconds, (10 - 2) * 60 = 480 steps bring the clock to ten seconds.
    Step(static_cast<int>((10.0 - startedAt) * 60));
    // Makes sure the refusal found in the log comes from the call on the next line.
    ClearLog();
    EXPECT_FALSE(tessel->ShowInterstitial());
    EXPECT_TRUE(Logged("Cannot show interstitial before 30 seconds !"));
    // 21 more seconds after the tenth make 31, just past the 30-second limit.
    Step(21 * 60);
    EXPECT_TRUE(tessel->ShowInterstitial());
    EXPECT_EQ(montest::SdkCount("ShowInterstitial"), 1);
}

// Closing an interstitial does two things: it starts a new wait and requests the next ad. The new
// wait is measured from the close, so the gate is still shut at about 29 seconds and open at about
// 31.
TEST_F(TesselTest, GateClosesAgainAfterAnInterstitialClosesAndANewOneLoads) {
    Tessel* tessel = StartedTessel();
    Step(31 * 60);
    ASSERT_TRUE(RunUntil([&] { return tessel->interstitialLoaded(); }));
    ASSERT_TRUE(tessel->ShowInterstitial());
    // Start-up has already requested interstitials, so the close is judged by the increase and not
    // by the total.
    const int loadsBefore = montest::SdkCount("LoadInterstitial");
    montest::SdkCloseOverlay();
    Step();
    EXPECT_FALSE(Tessel::CanShowAd());
    EXPECT_EQ(montest::SdkCount("LoadInterstitial"), loadsBefore + 1);
    EXPECT_FALSE(tessel->ShowInterstitial());
    Step(29 * 60);
    EXPECT_FALSE(Tessel::CanShowAd());
    Step(2 * 60);
    EXPECT_TRUE(Tessel::CanShowAd());
}

// A reset during a running wait does not extend it. The wait starts at creation and the reset
// comes at 25 seconds; the gate is closed at 29 and open at 31. A wait restarted by the reset
// would last until 55.
TEST_F(TesselTest, ResetWhileAnEarlierWaitRunsOpensWhenTheEarlierOneEnds) {
    // Initialize is not called: the pacing wait starts with the controller itself, not with
    // mediation.
    Tessel* tessel = CreateTessel();
    Step(25 * 60);
    tessel->ResetAdTimer();
    Step(4 * 60);
    EXPECT_FALSE(Tessel::CanShowAd());
    Step(2 * 60);
    EXPECT_TRUE(Tessel::CanShowAd());
}

TEST_F(TesselTest, PacingIntervalComesFromTheSettings) {
    // Set before the controller is created, because the interval is checked straight after
    // creation. With 5 seconds the gate is closed after 4 and open after 6.
    CWSettings::Instance().AdDelay = 5.0f;
    Tessel* tessel = CreateTessel();
    EXPECT_FLOAT_EQ(tessel->adTimerSeconds(), 5.0f);
    Step(4 * 60);
    EXPECT_FALSE(Tessel::CanShowAd());
    Step(2 * 60);
    EXPECT_TRUE(Tessel::CanShowAd());
}

TEST_F(TesselTest, CrossPromoShowsAnswerWhetherTheServiceBuiltAView) {
    Tessel* tessel = StartedTessel();
    // Opens the gate first, so pacing cannot be the reason for a false answer.
    Step(31 * 60);
    ASSERT_TRUE(Tessel::CanShowAd());
    auto* fake = CrossPromoOf(tessel);
    // Every kind is marked ready, which leaves showsBuild as the only thing that differs between
    // the two rounds.
    fake->interstitialReady = fake->interstitialVideoReady = fake->nativeReady = fake->nativeVideoReady = true;
    const std::pair<const char*, std::function<bool()>> shows[] = {
        {"interstitial", [&] { return tessel->ShowCrosspromoInterstitial(); }},
        {"interstitial video", [&] { return tessel->ShowCrosspromoInterstitialVideo(); }},
        {"native", [&] { return tessel->ShowCrosspromoNativeAd(); }},
        {"native at a position", [&] { return tessel->ShowCrosspromoNativeAdWithPosition(10, 20); }},
        {"native video", [&] { return tessel->ShowCrosspromoNativeVideoAd(); }},
        {"native video at a position", [&] { return tessel->ShowCrosspromoNativeVideoAdWithPosition(10, 20); }},
    };
    // Twelve calls run without a Step between them, and every show must return exactly what the
    // service reported about building its view.
    for (bool builds : {true, false}) {
        fake->showsBuild = builds;
        for (const auto& [name, show] : shows) EXPECT_EQ(show(), builds) << name;
    }
}

TEST_F(TesselTest, ShowBannerWithNoBannerLoadedRequestsTwiceAndDisplaysNothing) {
    Tessel* tessel = StartedTessel();
    // Start-up has requested a banner, but it has not arrived yet. The test depends on that gap,
    // so it stops here if the banner is already loaded.
    ASSERT_FALSE(tessel->bannerLoaded());
    const int loadsBefore = montest::SdkCount("LoadBanner");
    tessel->ShowBanner();
    EXPECT_EQ(montest::SdkCount("LoadBanner"), loadsBefore + 2);
    EXPECT_EQ(montest::SdkCount("DisplayBanner"), 0);
}

TEST_F(TesselTest, LoadedBannerStaysHiddenUntilShownAndHideLoadsAFreshOne) {
    Tessel* tessel = StartedTessel();
    int loadedRaised = 0;
    // Added before the wait below, so the first load is counted.
    Tessel::OnBannerAdLoaded().Add([&] { ++loadedRaised; });
    ASSERT_TRUE(RunUntil([&] { return tessel->bannerLoaded(); }));
    EXPECT_EQ(loadedRaised, 1);
    // A banner that finishes loading is hidden until ShowBanner is called. The check is a minimum
    // because the exact number of hide calls does not matter.
    EXPECT_GE(montest::SdkCount("HideBanner"), 1);
    tessel->ShowBanner();
    EXPECT_EQ(montest::SdkCount("DisplayBanner"), 1);
    const int loadsBefore = montest::SdkCount("LoadBanner");
    // Hiding destroys the loaded banner and requests a replacement, so bannerLoaded is false until
    // the new one arrives.
    tessel->HideBanner();
    EXPECT_EQ(montest::SdkCount("DestroyBanner"), 1);
    EXPECT_EQ(montest::SdkCount("LoadBanner"), loadsBefore + 1);
    EXPECT_FALSE(tessel->bannerLoaded());
}

TEST_F(TesselTest, RewardedVideoRaisesItsListOnceRewarded) {
    Tessel* tessel = StartedTessel();
    int rewarded = 0;
    Tessel::OnRewardedVideoCompleted().Add([&] { ++rewarded; });
    ASSERT_TRUE(RunUntil([&] { return tessel->IsRewardedVideoAvailable(); }));
    tessel->ShowRewardedVideo();
    EXPECT_EQ(montest::SdkCount("ShowRewardedVideo"), 1);
    Step(2 * 60);  // watched to the end
    montest::SdkCloseOverlay();
    // The reward is checked after the overlay has closed, with two frames allowed for the callback
    // to arrive.
    Step(2);
    EXPECT_EQ(rewarded, 1);
    EXPECT_TRUE(Logged("RewardedVideo completed."));
}

// Before Initialize a pause must not reach the SDK. Afterwards both the pause and the resume are
// passed on, which makes two calls, while attribution reconnects only once for the pair.
TEST_F(TesselTest, AppPauseReachesTheSdkOnceStartedAndResumeReconnectsAttribution) {
    Tessel* tessel = CreateTessel();
    E().SetAppPaused(true);
    EXPECT_EQ(montest::SdkCount("OnAppPaused"), 0);
    E().SetAppPaused(false);
    tessel->Initialize();
    ASSERT_TRUE(RunUntil([&] { return tessel->GameAnalytics() != nullptr; }));
    // Start-up has already connected once or more, so the reconnect is measured against this
    // count.
    const int connects = montest::AttributionConnects();
    E().SetAppPaused(true);
    E().SetAppPaused(false);
    EXPECT_EQ(montest::SdkCount("OnAppPaused"), 2);
    EXPECT_EQ(montest::AttributionConnects(), connects + 1);
}

// A rejected signature does not stop start-up: the reply's message is logged and the key already
// held in the settings is used.
TEST_F(TesselTest, InvalidReplyIsLoggedWholeAndTheSdkStartsWithTheHeldKey) {
    CWSettings::Instance().UserSignature = "MWSIG-not-a-known-account-signature-000000";
    CWSettings::Instance().MEDKEY_Google = "authoredkey01";
    Tessel* tessel = StartedTessel();
    EXPECT_TRUE(Logged("Coinwick: Invalid Signature for project"));
    EXPECT_TRUE(tessel->IsInitialized);
    EXPECT_EQ(montest::SdkInitKey(), montest::Redacted("authoredkey01"));
}

// Three ways to get no usable key: a failed request, a project without data and an unreadable
// reply. In each the held key must reach the SDK and stay unchanged in the settings.
TEST_F(TesselTest, FailedOrEmptyFetchesStartWithTheHeldKey) {
    struct Case {
        const char* name;
        std::function<void(backend::BackendServer&)> arrange;
        const char* logged;
    };
    const Case cases[] = {
        {"server error",
         [](backend::BackendServer& s) { s.SetFault("/cw/fetchServerAdIds.php", {backend::FaultKind::ServerError}); },
         "Coinwick: "},
        {"no data", [](backend::BackendServer&) { Marlowood::Shared::SharedUtils::ProjectID = 1002; },
         "Mediation data is not available on the server for this project!"},
        {"garbage",
         [](backend::BackendServer& s) {
             s.SetFault("/cw/fetchServerAdIds.php", {backend::FaultKind::Garbage, 0, 64});
         },
         "Coinwick: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        // Removes the previous round's fault; otherwise the server error from the first case would
        // hide the no-data answer of the second.
        server->ClearFaults();
        CWSettings::Instance().MEDKEY_Google = "authoredkey02";
        c.arrange(*server);
        // Entries from before this point are ignored, so SdkInitKey reports this round's Init.
        montest::SdkClearJournal();
        Tessel* tessel = StartedTessel();
        EXPECT_TRUE(Logged(c.logged));
        EXPECT_TRUE(tessel->IsInitialized);
        EXPECT_EQ(montest::SdkInitKey(), montest::Redacted("authoredkey02"));
        EXPECT_EQ(CWSettings::Instance().MEDKEY_Google, "authoredkey02");
    }
}

// Amazon has no slot of its own in the key choice: the expected key is the one the default Google
// start-up uses.
TEST_F(TesselTest, AmazonBuildUsesTheGoogleKey) {
    CWSettings::SetPlatform(Platforms::Amazon);
    StartedTessel();
    // The server's Google key, not its Amazon one.
    EXPECT_EQ(montest::SdkInitKey(), montest::Redacted("dev1a2b3c4d"));
}

TEST_F(TesselTest, AppleBuildUsesTheAppleKey) {
    // Chosen before start-up, since the key is picked there. The expected value differs from the
    // Google one, so a wrong choice would be seen.
    CWSettings::SetPlatform(Platforms::Apple);
    StartedTessel();
    EXPECT_EQ(montest::SdkInitKey(), montest::Redacted("dev5e6f7a8b"));
}

TEST_F(TesselTest, ConsentReachesTheSdk) {
    // Starts from a stored refusal, so the true checked below cannot simply be the old value
    // passed on.
    engine::Preferences::SetInt("ConsentGiven", 0);
    StartedTessel();
    // Outside the EEA consent is not needed and is stored as given.
    EXPECT_TRUE(montest::SdkConsent());
}

}  // namespace
