#pragma once
// Replaces, at every start, all pending local notifications by one reminder that fires
// TimeValue hours later and then every hour, with a message drawn from Messages. The first
// one created is the Instance and survives scene loads; a later copy destroys itself.
#include <string>
#include <vector>

#include "platform/engine/core/CallbackList.h"
#include "platform/engine/core/Component.h"
#include "platform/engine/core/Enum.h"
#include "platform/engine/core/Object.h"
#include "platform/sdk/NativeServices.h"

namespace engine {
template <class T> class FieldList;
}

namespace Marlowood::Zelkora {

class Zelk_NotificationManager : public engine::Component {
public:
    static inline engine::Ref<Zelk_NotificationManager> Instance;

    int TimeValue = 24;  // hours to the first reminder
    sdk::RepeatInterval Interval = sdk::RepeatInterval::Hour;
    std::string Title;
    std::vector<std::string> Messages;

    void OnCreated() override;
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;

    // Cancels the scheduled notifications, then clears those already shown.
    void CancelAllLocalNotifications();
    void InitNotificationManager();
    void ScheduleNotification();
    sdk::LocalNotification CreateNotification(long long _fireAfterSec, sdk::RepeatInterval _repeatInterval) const;
    std::string ScheduleLocalNotification(const sdk::LocalNotification& _notification);
    void UpdateTitleValue();

    static void Fields(engine::FieldList<Zelk_NotificationManager>& f);

private:
    struct Subscriptions {
        engine::CallbackId remoteRegistration = 0, launchedLocal = 0, launchedRemote = 0, receivedLocal = 0, receivedRemote = 0;
    };
    Subscriptions subscriptions_;
    bool subscribed_ = false;
};

}  // namespace Marlowood::Zelkora

namespace engine {
template <> struct EnumNames<sdk::RepeatInterval> {
    static constexpr std::pair<sdk::RepeatInterval, const char*> entries[] = {{sdk::RepeatInterval::None, "None"},
                                                                              {sdk::RepeatInterval::Minute, "Minute"},
                                                                              {sdk::RepeatInterval::Hour, "Hour"},
                                                                              {sdk::RepeatInterval::Day, "Day"},
                                                                              {sdk::RepeatInterval::Week, "Week"}};
};
}  // namespace engine
