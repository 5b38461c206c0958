// The stand-in SDKs on screen: what the mediation and native-services stand-ins show appears
// as UI above everything, and a tap on it answers the stand-in as a player's tap would.
#include <gmock/gmock.h>

#include "platform/engine/core/SceneManager.h"
#include "platform/engine/core/SceneObject.h"
#include "platform/engine/ui/Text.h"
#include "platform/engine/ui/UITesting.h"
#include "platform/sdk/SdkOverlayPresenter.h"
#include "platform/sdk/SdkService.h"
#include "tests/support/EngineFixture.h"

namespace {

using sdk::SdkOverlayPresenter;

// False both when no object has this path and when it, or a parent, is inactive, so callers can't
// tell hidden from never built.
bool Shown(const std::string& path) {
    engine::SceneObject* o = engine::SceneObject::Find(path);
    return o && o->activeInHierarchy();
}

class Presenter : public testsupport::EngineTest {
protected:
    void SetUp() override {
        // The engine has to be set up first, since the presenter builds on it.
        EngineTest::SetUp();
        SdkOverlayPresenter::Install();
        mediation().Init("app-key");
        Step();
    }
    sdk::StandInMediation& mediation() { return sdk::SdkService::Current().mediation(); }
    sdk::StandInNativeServices& native() { return sdk::SdkService::Current().native(); }
    std::string TextOf(const std::string& path) {
        engine::SceneObject* o = engine::SceneObject::Find(path);
        engine::Text* t = o ? o->GetComponentInChildren<engine::Text>() : nullptr;
        return t ? t->text : "<none>";
    }
};

TEST_F(Presenter, AFullScreenAdShowsUntilItsCloseButtonIsTapped) {
    struct Case {
        const char* name;
        bool rewarded;
        // Turned into steps at 60 a second: 0.2 gives 12 and 1.5 gives 90.
        double watchSeconds;
        bool rewardExpected;
        const char* timer;  // the line under the ad when the close is tapped
    } cases[] = {{"interstitial", false, 0.2, false, "Playing for 0 s"},
                 {"rewarded, watched", true, 1.5, true, "Reward earned - close the video to go on"},
                 {"rewarded, closed early", true, 0.2, false, "Reward in 1 s"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.rewarded) {
            // In the later rewarded round this also covers the load of the next video, which
            // starts without a request.
            Step(60);  // the first rewarded video loads after Init
            ASSERT_TRUE(mediation().IsRewardedVideoAvailable());
            mediation().ShowRewardedVideo();
        } else {
            mediation().LoadInterstitial();
            Step(60);
            ASSERT_TRUE(mediation().IsInterstitialReady());
            mediation().ShowInterstitial();
        }
        Step(2);
        ASSERT_TRUE(mediation().IsOverlayShown());
        ASSERT_TRUE(Shown(SdkOverlayPresenter::AdClosePath()));
        EXPECT_THAT(TextOf("SdkOverlay/Ad/Window/Heading"), ::testing::HasSubstr(c.rewarded ? "Rewarded video" : "Interstitial"));
        // The journal keeps growing over all three cases, so its length now marks where this
        // case's close and reward entries begin.
        auto before = sdk::SdkService::Current().journal().Names("mediation");
        Step(static_cast<int>(c.watchSeconds * 60));
        // The interstitial has been up for 2 + 12 = 14 steps, about 0.23 s, which the timer shows
        // as 0 whole seconds.
        EXPECT_EQ(TextOf("SdkOverlay/Ad/Window/Timer"), c.timer);
        ASSERT_TRUE(engine::UITesting::Press(SdkOverlayPresenter::AdClosePath()));
        Step(2);
        EXPECT_FALSE(mediation().IsOverlayShown());
        EXPECT_FALSE(Shown("SdkOverlay/Ad"));
        auto after = sdk::SdkService::Current().journal().Names("mediation");
        // Entries are only ever added at the end here, so skipping the first before.size() names
        // leaves just the new ones.
        std::vector<std::string> added(after.begin() + static_cast<long>(before.size()), after.end());
        EXPECT_THAT(added, ::testing::Contains("mediation.CloseOverlay"));
        // The count also catches a reward granted twice, once at the video's end and again at the
        // close.
        EXPECT_EQ(std::count(added.begin(), added.end(), "mediation:RewardedVideoRewarded"), c.rewardExpected ? 1 : 0);
    }
}

TEST_F(Presenter, TheBannerStripFollowsTheBannersStateAndItsEdge) {
    mediation().LoadBanner(sdk::BannerSize::Smart, sdk::BannerPosition::Bottom);
    Step(60);
    mediation().DisplayBanner();
    Step();
    ASSERT_TRUE(Shown("SdkOverlay/Banner"));
    // The cast is unchecked, so it holds only while the strip's transform is a UiRect.
    auto* strip = static_cast<engine::UiRect*>(&engine::SceneObject::Find("SdkOverlay/Banner")->transform());
    // A y anchor of 0 is the bottom edge and 1 the top, as the second half of the test expects.
    EXPECT_FLOAT_EQ(strip->anchorMin.y, 0);
    mediation().HideBanner();
    Step();
    EXPECT_FALSE(Shown("SdkOverlay/Banner"));

    mediation().LoadBanner(sdk::BannerSize::Smart, sdk::BannerPosition::Top);
    Step(60);
    mediation().DisplayBanner();
    Step();
    ASSERT_TRUE(Shown("SdkOverlay/Banner"));
    // Looked up afresh, so the test does not depend on the presenter keeping the same object from
    // one banner to the next.
    strip = static_cast<engine::UiRect*>(&engine::SceneObject::Find("SdkOverlay/Banner")->transform());
    EXPECT_FLOAT_EQ(strip->anchorMin.y, 1);
}

TEST_F(Presenter, DialogsShowOneAtATimeAndATappedButtonAnswersTheirCaller) {
    std::vector<std::string> answers;
    native().ShowAlert("Confirm your purchase", "Do you want to buy Bell for 40 Coins?", {"Purchase", "Cancel"},
                       [&](const std::string& b) { answers.push_back(b); });
    // Asked for before the first is answered, so it must wait its turn and not replace the dialog
    // on screen.
    native().ShowAlert("Item Purchased", "Bell Added to Your Inventory !", {"Ok"},
                       [&](const std::string& b) { answers.push_back(b); });
    Step();
    EXPECT_EQ(TextOf("SdkOverlay/Dialog/Window/Title"), "Confirm your purchase");
    EXPECT_EQ(TextOf(SdkOverlayPresenter::DialogButtonPath(0)), "Purchase");
    // Button paths follow the order of the labels passed in, so 1 is Cancel.
    ASSERT_TRUE(engine::UITesting::Press(SdkOverlayPresenter::DialogButtonPath(1)));
    Step();
    // Only the first dialog's callback has run. The second is now on screen and still waiting for
    // its own tap.
    EXPECT_THAT(answers, ::testing::ElementsAre("Cancel"));
    EXPECT_EQ(TextOf("SdkOverlay/Dialog/Window/Title"), "Item Purchased");
    ASSERT_TRUE(engine::UITesting::Press(SdkOverlayPresenter::DialogButtonPath(0)));
    Step();
    EXPECT_THAT(answers, ::testing::ElementsAre("Cancel", "Ok"));
    EXPECT_FALSE(Shown("SdkOverlay/Dialog"));
}

// The share sheet keeps its address whole: a line of its own, in a size that fits the window.
TEST_F(Presenter, TheShareSheetShowsItsLinkWholeOnOneLine) {
    for (std::string url : {std::string("https://example.invalid/app"),
                            std::string("https://play.google.com/store/apps/details?id=com.marlowood.zelkora"),
                            "https://example.invalid/" + std::string(120, 'w')}) {
        SCOPED_TRACE(url);
        // No callback is given, and pressing Cancel below must still close the sheet.
        native().ShowShareSheet("Zelkora Delivery - Google Store \nCome ride with me!", url, nullptr);
        Step();
        engine::SceneObject* link = engine::SceneObject::Find("SdkOverlay/Dialog/Window/Link");
        ASSERT_NE(link, nullptr);
        engine::Text* text = link->GetComponentInChildren<engine::Text>();
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->text, url);
        EXPECT_EQ(TextOf("SdkOverlay/Dialog/Window/Message"), "Zelkora Delivery - Google Store \nCome ride with me!");
        const float width = static_cast<engine::UiRect&>(link->transform()).sizeDelta.x + 600;
        // The longest link has 24 + 120 = 144 characters. Even at size 10 the estimate below gives
        // 0.62 * 10 * 144 = 893, so for it only the smallest allowed size is checked.
        if (url.size() < 90) {
            // Estimates the line's width as 0.62 of the font size per character: 67 characters at
            // size 12 come to about 498.
            EXPECT_LE(0.62f * static_cast<float>(text->fontSize * url.size()), width);
        }
        EXPECT_GE(text->fontSize, 10);
        ASSERT_TRUE(native().PressButton("Cancel"));
        Step();
    }
}

TEST_F(Presenter, AnAdStaysUpAcrossASceneLoad) {
    mediation().LoadInterstitial();
    Step(60);
    mediation().ShowInterstitial();
    Step(2);
    // Install also serves to reach the presenter already in place; a second call must not build
    // another.
    engine::SceneObject* root = SdkOverlayPresenter::Install().root();
    ASSERT_NE(root, nullptr);
    engine::SceneManager::LoadScene("Demo");
    Step(2);
    // Comparing pointers shows that the overlay outlived the scene change and was not torn down
    // and rebuilt to look the same.
    EXPECT_EQ(SdkOverlayPresenter::Install().root(), root);
    EXPECT_TRUE(Shown(SdkOverlayPresenter::AdClosePath()));
}

}  // namespace
