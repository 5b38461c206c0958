#pragma once
// The native-services package: local notifications, the share sheet, alert dialogs, the
// store's rating prompt and the game services' leaderboard settings.
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/engine/core/CallbackList.h"

namespace sdk {

enum NotificationType : unsigned { NotificationBadge = 1u, NotificationSound = 2u, NotificationAlert = 4u };
enum class RepeatInterval { None, Minute, Hour, Day, Week };
const char* ToString(RepeatInterval interval);

struct LocalNotification {
    std::string id;  // given by ScheduleLocalNotification
    std::string title;
    std::string body;
    std::string tickerText;
    std::string soundName;
    std::string largeIcon;
    std::map<std::string, std::string> userInfo;
    std::chrono::system_clock::time_point fireDate;
    RepeatInterval repeatInterval = RepeatInterval::None;
    bool hasAction = false;
    std::string actionLabel;
};

struct RemoteNotification {
    std::string body;
    std::map<std::string, std::string> userInfo;
};

enum class ShareResult { Closed, Shared };
const char* ToString(ShareResult result);  // "closed", "shared"

enum class LeaderboardTimeScope { Today, Week, AllTime };

struct LeaderboardInfo {
    std::string globalId;    // the same on every platform
    std::string platformId;  // the store's own id
    std::string title;
};

class NativeServices {
public:
    virtual ~NativeServices() = default;
    static NativeServices& Instance();
    static void Install(NativeServices* implementation);  // nullptr restores the default

    // Local notifications. Scheduled ones outlive the app.
    virtual void RegisterNotificationTypes(unsigned types) = 0;
    virtual void CancelAllLocalNotifications() = 0;
    virtual void ClearShownNotifications() = 0;
    virtual std::string ScheduleLocalNotification(const LocalNotification& notification) = 0;  // its id
    virtual std::vector<LocalNotification> ScheduledNotifications() const = 0;

    engine::CallbackList<const std::string&, const std::string&> RemoteRegistrationFinished;  // token, error
    engine::CallbackList<const LocalNotification&> LaunchedWithLocalNotification;
    engine::CallbackList<const RemoteNotification&> LaunchedWithRemoteNotification;
    engine::CallbackList<const LocalNotification&> LocalNotificationReceived;
    engine::CallbackList<const RemoteNotification&> RemoteNotificationReceived;

    // The share sheet; on tablets it points at the anchor (screen pixels).
    virtual void SetSharePopoverAnchor(float x, float y) = 0;
    virtual void ShowShareSheet(const std::string& text, const std::string& url, std::function<void(ShareResult)> completion) = 0;

    // An alert with one or more buttons; the completion gets the pressed button's title.
    virtual void ShowAlert(const std::string& title, const std::string& message, const std::vector<std::string>& buttons,
                           std::function<void(const std::string&)> completion = {}) = 0;

    // The store's in-app rating prompt, shown now.
    virtual void RequestStoreReview() = 0;
    engine::CallbackList<> RatePressed;

    virtual std::vector<LeaderboardInfo> Leaderboards() const = 0;
};

}  // namespace sdk
