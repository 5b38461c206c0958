/*
 * Keeps no input itself: the tap pointer, web request counter and screen size live in the current
 * engine's internals, while the pointer receiver lookup is held for the whole process. Live
 * sources first ask a gate whether their input may go on, and the gate tells a recording tap on
 * the way. The Deliver functions skip that gate and change the engine directly, so replayed input
 * is neither blocked nor reported again. Readings take a third path, in which the tap gets the
 * value by reference and may replace it before the caller sees it.
 */
#include "platform/engine/core/OutsideInput.h"

#include "platform/engine/core/EngineInternals.h"
#include "platform/engine/core/Input.h"
#include "platform/engine/core/Log.h"

namespace engine::Outside {
namespace {
PointerReceiver& (*findPointerReceiver)() = nullptr;
OutsideTap* Tap() { return Engine::HasCurrent() ? Engine::Current().internals().outsideTap : nullptr; }
// Live input goes on unless a replay stands in for it.
template <class F> bool Live(F&& tell) {
    OutsideTap* t = Tap();
    if (!t) return true;
    // Returns before `tell`, so a replaying tap does not hear of the live input it suppresses.
    if (t->Replaying()) return false;
    tell(*t);
    return true;
}
}  // namespace

void SetTap(OutsideTap* tap) { Engine::Current().internals().outsideTap = tap; }
OutsideTap* tap() { return Tap(); }
bool replaying() {
    OutsideTap* t = Tap();
    return t && t->Replaying();
}

bool Pointer(int pointerId, PointerPhase phase, Vector2 position) {
    return Live([&](OutsideTap& t) { t.Pointer(pointerId, phase, position); });
}
bool Key(KeyCode key, bool down) {
    return Live([&](OutsideTap& t) { t.Key(key, down); });
}
bool Paused(bool paused) {
    return Live([&](OutsideTap& t) { t.Paused(paused); });
}
bool ScreenSized(int width, int height) {
    return Live([&](OutsideTap& t) { t.ScreenSized(width, height); });
}

void SetPointerReceiver(PointerReceiver& (*find)()) { findPointerReceiver = find; }

void DeliverPointer(int pointerId, PointerPhase phase, Vector2 position) {
    if (!findPointerReceiver) {
        Log::Error("a pointer event arrived before anything receives pointers; dropped");
        return;
    }
    // The lookup runs for each event, so no receiver reference is kept between events.
    findPointerReceiver().Inject(pointerId, phase, position);
}
void DeliverKey(KeyCode key, bool down) { Input::detail::QueueKey(key, down); }
void DeliverPaused(bool paused) { Engine::Current().DeliverApplicationPaused(paused); }
void DeliverScreenSize(int width, int height) {
    auto& in = Engine::Current().internals();
    in.screenWidth = width;
    in.screenHeight = height;
}

double FrameStarting(int frame, double realDt) {
    // `realDt` is this function's own copy, passed by reference; whatever the tap leaves in it is
    // returned.
    if (OutsideTap* t = Tap()) t->FrameStarting(frame, realDt);
    return realDt;
}
void FrameEnded(int frame) {
    if (OutsideTap* t = Tap()) t->FrameEnded(frame);
}

uint64_t WebRequestStarted(std::string_view method, std::string_view url) {
    if (!Engine::HasCurrent()) return 0;
    auto& in = Engine::Current().internals();
    // Counts even without a tap, so numbering does not depend on one being set. The increment
    // comes first: the first request gets 1, and 0 is left to mean no engine.
    const uint64_t number = ++in.webRequests;
    if (in.outsideTap) in.outsideTap->WebRequestStarted(number, method, url);
    return number;
}
void WebReplied(const OutsideWebReply& reply) {
    if (OutsideTap* t = Tap(); t && !t->Replaying()) t->WebReplied(reply);
}

std::chrono::system_clock::time_point WallClockNow(std::chrono::system_clock::time_point device) {
    if (OutsideTap* t = Tap()) t->WallClockRead(device);
    return device;
}
std::optional<storage::FileCreationTime> CreationTime(const std::string& path) {
    OutsideTap* t = Tap();
    // A replay answers from the record; the file as it is now does not matter.
    std::optional<storage::FileCreationTime> time;
    // During a replay `time` reaches the tap empty, and stays empty unless the tap fills it.
    if (!t || !t->Replaying()) time = storage::CreationTime(path);
    if (t) {
        // With data folder "/data", "/data/a/b.txt" is shown as "a/b.txt", while "/database/x"
        // stays whole because the character after the prefix is not a slash.
        const std::string& data = Engine::Current().internals().persistentDataFolder;
        std::string_view shown = path;
        // Named below the data folder, so a record made in one folder replays in another.
        if (!data.empty() && shown.starts_with(data) && shown.size() > data.size() && shown[data.size()] == '/')
            shown.remove_prefix(data.size() + 1);
        t->FileTimeRead(shown, time);
    }
    return time;
}
void SettingsRead(std::string_view path, std::string_view text) {
    if (OutsideTap* t = Tap()) t->SettingsRead(path, text);
}
void SdkCallback(std::string_view sdk, std::string_view name) {
    if (OutsideTap* t = Tap()) t->SdkCallback(sdk, name);
}

}  // namespace engine::Outside
