#include "platform/sdk/StandInNativeServices.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/engine/core/Log.h"
#include "platform/storage/Files.h"

namespace {

using namespace std::chrono;
using ::testing::ElementsAre;
using Kind = sdk::StandInNativeServices::DialogKind;

// Process id and test name together make the folder, so tests run at the same time in separate
// processes do not load each other's notifications.
class NativeServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = (std::filesystem::temp_directory_path() / ("zelk-native-" + std::to_string(::getpid()) + "-" +
                                                            ::testing::UnitTest::GetInstance()->current_test_info()->name()))
                     .string();
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    // Fills the text, icon, action and user data fields, so that one lost on the way to disk and
    // back can show up as a difference. It repeats hourly; a test that wants a single firing has
    // to reset the interval.
    static sdk::LocalNotification Reminder(system_clock::time_point fireDate) {
        sdk::LocalNotification n;
        n.title = "Zelkora Delivery";
        n.body = "Your parcels are waiting!";
        n.tickerText = n.body;
        n.soundName = "Notification.mp3";
        n.largeIcon = "Icon.png";
        n.userInfo = {{"data", "custom data"}};
        n.fireDate = fireDate;
        n.repeatInterval = sdk::RepeatInterval::Hour;
        n.hasAction = true;
        n.actionLabel = "alert action";
        return n;
    }
    std::string folder;
    sdk::Journal journal;
    // A fixed point in whole seconds. Deliveries are asked for at offsets from it, so results do
    // not depend on the real clock, and comparing dates after a reload loses no fraction.
    const system_clock::time_point start = system_clock::time_point(seconds(1'700'000'000));
};

// Each start cancels the last run's reminder and schedules one; a restart sees it.
TEST_F(NativeServicesTest, ScheduledNotificationsOutliveTheRun) {
    // The service goes out of scope at the end of each round, so the second round can only know
    // the first reminder from the folder. It finds one, cancels it and schedules its own, which
    // leaves one rather than two.
    for (int run = 0; run < 2; ++run) {
        sdk::StandInNativeServices native(journal, folder);
        EXPECT_EQ(native.ScheduledNotifications().size(), run == 0 ? 0u : 1u);
        native.CancelAllLocalNotifications();
        native.ClearShownNotifications();
        native.RegisterNotificationTypes(sdk::NotificationBadge | sdk::NotificationSound | sdk::NotificationAlert);
        std::string id = native.ScheduleLocalNotification(Reminder(start + hours(24)));
        EXPECT_FALSE(id.empty());
        // The three flags combine into the lowest three bits, 4 + 2 + 1 = 7.
        EXPECT_EQ(native.registeredTypes(), 7u);
    }
    sdk::StandInNativeServices restarted(journal, folder);
    auto scheduled = restarted.ScheduledNotifications();
    // The reminder of the first run, local-1, was cancelled, yet its number is not handed out
    // again. The counter therefore has to be stored along with the list and not worked out from
    // what is still scheduled.
    ASSERT_EQ(scheduled.size(), 1u);
    const auto& n = scheduled[0];
    EXPECT_EQ(n.id, "local-2");  // ids keep counting across runs
    EXPECT_EQ(n.body, "Your parcels are waiting!");
    EXPECT_EQ(n.fireDate, start + hours(24));
    EXPECT_EQ(n.repeatInterval, sdk::RepeatInterval::Hour);
    EXPECT_EQ(n.userInfo.at("data"), "custom data");
    EXPECT_EQ(n.largeIcon, "Icon.png");
    EXPECT_TRUE(n.hasAction);
    EXPECT_EQ(n.actionLabel, "alert action");
}

TEST_F(NativeServicesTest, DueNotificationsFireAndRepeatingOnesMoveOn) {
    sdk::StandInNativeServices native(journal, folder);
    std::vector<std::string> received;
    native.LocalNotificationReceived.Add([&](const sdk::LocalNotification& n) { received.push_back(n.id); });
    // This one fires once, an hour after the start; the second first fires at two hours and then
    // hourly.
    auto once = Reminder(start + hours(1));
    once.repeatInterval = sdk::RepeatInterval::None;
    std::string onceId = native.ScheduleLocalNotification(once);
    std::string hourlyId = native.ScheduleLocalNotification(Reminder(start + hours(2)));

    EXPECT_EQ(native.DeliverDueNotifications(start + minutes(59)), 0);
    // A fire date equal to the given time counts as due; a minute earlier nothing was.
    EXPECT_EQ(native.DeliverDueNotifications(start + hours(1)), 1);
    EXPECT_EQ(native.DeliverDueNotifications(start + hours(4) + minutes(30)), 1);  // missed repeats: once
    EXPECT_THAT(received, ElementsAre(onceId, hourlyId));
    auto scheduled = native.ScheduledNotifications();
    ASSERT_EQ(scheduled.size(), 1u);
    // The hourly reminder was due at 2, 3 and 4 hours. It is delivered once at 4:30 and moves to
    // the first repeat after that time, 2 + 3 = 5 hours. The single one has left the list.
    EXPECT_EQ(scheduled[0].fireDate, start + hours(5));
    EXPECT_EQ(native.ShownNotifications().size(), 2u);

    bool launched = false;
    native.LaunchedWithLocalNotification.Add([&](const sdk::LocalNotification& n) { launched = n.id == onceId; });
    // The notification is no longer scheduled but still among the shown ones, and that is enough
    // to launch from it. An id that was never given out returns false.
    EXPECT_TRUE(native.LaunchFromNotification(onceId));
    EXPECT_TRUE(launched);
    EXPECT_FALSE(native.LaunchFromNotification("local-99"));
    native.ClearShownNotifications();
    EXPECT_TRUE(native.ShownNotifications().empty());
}

TEST_F(NativeServicesTest, DamagedNotificationFileIsKeptAndStartsEmpty) {
    const std::string file = folder + "/notifications.json";
    // Three kinds of damage: JSON cut off in the middle, valid JSON whose entry has an id but
    // nothing else, and valid JSON with an array where the object should be. Parsing alone would
    // catch only the first.
    for (const char* damage : {"{\"Scheduled\": [ {\"id\": ", "{\"Scheduled\": [{\"id\": \"x\"}]}", "[]"}) {
        ASSERT_TRUE(storage::WriteFileAtomic(file, damage));
        engine::Log::StartCapture(false);
        // The file is loaded in the constructor, so capturing around this line is enough to see
        // the warning.
        sdk::StandInNativeServices native(journal, folder);
        engine::Log::StopCapture();
        EXPECT_TRUE(native.ScheduledNotifications().empty()) << damage;
        EXPECT_TRUE(engine::Log::CapturedContains("is damaged")) << damage;
        // The damaged bytes are kept unchanged under a second name. The next round expects its own
        // bytes there, so an older copy has to be replaced.
        EXPECT_EQ(storage::ReadFile(file + ".damaged"), std::string(damage));
    }
}

// No regular file of a sensible size in place of the file: said once, and the service
// starts empty without hanging; the temporaries of a write cut off by a kill are removed.
TEST_F(NativeServicesTest, AFileThatCannotBeReadStartsEmptyAndLeftoversGo) {
    namespace fs = std::filesystem;
    const std::string file = folder + "/notifications.json";
    // Opening a pipe for reading can block until someone writes, /dev/zero never ends, and the
    // third file claims 8 GB while holding hardly any data. Reading one of them without looking
    // first would hang or fill memory.
    const std::function<void()> places[] = {
        [&] { ::mkfifo(file.c_str(), 0600); },
        [&] { fs::create_symlink("/dev/zero", file); },
        [&] {
            std::ofstream(file) << "{}";
            fs::resize_file(file, 8ull << 30);
        },
    };
    for (const auto& place : places) {
        // Removes the link or pipe of the round before; for a link, remove_all deletes the link
        // itself and leaves /dev/zero alone.
        fs::remove_all(file);
        place();
        engine::Log::StartCapture(false);
        sdk::StandInNativeServices native(journal, folder);
        engine::Log::StopCapture();
        EXPECT_TRUE(native.ScheduledNotifications().empty());
        EXPECT_TRUE(engine::Log::CapturedContains("notifications file cannot be read (" + file));
    }
    fs::remove_all(file);
    // Named after the notifications file with a .tmp- ending and holding half an object, as a
    // write that was cut off would leave it. Constructing the service is what clears it away.
    ASSERT_TRUE(storage::WriteFileAtomic(file + ".tmp-4242-0", "{\"Sched"));
    sdk::StandInNativeServices native(journal, folder);
    EXPECT_FALSE(fs::exists(file + ".tmp-4242-0"));
}

TEST_F(NativeServicesTest, DialogsQueueAndAnswerWithThePressedTitle) {
    sdk::StandInNativeServices native(journal, "");
    std::vector<std::string> answers;
    // Four dialogs are queued before the first is answered: this alert, the share sheet, the
    // rating prompt and a last alert. They come up in that order.
    native.ShowAlert("Confirm your purchase", "Do you want to buy Shield for 25 Coins?", {"Purchase", "Cancel"},
                     [&](const std::string& pressed) { answers.push_back("purchase: " + pressed); });
    native.SetSharePopoverAnchor(100, 200);
    native.ShowShareSheet("Zelkora Delivery - Google Store \nDeliver!", "https://example.invalid/app",
                          [&](sdk::ShareResult r) { answers.push_back(std::string("share: ") + sdk::ToString(r)); });
    native.RequestStoreReview();
    int ratePressed = 0;
    native.RatePressed.Add([&] { ++ratePressed; });
    native.ShowAlert("Player Unlocked", " You have unlocked Max.", {});  // no button given: one is added

    ASSERT_TRUE(native.IsDialogShown());
    EXPECT_EQ(native.CurrentDialog()->kind, Kind::Alert);
    EXPECT_THAT(native.CurrentDialog()->buttons, ElementsAre("Purchase", "Cancel"));
    // A title that the front dialog does not have is refused and leaves that dialog in place, so
    // the next press still reaches the purchase alert.
    EXPECT_FALSE(native.PressButton("Share"));  // not a button of the dialog on top
    EXPECT_TRUE(native.PressButton("Cancel"));
    EXPECT_EQ(native.CurrentDialog()->kind, Kind::ShareSheet);
    // Cancelling the share sheet still calls its callback, with the result whose text is "closed".
    EXPECT_TRUE(native.PressButton("Cancel"));
    EXPECT_EQ(native.CurrentDialog()->kind, Kind::RatingPrompt);
    EXPECT_TRUE(native.PressButton("Rate"));
    EXPECT_EQ(native.CurrentDialog()->title, "Player Unlocked");
    // The alert was opened with an empty button list, and "OK" is the title it was given.
    EXPECT_TRUE(native.PressButton("OK"));
    EXPECT_FALSE(native.IsDialogShown());
    EXPECT_FALSE(native.PressButton("OK"));

    EXPECT_THAT(answers, ElementsAre("purchase: Cancel", "share: closed"));
    EXPECT_EQ(ratePressed, 1);
    // Six presses give four DialogAnswered entries: the wrong title and the press with no dialog
    // open are not journalled.
    EXPECT_THAT(journal.Names(), ElementsAre("native.ShowAlert", "native.SetSharePopoverAnchor", "native.ShowShareSheet",
                                             "native.RequestStoreReview", "native.ShowAlert", "native:DialogAnswered",
                                             "native:DialogAnswered", "native:DialogAnswered", "native:DialogAnswered"));
}

TEST_F(NativeServicesTest, AnAnswerMayOpenTheNextDialog) {
    sdk::StandInNativeServices native(journal, "");
    native.ShowShareSheet("text", "url", [&](sdk::ShareResult r) {
        // The callback runs inside PressButton and adds a dialog of its own. Removing the answered
        // one must therefore not take away the new one, whichever of the two happens first.
        if (r != sdk::ShareResult::Closed) native.ShowAlert("Share Successfull", "Thank you for sharing our game.", {"Ok"});
    });
    ASSERT_TRUE(native.PressButton("Share"));
    ASSERT_TRUE(native.IsDialogShown());
    EXPECT_EQ(native.CurrentDialog()->title, "Share Successfull");
}

TEST_F(NativeServicesTest, LeaderboardsComeFromTheSettings) {
    sdk::StandInNativeServices native(journal, "");
    EXPECT_TRUE(native.Leaderboards().empty());
    // The first of the three strings becomes globalId, as the check on the second board shows.
    native.SetLeaderboards({{"high_score", "CgkI-high", "High Score"}, {"levels", "CgkI-levels", "Levels"}});
    auto boards = native.Leaderboards();
    ASSERT_EQ(boards.size(), 2u);
    EXPECT_EQ(boards[1].globalId, "levels");
}

}  // namespace
