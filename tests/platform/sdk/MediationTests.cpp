#include "platform/sdk/StandInMediation.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::ElementsAre;
using Overlay = sdk::StandInMediation::OverlayKind;

constexpr double kFrame = 1.0 / 60.0;

// Subscribes to the mediation events and writes each one as text into a single list, so a test can
// check order across banner, interstitial and rewarded video. Events without a handler here, such
// as ImpressionDataReady, show up only in the journal.
class MediationTest : public ::testing::Test {
protected:
    // Loads answer after 0.5 s, or 30 frames, and a rewarded video plays for 1.0 s, or 60 frames.
    MediationTest() : mediation(journal, {0.5, 1.0}) {
        mediation.BannerLoaded.Add([this] {
            heard.push_back("BannerLoaded");
            // Calls back into the mediation while it is still raising the event. The banner
            // therefore ends up loaded but not visible until DisplayBanner.
            if (hideOnLoad) mediation.HideBanner();
        });
        mediation.BannerLoadFailed.Add([this](const std::string& e) { heard.push_back("BannerLoadFailed: " + e); });
        mediation.InterstitialReady.Add([this] { heard.push_back("InterstitialReady"); });
        mediation.InterstitialLoadFailed.Add([this](const std::string& e) { heard.push_back("InterstitialLoadFailed: " + e); });
        mediation.InterstitialOpened.Add([this] { heard.push_back("InterstitialOpened"); });
        mediation.InterstitialShowFailed.Add([this](const std::string& e) { heard.push_back("InterstitialShowFailed: " + e); });
        mediation.InterstitialClosed.Add([this] { heard.push_back("InterstitialClosed"); });
        mediation.RewardedVideoAvailabilityChanged.Add(
            [this](bool a) { heard.push_back(a ? "RewardedAvailable" : "RewardedUnavailable"); });
        mediation.RewardedVideoRewarded.Add([this] { heard.push_back("Rewarded"); });
        mediation.RewardedVideoClosed.Add([this] { heard.push_back("RewardedClosed"); });
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) mediation.Tick(kFrame);
    }
    // Hands over the list and leaves it empty, so the next check sees only events raised since
    // this one.
    std::vector<std::string> Take() { return std::exchange(heard, {}); }

    // Declared before mediation because members are built in this order and mediation's
    // constructor is given the journal.
    sdk::Journal journal;
    sdk::StandInMediation mediation;
    std::vector<std::string> heard;
    bool hideOnLoad = true;
};

