/*
 * Starts the notification manager on a recording native service and checks what it cancels,
 * registers and schedules. Launch plays one start of the game: the manager wakes with its fields
 * already set and has one frame to do its work. The rule behind most of these tests is that a
 * start clears what was pending before it schedules, so at most one reminder is ever left. A
 * second manager, and likewise a second leaderboard manager, must remove itself without disturbing
 * the first.
 */
#include <gmock/gmock.h>

#include <chrono>
#include <set>

#include "kit/shell/Zelk_LeaderboardManager.h"
#include "kit/shell/Zelk_NotificationManager.h"
#include "platform/engine/core/Application.h"
#include "platform/engine/core/Random.h"
#include "platform/sdk/SdkService.h"
#include "tests/kit/shell/ShellFixture.h"

using namespace Marlowood::Zelkora;
using engine::SceneObject;

namespace {

class Notifications : public shelltest::ShellTest {
protected:
    // The object is held inactive while the fields are filled, because a manager that woke on an
    // empty message list would schedule nothing. The single frame lets its start code run before
    // the test looks at the service.
    Zelk_NotificationManager* Launch(int hours, std::vector<std::string> messages) {
        SceneObject* o = SceneObject::Create("Notifications");
        o->SetActive(false);
        auto* n = o->AddComponent<Zelk_NotificationManager>();
        n->TimeValue = hours;
        n->Title = "Zelkora";
        n->Messages = std::move(messages);
        o->SetActive(true);
        Step();
        return n;
    }
    // Whole seconds until the reminder fires, measured against the clock now. Callers allow a
    // difference of 5 seconds for the time that passed since it was scheduled.
    static long long SecondsFromNow(const sdk::LocalNotification& n) {
        return std::chrono::duration_cast<std::chrono::seconds>(n.fireDate - std::chrono::system_clock::now()).count();
    }
};

TEST_F(Notifications, AStartReplacesEverythingByOneHourlyReminder) {
    // A leftover reminder from an earlier run. The later size of 1, rather than 2, shows that it
    // was cancelled before the new one was added.
    native.scheduled.push_back({});
    Launch(24, {"Come back!"});
    EXPECT_EQ(native.cancelAllCalls, 1);
    EXPECT_EQ(native.clearShownCalls, 1);
    EXPECT_EQ(native.registeredTypes, sdk::NotificationBadge | sdk::NotificationSound | sdk::NotificationAlert);
    ASSERT_EQ(native.scheduled.size(), 1u);
    const auto& n = native.scheduled[0];
    // 24 hours times 3600 gives 86400 seconds to the first firing. The hourly interval applies to
    // the repeats after that.
    EXPECT_NEAR(static_cast<double>(SecondsFromNow(n)), 86400.0, 5.0);
    EXPECT_EQ(n.repeatInterval, sdk::RepeatInterval::Hour);
    EXPECT_EQ(n.body, "Come back!");
    EXPECT_EQ(n.tickerText, "Come back!");
    EXPECT_EQ(n.title, "Zelkora");
    EXPECT_EQ(n.soundName, "Notification.mp3");
    EXPECT_EQ(n.largeIcon, "Icon.png");
    EXPECT_EQ(n.userInfo, (std::map<std::string, std::string>{{"data", "custom data"}}));
    EXPECT_TRUE(n.hasAction);
    EXPECT_EQ(n.actionLabel, "alert action");
}

TEST_F(Notifications, TwoStartsLeaveOnePendingReminder) {
    Launch(24, {"a", "b", "c"});
    // Starts the engine anew, so the second Launch acts as another run of the game and not as a
    // duplicate manager in the same run.
    StartEngine();
    Launch(24, {"a", "b", "c"});
    EXPECT_EQ(native.scheduled.size(), 1u);
    EXPECT_THAT(native.scheduled[0].body, testing::AnyOf("a", "b", "c"));
}

TEST_F(Notifications, TheReminderTextIsDrawnApartFromTheGamesSeededSequence) {
    std::vector<std::string> messages;
    for (int i = 0; i < 32; ++i) messages.push_back("message " + std::to_string(i));
    Zelk_NotificationManager* n = Launch(24, messages);
    std::set<std::string> bodies;
    for (int launch = 0; launch < 12; ++launch) {
        // If the text came from the engine's generator, the same seed would pick the same message
        // in all twelve rounds and the set would end with a single entry.
        engine::Random::Seed(7);  // every launch seeds the engine's generator alike
        bodies.insert(n->CreateNotification(3600, sdk::RepeatInterval::Hour).body);
        // This draw comes after the reminder was made and is compared with the first draw from a
        // fresh seed of 7. They match only if making the reminder took nothing from the game's
        // sequence.
        const int next = engine::Random::Range(0, 1 << 30);
        engine::Random::Seed(7);
        EXPECT_EQ(next, engine::Random::Range(0, 1 << 30)) << "the game's sequence moved";
    }
    EXPECT_GT(bodies.size(), 1u);
}

TEST_F(Notifications, TwoStartsWithThePackageStandInLeaveOnePendingReminder) {
    // Removes the recording service, so the checks below ask the SDK service for its pending
    // reminders instead of reading native.
    sdk::NativeServices::Install(nullptr);
    Launch(24, {"a"});
    ASSERT_EQ(sdk::SdkService::Current().native().ScheduledNotifications().size(), 1u);
    StartEngine();  // the stand-in reads what the last run left
    Launch(24, {"a"});
    const auto pending = sdk::SdkService::Current().native().ScheduledNotifications();
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].body, "a");
    EXPECT_EQ(pending[0].repeatInterval, sdk::RepeatInterval::Hour);
}

