/*
 * Keeps local notifications and a queue of dialogs in memory, journals what happens to them and
 * tells listeners. A notification gets its id when scheduled, waits in scheduled_, and
 * DeliverDueNotifications copies it to shown_ once its date has passed. The constructor loads both
 * lists and the id counter from the file, and changes to them write the whole file again. Dialogs
 * are not saved: they queue in dialogs_, and PressButton answers the front one. Remote
 * notifications and registration results are passed straight to listeners.
 */
#include "platform/sdk/StandInNativeServices.h"

#include <stdexcept>

#include "platform/engine/core/Log.h"
#include "platform/storage/Files.h"

namespace sdk {
namespace {

constexpr const char* kNativeSdk = "native";
// A few notifications; anything larger is not the service's file.
constexpr std::size_t kMaxFileBytes = 1u << 20;
using engine::Json;
using std::chrono::system_clock;

// Zero means no repeat, for None as for a value outside the enum. DeliverDueNotifications relies
// on this to tell one-off notifications from repeating ones.
std::chrono::seconds IntervalLength(RepeatInterval interval) {
    switch (interval) {
        case RepeatInterval::None:
            return std::chrono::seconds(0);
        case RepeatInterval::Minute:
            return std::chrono::minutes(1);
        case RepeatInterval::Hour:
            return std::chrono::hours(1);
        case RepeatInterval::Day:
            return std::chrono::hours(24);
        case RepeatInterval::Week:
            return std::chrono::hours(24 * 7);
    }
    return std::chrono::seconds(0);
}

// Compares with the names ToString gives, so writing and reading cannot drift apart. A new
// interval must be added to this list as well, or its saved notifications will not load. On false,
// out is left as it was.
bool ParseInterval(const std::string& text, RepeatInterval& out) {
    for (auto i : {RepeatInterval::None, RepeatInterval::Minute, RepeatInterval::Hour, RepeatInterval::Day, RepeatInterval::Week})
        if (text == ToString(i)) {
            out = i;
            return true;
        }
    return false;
}

// Drops what is below a millisecond: a date 1.0005 s after the epoch becomes 1000, so a reloaded
// notification can fire a fraction earlier than first asked.
long long ToMilliseconds(system_clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

// Serves both the saved file and the journal entry for scheduling, so a change of keys here shows
// in both. FromJson must read the same keys.
Json ToJson(const LocalNotification& n) {
    return {{"id", n.id},
            {"title", n.title},
            {"body", n.body},
            {"tickerText", n.tickerText},
            {"soundName", n.soundName},
            {"largeIcon", n.largeIcon},
            {"userInfo", n.userInfo},
            {"fireDateMs", ToMilliseconds(n.fireDate)},
            {"repeatInterval", ToString(n.repeatInterval)},
            {"hasAction", n.hasAction},
            {"actionLabel", n.actionLabel}};
}

LocalNotification FromJson(const Json& j) {
    LocalNotification n;
    // The id and the fire date are required, and at() throws without them; the other fields fall
    // back to defaults when absent.
    n.id = j.at("id").get<std::string>();
    n.title = j.value("title", "");
    n.body = j.value("body", "");
    n.tickerText = j.value("tickerText", "");
    n.soundName = j.value("soundName", "");
    n.largeIcon = j.value("largeIcon", "");
    n.userInfo = j.value("userInfo", std::map<std::string, std::string>{});
    n.fireDate = system_clock::time_point(std::chrono::milliseconds(j.at("fireDateMs").get<long long>()));
    // The throw reaches Load, so one unknown interval makes the whole file count as damaged
    // instead of silently turning a repeating notification into a one-off.
    if (!ParseInterval(j.value("repeatInterval", "None"), n.repeatInterval))
        throw std::invalid_argument("unknown repeat interval");
    n.hasAction = j.value("hasAction", false);
    n.actionLabel = j.value("actionLabel", "");
    return n;
}

}  // namespace

const char* ToString(RepeatInterval interval) {
    switch (interval) {
        case RepeatInterval::None:
            return "None";
        case RepeatInterval::Minute:
            return "Minute";
        case RepeatInterval::Hour:
            return "Hour";
        case RepeatInterval::Day:
            return "Day";
        case RepeatInterval::Week:
            return "Week";
    }
    return "?";
}

const char* ToString(ShareResult result) { return result == ShareResult::Closed ? "closed" : "shared"; }

// An empty folder leaves file_ empty, which Load and Save both take as the sign to do nothing.
StandInNativeServices::StandInNativeServices(Journal& journal, std::string dataFolder) : journal_(journal) {
    if (!dataFolder.empty()) file_ = dataFolder + "/notifications.json";
    Load();
}

void StandInNativeServices::Load() {
    if (file_.empty()) return;
    // Temporaries of a write cut off by the end of the process are stale at start.
    storage::RemoveLeftoverTemporaries(file_);
    const storage::ReadResult read = storage::ReadRegularFile(file_, kMaxFileBytes);
    // No file yet is the normal first run, so it passes without a warning.
    if (read.status == storage::ReadStatus::Missing) return;
    // A file above kMaxFileBytes, 1048576 bytes, also ends up here, as do links and folders, since
    // ReadRegularFile refuses them.
    if (read.status == storage::ReadStatus::Unreadable) {
        engine::Log::Warning("native services: notifications file cannot be read (" + read.error +
                             "); starting with no scheduled notifications");
        return;
    }
    const std::string* text = &read.bytes;
    try {
        // Measured before parsing, so that deeply nested text is turned away before the parser has
        // to descend into it.
        if (engine::JsonNesting(*text) > engine::kMaxJsonNesting) throw std::runtime_error("nested too deeply");
        if (text->find('\0') != std::string::npos) throw std::runtime_error("holds a NUL byte");
        Json doc = Json::parse(*text);
        // Both lists are built aside and moved in at the end. If one entry throws, the members
        // still hold their initial values instead of half a file.
        std::vector<LocalNotification> scheduled, shown;
        for (const auto& n : doc.at("Scheduled")) scheduled.push_back(FromJson(n));
        // A file without "Shown" is accepted, whereas a missing "Scheduled" throws and counts as
        // damage.
        for (const auto& n : doc.value("Shown", Json::array())) shown.push_back(FromJson(n));
        // Read before the moves below, because a value of the wrong type throws here too.
        nextId_ = doc.value("NextId", 1LL);
        scheduled_ = std::move(scheduled);
        shown_ = std::move(shown);
    } catch (const std::exception& e) {
        // Keep the damaged file beside the new one rather than overwrite it unseen.
        std::string error;
        storage::WriteFileAtomic(file_ + ".damaged", *text, &error);
        engine::Log::Warning("native services: " + file_ + " is damaged (" + e.what() +
                             "); starting with no scheduled notifications, old file kept as .damaged");
    }
}

void StandInNativeServices::Save() {
    if (file_.empty()) return;
    Json doc = {{"NextId", nextId_}, {"Scheduled", Json::array()}, {"Shown", Json::array()}};
    for (const auto& n : scheduled_) doc["Scheduled"].push_back(ToJson(n));
    for (const auto& n : shown_) doc["Shown"].push_back(ToJson(n));
    std::string error;
    // A failed write is logged and nothing more: the lists in memory stay valid, and the next
    // change tries to write them again.
    if (!storage::WriteFileAtomic(file_, doc.dump(2), &error))
        engine::Log::Warning("native services: notifications not saved: " + error);
}

void StandInNativeServices::RegisterNotificationTypes(unsigned types) {
    // Types add up over calls: registering badge and later sound leaves both bits set, while the
    // journal shows the types of this call. They are not saved to the file.
    registeredTypes_ |= types;
    journal_.Call(kNativeSdk, "RegisterNotificationTypes",
                  {{"badge", (types & NotificationBadge) != 0},
                   {"sound", (types & NotificationSound) != 0},
                   {"alert", (types & NotificationAlert) != 0}});
}

void StandInNativeServices::CancelAllLocalNotifications() {
    // Journalled before the clear, while the count is still known. Notifications already shown
    // stay, and nextId_ runs on, so cancelled ids are not handed out again.
    journal_.Call(kNativeSdk, "CancelAllLocalNotifications", {{"cancelled", scheduled_.size()}});
    scheduled_.clear();
    Save();
}

void StandInNativeServices::ClearShownNotifications() {
    journal_.Call(kNativeSdk, "ClearShownNotifications", {{"cleared", shown_.size()}});
    shown_.clear();
    Save();
}

std::string StandInNativeServices::ScheduleLocalNotification(const LocalNotification& notification) {
    LocalNotification n = notification;
    // Replaces an id set by the caller. With a fresh counter the ids are local-1, local-2 and so
    // on; the counter is saved too, so the next run continues from there.
    n.id = "local-" + std::to_string(nextId_++);
    Json details = ToJson(n);
    journal_.Call(kNativeSdk, "ScheduleLocalNotification", details);
    scheduled_.push_back(n);
    Save();
    return n.id;
}

// Works in three steps: collect what is due and move the schedule on, record and save it, then
// tell listeners. Notifications go out in the order they were scheduled, not by fire date.
int StandInNativeServices::DeliverDueNotifications(system_clock::time_point now) {
    int fired = 0;
    std::vector<LocalNotification> due;
    for (auto it = scheduled_.begin(); it != scheduled_.end();) {
        // One dated exactly now is due.
        if (it->fireDate > now) {
            ++it;
            continue;
        }
        // Copied before the date moves on, so listeners and shown_ get the date that fired.
        due.push_back(*it);
        const auto step = IntervalLength(it->repeatInterval);
        // One-off notifications leave the schedule here. The check also guards the loop below,
        // which would not end with a step of zero.
        if (step.count() == 0) {
            it = scheduled_.erase(it);
            continue;
        }
        while (it->fireDate <= now) it->fireDate += step;  // missed repeats collapse into one
        // With a step of one minute, a date of 12:00:00 and now at 12:03:30, the date moves to
        // 12:04:00 and the notification fires once, not four times.
        ++it;
    }
    for (const auto& n : due) {
        shown_.push_back(n);
        journal_.Event(kNativeSdk, "LocalNotificationReceived", {{"id", n.id}, {"body", n.body}});
        ++fired;
    }
    // Saved before listeners run, so what they schedule or cancel is written on top of a finished
    // state.
    if (fired) Save();
    // Walks the local list because a listener may change scheduled_ and shown_.
    for (const auto& n : due) LocalNotificationReceived.Raise(n);
    return fired;
}

// A repeating notification that has fired is in both lists under the same id. The scheduled one is
// found first, so listeners get its next date. An unknown id raises nothing and returns false.
bool StandInNativeServices::LaunchFromNotification(const std::string& id) {
    for (const auto* list : {&scheduled_, &shown_})
        for (const auto& n : *list)
            if (n.id == id) {
                // Listeners get a copy, since one of them may clear the list that n lives in. The
                // return right after the call keeps the loops from going on over a changed list.
                LocalNotification copy = n;
                journal_.Event(kNativeSdk, "LaunchedWithLocalNotification", {{"id", id}});
                LaunchedWithLocalNotification.Raise(copy);
                return true;
            }
    return false;
}

// launchedApp chooses the journal event and the callback list alike, so exactly one of the two
// lists is raised.
void StandInNativeServices::ReceiveRemoteNotification(const RemoteNotification& notification, bool launchedApp) {
    journal_.Event(kNativeSdk, launchedApp ? "LaunchedWithRemoteNotification" : "RemoteNotificationReceived",
                   {{"body", notification.body}});
    if (launchedApp) LaunchedWithRemoteNotification.Raise(notification);
    else RemoteNotificationReceived.Raise(notification);
}

void StandInNativeServices::FinishRemoteRegistration(const std::string& deviceToken, const std::string& error) {
    // The journal gets the error but not the device token, which goes to the listeners alone.
    journal_.Event(kNativeSdk, "RemoteRegistrationFinished", {{"error", error}});
    RemoteRegistrationFinished.Raise(deviceToken, error);
}

// The anchor is journalled and not kept; the share dialog does not depend on it.
void StandInNativeServices::SetSharePopoverAnchor(float x, float y) {
    journal_.Call(kNativeSdk, "SetSharePopoverAnchor", {{"x", x}, {"y", y}});
}

void StandInNativeServices::ShowShareSheet(const std::string& text, const std::string& url,
                                           std::function<void(ShareResult)> completion) {
    journal_.Call(kNativeSdk, "ShowShareSheet", {{"text", text}, {"url", url}});
    // The sheet reports back when a button is pressed, not when it is queued: "Share" gives
    // Shared, "Cancel" gives Closed. An empty completion is allowed.
    auto answer = [completion = std::move(completion)](const std::string& pressed) {
        if (completion) completion(pressed == "Share" ? ShareResult::Shared : ShareResult::Closed);
    };
    dialogs_.push_back({{DialogKind::ShareSheet, "Share", text, {"Share", "Cancel"}, url}, std::move(answer)});
}

void StandInNativeServices::ShowAlert(const std::string& title, const std::string& message,
                                      const std::vector<std::string>& buttons,
                                      std::function<void(const std::string&)> completion) {
    std::vector<std::string> shown = buttons;
    // An alert with no button could never be closed.
    if (shown.empty()) shown.push_back("OK");
    // Journals the buttons as shown, so an alert asked for without buttons is recorded with "OK",
    // which is also what its completion receives.
    journal_.Call(kNativeSdk, "ShowAlert", {{"title", title}, {"message", message}, {"buttons", shown}});
    dialogs_.push_back({{DialogKind::Alert, title, message, shown, {}}, std::move(completion)});
}

void StandInNativeServices::RequestStoreReview() {
    journal_.Call(kNativeSdk, "RequestStoreReview");
    auto answer = [this](const std::string& pressed) {
        // "Not Now" closes the prompt without telling listeners.
        if (pressed == "Rate") RatePressed.Raise();
    };
    dialogs_.push_back(
        {{DialogKind::RatingPrompt, "Enjoying the game?", "Tap Rate to leave a rating on the store.", {"Rate", "Not Now"}, {}},
         std::move(answer)});
}

// Returns a copy, which stays valid after the dialog has been answered and removed.
std::optional<StandInNativeServices::Dialog> StandInNativeServices::CurrentDialog() const {
    if (dialogs_.empty()) return std::nullopt;
    return dialogs_.front().dialog;
}

bool StandInNativeServices::PressButton(const std::string& title) {
    if (dialogs_.empty()) return false;
    const auto& buttons = dialogs_.front().dialog.buttons;
    // The title must match exactly. A wrong one leaves the dialog open and the queue unchanged.
    if (std::find(buttons.begin(), buttons.end(), title) == buttons.end()) return false;
    // Moved out so that the title and the answer outlive the removal from the queue.
    OpenDialog answered = std::move(dialogs_.front());
    dialogs_.pop_front();  // before the answer runs: it may open the next dialog
    journal_.Event(kNativeSdk, "DialogAnswered", {{"title", answered.dialog.title}, {"pressed", title}});
    if (answered.answer) answered.answer(title);
    return true;
}

}  // namespace sdk
