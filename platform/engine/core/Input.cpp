/*
 * Turns key changes that arrive between frames into one steady snapshot per frame, and derives two
 * smoothed axes from it. A change that passes the outside door is queued in pending and pressed;
 * the Input phase then moves the queue into now and keeps the previous snapshot in before. The
 * queries read only these snapshots, so their answers stay the same until the next Input phase.
 * All state is reached through the current engine's service.
 */
#include "platform/engine/core/Input.h"

#include <array>
#include <cmath>

#include "platform/engine/core/Engine.h"
#include "platform/engine/core/OutsideInput.h"
#include "platform/engine/core/Time.h"

namespace engine {
namespace {
constexpr size_t kKeys = static_cast<size_t>(KeyCode::Count);
constexpr float kAxisSpeed = 3.0f;  // units a second toward the pressed direction and back

struct KeyboardState : EngineService {
    std::array<bool, kKeys> pending{};
    std::array<bool, kKeys> now{};
    std::array<bool, kKeys> before{};
    std::array<bool, kKeys> pressed{};  // a press arrived since the last frame
    float horizontal = 0, vertical = 0;

    bool Key(KeyCode k) const { return now[static_cast<size_t>(k)]; }
    float Raw(KeyCode neg1, KeyCode neg2, KeyCode pos1, KeyCode pos2) const {
        // Opposite directions cancel to 0, and holding both keys of one direction still counts as
        // 1.
        return static_cast<float>((Key(pos1) || Key(pos2) ? 1 : 0) - (Key(neg1) || Key(neg2) ? 1 : 0));
    }
    float RawHorizontal() const { return Raw(KeyCode::LeftArrow, KeyCode::A, KeyCode::RightArrow, KeyCode::D); }
    float RawVertical() const { return Raw(KeyCode::DownArrow, KeyCode::S, KeyCode::UpArrow, KeyCode::W); }

    // With dt = 0.1 the step is 0.3: a value of 0.8 with target -1 first drops to 0 and ends at
    // -0.3, while with target 0 it eases to 0.5.
    static float Smooth(float value, float target, float dt) {
        if (target != 0 && value != 0 && (target > 0) != (value > 0)) value = 0;  // reversing snaps through 0
        return Scalar::MoveTowards(value, target, kAxisSpeed * dt);
    }
    void OnPhase(FramePhase phase) override {
        if (phase != FramePhase::Input) return;
        // The old snapshot must be saved before it is overwritten, or now and before would match
        // and no key would ever read as just pressed or released.
        before = now;
        now = pending;
        // A tap pressed and released between two frames still reads as down for one frame.
        for (size_t i = 0; i < kKeys; ++i)
            if (pressed[i] && !now[i] && !before[i]) now[i] = true;
        // Cleared so that a tap lasts one frame: the next phase copies the released state from
        // pending, and GetKeyUp then reports it.
        pressed = {};
        float dt = Time::unscaledDeltaTime();
        horizontal = Smooth(horizontal, RawHorizontal(), dt);
        vertical = Smooth(vertical, RawVertical(), dt);
    }
};
KeyboardState& State() { return Engine::Current().Service<KeyboardState>(); }
size_t Index(KeyCode k) { return static_cast<size_t>(k) < kKeys ? static_cast<size_t>(k) : 0; }
}  // namespace

namespace Input {
void SetKey(KeyCode key, bool down) {
    if (key >= KeyCode::Count) return;
    if (Outside::Key(key, down)) detail::QueueKey(key, down);
}
void detail::QueueKey(KeyCode key, bool down) {
    if (key >= KeyCode::Count) return;
    auto& s = State();
    s.pending[Index(key)] = down;
    // A release does not clear this mark, which is how a tap shorter than a frame survives until
    // the Input phase.
    if (down) s.pressed[Index(key)] = true;
}
bool GetKey(KeyCode key) { return key < KeyCode::Count && State().now[Index(key)]; }
bool GetKeyDown(KeyCode key) {
    if (key >= KeyCode::Count) return false;
    auto& s = State();
    return s.now[Index(key)] && !s.before[Index(key)];
}
bool GetKeyUp(KeyCode key) {
    if (key >= KeyCode::Count) return false;
    auto& s = State();
    return !s.now[Index(key)] && s.before[Index(key)];
}
float GetAxis(std::string_view name) {
    if (name == "Horizontal") return State().horizontal;
    if (name == "Vertical") return State().vertical;
    return 0;
}
float GetAxisRaw(std::string_view name) {
    if (name == "Horizontal") return State().RawHorizontal();
    if (name == "Vertical") return State().RawVertical();
    return 0;
}
}  // namespace Input

}  // namespace engine