// What the mediation controller does at start, then an interstitial shown and closed.
TEST_F(MediationTest, TypicalStartLoadsShowsAndCloses) {
    const std::string key = "dev1a2b3c4d";
    mediation.SetConsent(true);
    mediation.ValidateIntegration();
    mediation.Init(key);
    mediation.LoadBanner(sdk::BannerSize::Smart, sdk::BannerPosition::Bottom);
    mediation.LoadInterstitial();
    EXPECT_TRUE(heard.empty());  // nothing is answered within the call

    Frames(29);  // 0.483 s
    EXPECT_TRUE(heard.empty());
    Frames(1);  // 0.5 s
    // Answers that fall due on the same frame come in the order their loads began: Init's rewarded
    // video, then the banner, then the interstitial.
    EXPECT_THAT(Take(), ElementsAre("RewardedAvailable", "BannerLoaded", "InterstitialReady"));
    EXPECT_TRUE(mediation.banner().loaded);
    EXPECT_FALSE(mediation.banner().visible);  // hidden in its callback
    EXPECT_TRUE(mediation.IsInterstitialReady());

    mediation.DisplayBanner();
    EXPECT_TRUE(mediation.banner().visible);
    mediation.ShowInterstitial();
    EXPECT_TRUE(mediation.IsOverlayShown());
    EXPECT_EQ(mediation.overlay(), Overlay::Interstitial);
    // Showing uses up the loaded interstitial at once, though the Opened event waits for the next
    // tick.
    EXPECT_FALSE(mediation.IsInterstitialReady());
    Frames(1);
    EXPECT_THAT(Take(), ElementsAre("InterstitialOpened"));
    mediation.CloseOverlay();
    EXPECT_FALSE(mediation.IsOverlayShown());
    EXPECT_TRUE(heard.empty());
    Frames(1);
    EXPECT_THAT(Take(), ElementsAre("InterstitialClosed"));

    // Calls are journaled when made and events when raised, so HideBanner, called from the
    // handler, sits right after BannerLoaded. DisplayBanner and ShowInterstitial both come before
    // the first ImpressionDataReady, since no tick ran between them.
    EXPECT_THAT(journal.Names("mediation"),
                ElementsAre("mediation.SetConsent", "mediation.ValidateIntegration", "mediation.Init", "mediation.LoadBanner",
                            "mediation.LoadInterstitial", "mediation:RewardedVideoAvailabilityChanged", "mediation:BannerLoaded",
                            "mediation.HideBanner", "mediation:InterstitialReady", "mediation.DisplayBanner",
                            "mediation.ShowInterstitial", "mediation:ImpressionDataReady", "mediation:InterstitialOpened",
                            "mediation:ImpressionDataReady", "mediation.CloseOverlay", "mediation:InterstitialClosed"));
    for (const auto& entry : journal.entries()) EXPECT_EQ(entry.dump().find(key), std::string::npos) << entry;
    // Entry 2 is Init, after SetConsent and ValidateIntegration, and entry 3 is LoadBanner. Adding
    // a call before them shifts these indexes.
    EXPECT_EQ(journal.entries()[2]["appKey"], sdk::Journal::Redact(key));
    EXPECT_EQ(journal.entries()[3]["size"], "SMART");
    EXPECT_EQ(journal.entries()[3]["position"], 2);
}

TEST_F(MediationTest, FailingLoadsReportErrorsAndRecoverWhenAllowed) {
    mediation.Init("key");
    // Set before any tick, so it also catches the rewarded load that Init has already started.
    mediation.SetFailLoads(true);
    mediation.LoadBanner(sdk::BannerSize::Banner, sdk::BannerPosition::Top);
    mediation.LoadInterstitial();
    Frames(60);
    // The rewarded load fails too but raises no event; only its availability, checked next, shows
    // it.
    EXPECT_THAT(Take(), ElementsAre("BannerLoadFailed: No fill (stand-in set to fail loads)",
                                    "InterstitialLoadFailed: No fill (stand-in set to fail loads)"));
    EXPECT_FALSE(mediation.IsRewardedVideoAvailable());
    EXPECT_FALSE(mediation.banner().loaded);

    mediation.SetFailLoads(false);
    mediation.LoadInterstitial();
    Frames(60);
    // The rewarded video tries again by itself once loads are allowed, while the failed banner
    // stays silent because nobody asked for it again.
    EXPECT_THAT(Take(), ElementsAre("RewardedAvailable", "InterstitialReady"));
}

TEST_F(MediationTest, NothingLoadsOrShowsBeforeItIsReady) {
    mediation.LoadBanner(sdk::BannerSize::Banner, sdk::BannerPosition::Top);  // before Init
    mediation.ShowInterstitial();
    mediation.ShowRewardedVideo();
    // One frame is enough: these refusals skip the load delay. The rewarded show is refused
    // without an event.
    Frames(1);
    EXPECT_THAT(Take(),
                ElementsAre("BannerLoadFailed: The SDK is not initialised", "InterstitialShowFailed: No interstitial loaded"));
    EXPECT_FALSE(mediation.IsOverlayShown());

    mediation.Init("");  // an empty key starts nothing
    EXPECT_FALSE(mediation.initialized());
    Frames(60);
    EXPECT_FALSE(mediation.IsRewardedVideoAvailable());
}

