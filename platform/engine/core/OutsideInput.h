#pragma once
// The one door through which everything from outside the program enters a running engine:
// pointer and touch events, keys, the frame's real time step, pause and focus, the window
// size, web replies, calendar readings, file creation times and the outside SDKs'
// callbacks. Live, each passes straight through; a tap set on the engine sees every one of
// them in the order they arrive (a recorder), or stands in for the outside world (a
// replayer): then live pointer, key, pause and size input is dropped and the tap decides
// the time step, the replies and the readings. (Focus changes reach the engine as pause.)
//
// Frame numbering: input queued between frames belongs to the frame that is stepped next;
// what arrives during a step (replies, readings, callbacks) belongs to that step.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/engine/core/Math.h"
#include "platform/engine/core/PointerInput.h"
#include "platform/storage/FileTime.h"

namespace engine {

enum class KeyCode;

// A finished web request as the game sees it. `result` and `status` are the web layer's
// values; `headers` lists only the headers the game read.
struct OutsideWebReply {
    uint64_t request = 0;    // the request's number in this run, from 1
    bool immediate = false;  // the request ended as it was made (it never reached the network)
    int result = 0;
    long status = 0;
    std::string error;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
};

class OutsideTap {
public:
    virtual ~OutsideTap() = default;
    // True when the tap stands in for the outside world.
    virtual bool Replaying() const { return false; }

    // Frame `frame` starts stepping with `realDt` (a replayer replaces it and queues the
    // frame's input); the frame is complete once FrameEnded returns.
    virtual void FrameStarting(int /*frame*/, double& /*realDt*/) {}
    virtual void FrameEnded(int /*frame*/) {}

    virtual void Pointer(int /*pointerId*/, PointerPhase /*phase*/, Vector2 /*position*/) {}
    virtual void Key(KeyCode /*key*/, bool /*down*/) {}
    virtual void Paused(bool /*paused*/) {}
    virtual void ScreenSized(int /*width*/, int /*height*/) {}

    virtual void WebRequestStarted(uint64_t /*request*/, std::string_view /*method*/, std::string_view /*url*/) {}
    virtual void WebReplied(const OutsideWebReply& /*reply*/) {}
    // A replayer delivers the replies due on this frame through `deliver`, which says
    // whether the request was still waiting; and a request that ended as it was made ends
    // so again (true, with `reply` filled).
    virtual void DeliverWebReplies(const std::function<bool(const OutsideWebReply&)>& /*deliver*/) {}
    virtual bool ImmediateWebReply(uint64_t /*request*/, OutsideWebReply& /*reply*/) { return false; }

    // Readings: a recorder notes them, a replayer replaces them with the recorded ones.
    virtual void WallClockRead(std::chrono::system_clock::time_point& /*now*/) {}
    virtual void FileTimeRead(std::string_view /*path*/, std::optional<storage::FileCreationTime>& /*time*/) {}
    virtual void SettingsRead(std::string_view /*path*/, std::string_view /*text*/) {}
    virtual void SdkCallback(std::string_view /*sdk*/, std::string_view /*name*/) {}
};

namespace Outside {
// The running engine's tap (null: live, nobody listening). The tap outlives its use.
void SetTap(OutsideTap* tap);
OutsideTap* tap();
bool replaying();

// Live sources call these; each returns whether the input goes on into the engine (false
// while replaying: the replay brings its own).
bool Pointer(int pointerId, PointerPhase phase, Vector2 position);
bool Key(KeyCode key, bool down);
bool Paused(bool paused);
bool ScreenSized(int width, int height);

// Where pointer events go on past the door: the running engine's receiver, which `find`
// returns (the UI sets it when it registers its types; it holds for the whole process).
void SetPointerReceiver(PointerReceiver& (*find)());

// A replayer hands recorded input in through these, past the live door.
void DeliverPointer(int pointerId, PointerPhase phase, Vector2 position);
void DeliverKey(KeyCode key, bool down);
void DeliverPaused(bool paused);
void DeliverScreenSize(int width, int height);

// The frame loop's time step for frame `frame`, as the tap has it.
double FrameStarting(int frame, double realDt);
void FrameEnded(int frame);

// The web layer: numbers a new request; reports a reply the network produced.
uint64_t WebRequestStarted(std::string_view method, std::string_view url);
void WebReplied(const OutsideWebReply& reply);

// Readings of the world around the program, as the game should see them (the calendar
// clock is read through WallClock::Now).
std::chrono::system_clock::time_point WallClockNow(std::chrono::system_clock::time_point device);
std::optional<storage::FileCreationTime> CreationTime(const std::string& path);
void SettingsRead(std::string_view path, std::string_view text);
void SdkCallback(std::string_view sdk, std::string_view name);
}  // namespace Outside

}  // namespace engine
