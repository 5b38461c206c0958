/*
 * Keeps the player reminded through the platform's local notifications. Start clears what earlier
 * runs left behind, registers the notification types and schedules one newly built reminder, in
 * that order. Separately, OnEnable and OnDisable attach and detach logging callbacks for
 * notification events, with subscribed_ recording which state holds. All platform calls go to the
 * one NativeServices object.
 */
#include "kit/shell/Zelk_NotificationManager.h"
#include "kit/shell/SingleInstance.h"

#include <chrono>
#include <random>

#include "kit/core/SharedUtils.h"
#include "platform/engine/core/Application.h"
#include "platform/engine/core/Engine.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/core/Reflection.h"
#include "platform/engine/core/WallClock.h"

namespace Marlowood::Zelkora {

namespace {
sdk::NativeServices& Services() { return sdk::NativeServices::Instance(); }
}  // namespace

void Zelk_NotificationManager::OnCreated() {
    // A later copy leaves before it can replace Instance or be kept across scenes.
    if (Instance && Instance.Get() != this) {
        RemoveDuplicate(*this);
        return;
    }
    Instance = this;
    engine::KeepAcrossScenes(sceneObject());
}

void Zelk_NotificationManager::Start() {
    // Cancelling must come before scheduling, or it would remove the new reminder as well.
    // Interval is set here too, ahead of its use in ScheduleNotification, so the repeat is hourly
    // whatever the field held before.
    CancelAllLocalNotifications();
    Interval = sdk::RepeatInterval::Hour;
    InitNotificationManager();
}

void Zelk_NotificationManager::CancelAllLocalNotifications() {
    Services().CancelAllLocalNotifications();
    Services().ClearShownNotifications();
}

void Zelk_NotificationManager::InitNotificationManager() {
    Services().RegisterNotificationTypes(sdk::NotificationBadge | sdk::NotificationSound | sdk::NotificationAlert);
    ScheduleNotification();
}

void Zelk_NotificationManager::ScheduleNotification() {
    // An empty list stops here, so no reminder with a blank body is scheduled. Otherwise the hours
    // become seconds: the default TimeValue of 24 gives 86400.
    if (Messages.empty()) {
        engine::Log::Warning("Zelk_NotificationManager: no reminder messages configured; no reminder scheduled");
        return;
    }
    // In 64 bits: hours of several years overflow a 32-bit count of seconds.
    ScheduleLocalNotification(CreateNotification(static_cast<long long>(TimeValue) * 3600LL, Interval));
}

sdk::LocalNotification Zelk_NotificationManager::CreateNotification(long long _fireAfterSec,
                                                                    sdk::RepeatInterval _repeatInterval) const {
    sdk::LocalNotification n;
    // A generator of its own, seeded from the clock: the engine's has a fixed seed (every launch
    // would remind with the same text), and the game's own draws must not shift.
    // (The calendar clock, read through the engine, so a recorded play reminds the same way again.)
    std::mt19937_64 generator(static_cast<uint64_t>(engine::WallClock::Now().time_since_epoch().count()));
    // Both bounds of the distribution are inclusive, hence size() - 1; with three messages it
    // draws 0, 1 or 2. The empty test is needed because size() - 1 would wrap round to a huge
    // index on an empty list.
    const std::string message =
        Messages.empty() ? std::string() : Messages[std::uniform_int_distribution<size_t>(0, Messages.size() - 1)(generator)];
    n.body = message;
    // The platform gets an absolute time, so the delay counts from this call and not from when the
    // notification is handed over.
    n.fireDate = engine::WallClock::Now() + std::chrono::seconds(_fireAfterSec);
    n.repeatInterval = _repeatInterval;
    n.soundName = "Notification.mp3";
    n.userInfo = {{"data", "custom data"}};
    n.title = Title;
    n.tickerText = message;
    n.largeIcon = "Icon.png";
    n.hasAction = true;
    n.actionLabel = "alert action";
    return n;
}

std::string Zelk_NotificationManager::ScheduleLocalNotification(const sdk::LocalNotification& _notification) {
    return Services().ScheduleLocalNotification(_notification);
}

// CreateNotification copies Title into each notification it builds, so a change made here reaches
// only reminders built later.
void Zelk_NotificationManager::UpdateTitleValue() { Title = engine::Application::productName(); }

void Zelk_NotificationManager::OnEnable() {
    // The guard keeps a second enable from adding the callbacks twice, which would log each event
    // twice and lose the first set of ids.
    if (subscribed_) return;
    subscribed_ = true;
    auto& s = Services();
    // Each Add returns an id that OnDisable needs for its Remove, so a new subscription requires a
    // field in Subscriptions and a line in both methods. The callbacks capture nothing and thus do
    // not depend on this object's lifetime.
    subscriptions_.remoteRegistration =
        s.RemoteRegistrationFinished.Add([](const std::string& /*token*/, const std::string& error) {
            Shared::SharedUtils::ShowMessage_Zelk("Request to register for remote notification finished. Error = " + error + ".");
        });
    subscriptions_.launchedLocal = s.LaunchedWithLocalNotification.Add([](const sdk::LocalNotification&) {
        Shared::SharedUtils::ShowMessage_Zelk("Application did launch with local notification.");
    });
    subscriptions_.launchedRemote = s.LaunchedWithRemoteNotification.Add([](const sdk::RemoteNotification&) {
        Shared::SharedUtils::ShowMessage_Zelk("Application did launch with remote notification.");
    });
    subscriptions_.receivedLocal = s.LocalNotificationReceived.Add(
        [](const sdk::LocalNotification&) { Shared::SharedUtils::ShowMessage_Zelk("Application received local notification."); });
    subscriptions_.receivedRemote = s.RemoteNotificationReceived.Add([](const sdk::RemoteNotification&) {
        Shared::SharedUtils::ShowMessage_Zelk("Application received remote notification.");
    });
}

void Zelk_NotificationManager::OnDisable() {
    // Without a matching OnEnable the stored ids are unset or already removed, so there is nothing
    // to detach.
    if (!subscribed_) return;
    subscribed_ = false;
    auto& s = Services();
    s.RemoteRegistrationFinished.Remove(subscriptions_.remoteRegistration);
    s.LaunchedWithLocalNotification.Remove(subscriptions_.launchedLocal);
    s.LaunchedWithRemoteNotification.Remove(subscriptions_.launchedRemote);
    s.LocalNotificationReceived.Remove(subscriptions_.receivedLocal);
    s.RemoteNotificationReceived.Remove(subscriptions_.receivedRemote);
}

void Zelk_NotificationManager::Fields(engine::FieldList<Zelk_NotificationManager>& f) {
    f.Add("TimeValue", &Zelk_NotificationManager::TimeValue)
        .Add("Interval", &Zelk_NotificationManager::Interval)
        .Add("Title", &Zelk_NotificationManager::Title)
        .Add("Messages", &Zelk_NotificationManager::Messages)
        .Method("UpdateTitleValue", &Zelk_NotificationManager::UpdateTitleValue);
}

}  // namespace Marlowood::Zelkora