TEST_F(MediationTest, DestroyingTheBannerDropsItsPendingLoad) {
    mediation.Init("key");
    mediation.LoadBanner(sdk::BannerSize::Large, sdk::BannerPosition::Bottom);
    // 10 frames are 0.167 s, so the banner load is still waiting when the banner is destroyed.
    Frames(10);
    mediation.DestroyBanner();
    Frames(60);
    // The dropped load reports neither success nor failure, and the rewarded load beside it is
    // untouched.
    EXPECT_THAT(Take(), ElementsAre("RewardedAvailable"));
    EXPECT_FALSE(mediation.banner().loaded);
}

// The video plays for its length, then stops and grants the reward at once; it stays up
// until closed, however long that takes. Closed before its end it earns nothing.
TEST_F(MediationTest, RewardComesWhenTheVideoEndsAndTheVideoWaitsToBeClosed) {
    struct Case {
        int framesWatched;
        std::vector<std::string> whileShown;
        std::vector<std::string> afterClose;
    } cases[] = {
        {30, {"RewardedUnavailable"}, {"RewardedClosed"}},                   // half a second of a one-second video
        {60, {"RewardedUnavailable", "Rewarded"}, {"RewardedClosed"}},       // played out
        {60 * 95, {"RewardedUnavailable", "Rewarded"}, {"RewardedClosed"}},  // left open long after its end
    };
    mediation.Init("key");
    for (const auto& c : cases) {
        // Gives the first video its 0.5 s to load. In later rounds it is already loaded, and Take
        // clears the list either way.
        Frames(30);
        ASSERT_TRUE(mediation.IsRewardedVideoAvailable());
        Take();
        mediation.ShowRewardedVideo();
        EXPECT_EQ(mediation.overlay(), Overlay::RewardedVideo);
        EXPECT_FALSE(mediation.IsRewardedVideoAvailable());
        Frames(c.framesWatched);
        EXPECT_EQ(Take(), c.whileShown) << c.framesWatched;
        EXPECT_EQ(mediation.overlay(), Overlay::RewardedVideo) << "it waits for its close";
        // The clock must stop at the video's length, even in the 95 second case; 1e-9 allows for
        // rounding in the summed frame times.
        EXPECT_LE(mediation.overlaySeconds(), mediation.rewardedVideoSeconds() + 1e-9) << "the video stops at its end";
        // 60 frames of 1/60 s make the full second, so the reward is due from frame 60 on.
        EXPECT_EQ(mediation.rewardEarned(), c.framesWatched >= 60);
        mediation.CloseOverlay();
        Frames(1);
        EXPECT_EQ(Take(), c.afterClose) << c.framesWatched;
        Frames(30);  // the next video loads by itself
        EXPECT_THAT(Take(), ElementsAre("RewardedAvailable"));
    }
    // A longer video set for later shows plays that long.
    mediation.SetRewardedVideoSeconds(4);
    mediation.ShowRewardedVideo();
    Frames(60 * 3);
    EXPECT_FALSE(mediation.rewardEarned());
    // 180 + 61 = 241 frames, one more than the 240 that make 4 s, so rounding can't decide the
    // result.
    Frames(61);
    EXPECT_TRUE(mediation.rewardEarned());
    EXPECT_THAT(Take(), ElementsAre("RewardedUnavailable", "Rewarded"));
}

// Fixed sizes ignore the available width passed in. Smart takes all of it and picks its height by
// it: 50 points at 400 wide, 90 at 1024.
TEST(BannerSizeTest, PointsPerSize) {
    using sdk::BannerSize;
    EXPECT_EQ(sdk::StandInMediation::BannerSizeInPoints(BannerSize::Banner, 400), std::make_pair(320, 50));
    EXPECT_EQ(sdk::StandInMediation::BannerSizeInPoints(BannerSize::Rectangle, 400), std::make_pair(300, 250));
    EXPECT_EQ(sdk::StandInMediation::BannerSizeInPoints(BannerSize::Smart, 400), std::make_pair(400, 50));
    EXPECT_EQ(sdk::StandInMediation::BannerSizeInPoints(BannerSize::Smart, 1024), std::make_pair(1024, 90));
}

}  // namespace
