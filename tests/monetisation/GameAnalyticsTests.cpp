// Analytics events: names and ids of what reaches the analytics SDK.
#include "monetisation/CW_GameAnalytics.h"

#include "monetisation/AdsManager.h"
#include "platform/sdk/Analytics.h"
#include "tests/monetisation/MonetisationFixture.h"

namespace {

using Marlowood::Shared::AdTypes;
using Marlowood::Shared::Platforms;
using Marlowood::Shared::SharedUtils;
using Marlowood::Tessel::AdsManager;
using Marlowood::Tessel::Tessel;

// Level and scene calls on AdsManager and cross-promotion reports on Tessel are followed to the
// events recorded on the analytics SDK's side. Both tables clear the recorded events before each
// row, so a row sees only what its own call sent. A started controller is needed for events to
// pass; the last test shows that without one they are dropped.
class GameAnalyticsTest : public montest::MonetisationTest {};

TEST_F(GameAnalyticsTest, SetUpCreatesTheSdkObjectAndInitialisesIt) {
    Tessel* tessel = StartedTessel();
    EXPECT_EQ(montest::AnalyticsInitCount(), 1);
    EXPECT_NE(tessel->GameAnalytics()->SdkObject(), nullptr);
    // The SDK object hangs below the controller's own scene object instead of standing alone in
    // the scene.
    EXPECT_EQ(tessel->GameAnalytics()->SdkObject()->Parent(), &tessel->sceneObject());
}

TEST_F(GameAnalyticsTest, LevelAndSceneEventsThroughTheAdsManager) {
    StartedTessel();
    struct Case {
        const char* name;
        std::function<void()> send;
        sdk::ProgressionStatus status;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"level 3 lost", [] { AdsManager::LevelFailedEvent(3); }, sdk::ProgressionStatus::Fail, {"3"}},
        {"level 7 won", [] { AdsManager::LevelCompletedEvent(7); }, sdk::ProgressionStatus::Complete, {"7"}},
        {"level 7 started", [] { AdsManager::LevelStartEvent(7); }, sdk::ProgressionStatus::Start, {"7"}},
        {"scene", [] { AdsManager::SceneLoadEvent("MainMenu"); }, sdk::ProgressionStatus::Start, {"MainMenu"}},
        {"scene and level", [] { AdsManager::SceneLoadEvent("GamePlay", 7); }, sdk::ProgressionStatus::Start, {"GamePlay", "7"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        montest::AnalyticsClearEvents();
        c.send();
        auto events = montest::ProgressionEvents();
        // Guards the reads of element 0 and also fixes the count: a scene sent with a level is one
        // event with two names, "GamePlay" and "7", not two events.
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].first, sdk::ToString(c.status));
        EXPECT_EQ(events[0].second, c.names);
    }
}

TEST_F(GameAnalyticsTest, CrossPromotionDesignEventIds) {
    Tessel* tessel = StartedTessel();
    struct Case {
        Platforms platform;
        bool click;
        AdTypes type;
        const char* id;
    };
    const Case cases[] = {
        {Platforms::Amazon, true, AdTypes::INTERSTITIALVIDEO, "MarloAds:Clicked:Amazon:INTERSTITIALVIDEO:Pebble Kart"},
        {Platforms::Google, false, AdTypes::ICON, "MarloAds:Displayed:Google:ICON:Pebble Kart"},
        {Platforms::Apple, false, AdTypes::NATIVEVIDEO, "MarloAds:Displayed:Apple:NATIVEVIDEO:Pebble Kart"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        montest::AnalyticsClearEvents();
        // Set after start-up, since the id takes the platform at the moment of sending. A click on
        // Amazon for INTERSTITIALVIDEO thus gives "MarloAds:Clicked:Amazon:INTERSTITIALVIDEO:"
        // followed by the game name.
        SharedUtils::Platform = c.platform;
        if (c.click) tessel->CrossPromoAdClicked(c.type, "Pebble Kart");
        else tessel->CrossPromoAdDisplayed(c.type, "Pebble Kart");
        EXPECT_EQ(montest::DesignEvents(), std::vector<std::string>{c.id});
    }
}

TEST_F(GameAnalyticsTest, EventsBeforeStartUpAreStoppedByTheGuard) {
    CreateTessel();
    // The controller exists but Initialize was never called, so the event is lost and not held
    // back for later.
    AdsManager::LevelFailedEvent(3);
    EXPECT_TRUE(montest::ProgressionEvents().empty());
}

}  // namespace