TEST_F(Notifications, LongDelaysDoNotOverflow) {
    // 600,000 hours of seconds do not fit in 32 bits.
    Launch(600000, {"far"});
    ASSERT_EQ(native.scheduled.size(), 1u);
    // 600000 times 3600 is 2,160,000,000, just above the signed 32-bit limit of 2,147,483,647. The
    // product has to be formed in a wider type or the date would come out wrong.
    EXPECT_NEAR(static_cast<double>(SecondsFromNow(native.scheduled[0])), 600000.0 * 3600.0, 5.0);
}

TEST_F(Notifications, WithoutMessagesNoReminderIsScheduledAndAWarningIsLogged) {
    native.scheduled.push_back({});
    // An empty list leaves nothing to draw from, so the start stops after the cancelling and logs
    // a warning.
    Launch(24, {});
    EXPECT_TRUE(native.scheduled.empty()) << "the old ones are still cancelled";
    EXPECT_EQ(CountLog("no reminder messages"), 1);
}

TEST_F(Notifications, ServiceEventsAreLoggedWhileEnabled) {
    Zelk_NotificationManager* n = Launch(1, {"x"});
    native.LocalNotificationReceived.Raise(sdk::LocalNotification{});
    native.RemoteRegistrationFinished.Raise("token", "no network");
    EXPECT_EQ(CountLog("Application received local notification."), 1);
    EXPECT_EQ(CountLog("Request to register for remote notification finished. Error = no network."), 1);
    // Switching the object off must detach its handlers. The event raised next leaves the count at
    // 1, where a handler still attached would make it 2.
    n->sceneObject().SetActive(false);
    native.LocalNotificationReceived.Raise(sdk::LocalNotification{});
    EXPECT_EQ(CountLog("Application received local notification."), 1);
    n->UpdateTitleValue();
    EXPECT_EQ(n->Title, engine::Application::productName());
}

TEST_F(Notifications, ASecondManagerDestroysItself) {
    Zelk_NotificationManager* first = Launch(24, {"x"});
    SceneObject* o = SceneObject::Create("Notifications2");
    engine::Ref<SceneObject> ref(o);
    o->AddComponent<Zelk_NotificationManager>();
    ASSERT_TRUE(ref);
    EXPECT_FALSE(ref->activeSelf()) << "switched off at once";
    Step();
    EXPECT_FALSE(ref) << "gone by the end of the frame";
    EXPECT_EQ(Zelk_NotificationManager::Instance.Get(), first);
    // The count is still the one from the first start, so the duplicate never got as far as
    // cancelling the pending reminder.
    EXPECT_EQ(native.cancelAllCalls, 1);
}

TEST_F(Notifications, LeaderboardIdsComeFromTheGameServicesInOrder) {
    native.leaderboards = {{"best_score", "CgkI1", "Best"}, {"most_parcels", "CgkI2", "Parcels"}};
    auto* board = SceneObject::Create("Leaderboard")->AddComponent<Zelk_LeaderboardManager>();
    board->ExtractGID();
    // The list keeps the first value of each entry, in the order the service gives them, and not
    // the store's own identifier.
    EXPECT_THAT(board->m_leaderboardGIDList, testing::ElementsAre("best_score", "most_parcels"));
    EXPECT_FALSE(board->CreateLeaderboardWithGlobalID("best_score"));
    SceneObject* o = SceneObject::Create("Leaderboard2");
    engine::Ref<SceneObject> ref(o);
    o->AddComponent<Zelk_LeaderboardManager>();
    ASSERT_TRUE(ref);
    EXPECT_FALSE(ref->activeSelf()) << "switched off at once";
    Step();
    EXPECT_FALSE(ref) << "gone by the end of the frame";
}

}  // namespace
