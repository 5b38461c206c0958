#pragma once
// Our native-services package. Scheduled notifications persist in a file in the data folder,
// so the next run sees what this one left. Alerts, the share sheet and the rating prompt
// are dialogs in a queue: the front end draws the first, and a press on one of its buttons
// (by the player, or by a test through PressButton) answers it.
#include <deque>
#include <optional>

#include "platform/sdk/Journal.h"
#include "platform/sdk/NativeServices.h"

namespace sdk {

class StandInNativeServices final : public NativeServices {
public:
    // `dataFolder` empty: nothing persists.
    StandInNativeServices(Journal& journal, std::string dataFolder);

    void RegisterNotificationTypes(unsigned types) override;
    void CancelAllLocalNotifications() override;
    void ClearShownNotifications() override;
    std::string ScheduleLocalNotification(const LocalNotification& notification) override;
    std::vector<LocalNotification> ScheduledNotifications() const override { return scheduled_; }
    void SetSharePopoverAnchor(float x, float y) override;
    void ShowShareSheet(const std::string& text, const std::string& url, std::function<void(ShareResult)> completion) override;
    void ShowAlert(const std::string& title, const std::string& message, const std::vector<std::string>& buttons,
                   std::function<void(const std::string&)> completion = {}) override;
    void RequestStoreReview() override;
    std::vector<LeaderboardInfo> Leaderboards() const override { return leaderboards_; }

    // --- dialogs, for the front end and tests ---
    enum class DialogKind { Alert, ShareSheet, RatingPrompt };
    struct Dialog {
        DialogKind kind;
        std::string title;
        std::string message;
        std::vector<std::string> buttons;
        std::string link;  // the share sheet's address, shown whole on a line of its own
    };
    bool IsDialogShown() const { return !dialogs_.empty(); }
    std::optional<Dialog> CurrentDialog() const;
    // Answers the dialog on top; false when none is shown or it has no such button.
    bool PressButton(const std::string& title);

    // --- the outside world, for tests and the autoplay ---
    // Notifications due by `now` fire (received while running); repeating ones move on to
    // their next date. Returns how many fired.
    int DeliverDueNotifications(std::chrono::system_clock::time_point now);
    std::vector<LocalNotification> ShownNotifications() const { return shown_; }
    unsigned registeredTypes() const { return registeredTypes_; }
    // The app was started from a notification it scheduled (scheduled or already shown).
    bool LaunchFromNotification(const std::string& id);
    void ReceiveRemoteNotification(const RemoteNotification& notification, bool launchedApp);
    void FinishRemoteRegistration(const std::string& deviceToken, const std::string& error);
    // The game-services settings.
    void SetLeaderboards(std::vector<LeaderboardInfo> leaderboards) { leaderboards_ = std::move(leaderboards); }
    const std::string& notificationsFile() const { return file_; }

private:
    struct OpenDialog {
        Dialog dialog;
        std::function<void(const std::string&)> answer;
    };
    void Load();
    void Save();

    Journal& journal_;
    std::string file_;
    unsigned registeredTypes_ = 0;
    long long nextId_ = 1;
    std::vector<LocalNotification> scheduled_;
    std::vector<LocalNotification> shown_;
    std::deque<OpenDialog> dialogs_;
    std::vector<LeaderboardInfo> leaderboards_;
};

}  // namespace sdk
