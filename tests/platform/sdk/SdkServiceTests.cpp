// The stand-ins inside a running engine.
#include "platform/sdk/SdkService.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/engine/core/Time.h"
#include "platform/storage/Files.h"
#include "tests/support/EngineFixture.h"

namespace {

class SdkServiceTest : public testsupport::EngineTest {};

TEST_F(SdkServiceTest, CallbacksFollowRealTimeEvenWhenTheGameIsAllButStopped) {
    // At this scale half a second of game time would take 500 real seconds, or 30,000 frames. An
    // answer after 30 frames can only come from unscaled time.
    engine::Time::SetTimeScale(0.001f);  // as behind the consent dialog
    sdk::Mediation& mediation = sdk::Mediation::Instance();
    EXPECT_EQ(&mediation, &sdk::SdkService::Current().mediation());
    // No real frame has this number, so it marks the callback as not yet called.
    int loadedFrame = -1;
    mediation.InterstitialReady.Add([&] { loadedFrame = engine::Time::frameCount(); });
    mediation.Init("key");
    mediation.LoadInterstitial();
    const int requestFrame = engine::Time::frameCount();
    Step(29);
    EXPECT_EQ(loadedFrame, -1);
    Step(1);
    EXPECT_EQ(loadedFrame, requestFrame + 30);  // half a second at 60 frames a second
    EXPECT_TRUE(mediation.IsInterstitialReady());
}

TEST_F(SdkServiceTest, JournalLinesGoToTheDataFolderWithTheirFrame) {
    Step(3);
    sdk::Attribution::Instance().Connect("Q7K2M9X4B1N8V5C3Z6L0P2R7T9W4Y1H8");
    sdk::NativeServices::Instance().ShowAlert("Purchase Failed", " You need 25 coins to buy this item.", {"Ok"});
    auto text = storage::ReadFile((dataDir / "sdk-journal.jsonl").string());
    ASSERT_TRUE(text);
    std::vector<engine::Json> lines;
    // Cuts the text at newlines. A last line without its newline would be left out, so the count
    // of three also shows that lines end properly.
    for (size_t at = 0, end; (end = text->find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(engine::Json::parse(text->substr(at, end - at)));
    ASSERT_EQ(lines.size(), 3u);
    // Written while the engine started, before the test's own calls; those two follow it.
    EXPECT_EQ(lines[0]["event"], "RunStarted");
    EXPECT_EQ(lines[1]["sdk"], "attribution");
    EXPECT_EQ(lines[1]["frame"], 3);
    // Looks for the first 12 characters only, so a shortened key is found as well as a whole one.
    EXPECT_EQ(text->find("Q7K2M9X4B1N8"), std::string::npos);
    EXPECT_NE(text->find("Purchase Failed"), std::string::npos);
}

TEST_F(SdkServiceTest, AnInstalledImplementationTakesOver) {
    sdk::Journal journal;
    sdk::StandInAttribution other(journal);
    sdk::Attribution::Install(&other);
    sdk::Attribution::Instance().Connect("key");
    sdk::Attribution::Install(nullptr);
    EXPECT_EQ(other.connections(), 1);
    EXPECT_EQ(&sdk::Attribution::Instance(), &sdk::SdkService::Current().attribution());
}

TEST_F(SdkServiceTest, EachEngineStartsFreshButKeepsScheduledNotifications) {
    sdk::LocalNotification reminder;
    reminder.body = "Come back!";
    sdk::NativeServices::Instance().ScheduleLocalNotification(reminder);
    sdk::Mediation::Instance().Init("key");
    StartEngine();  // a restart of the app
    // Initialisation lives in memory and is gone after the restart, while the notification comes
    // back from the data folder.
    EXPECT_FALSE(sdk::SdkService::Current().mediation().initialized());
    auto scheduled = sdk::NativeServices::Instance().ScheduledNotifications();
    ASSERT_EQ(scheduled.size(), 1u);
    EXPECT_EQ(scheduled[0].body, "Come back!");
}

}  // namespace
