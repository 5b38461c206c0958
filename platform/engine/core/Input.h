#pragma once
// Keyboard state fed by the front end (or a test) and the axes built on it.
//   "Horizontal": Left/A = -1, Right/D = +1;  "Vertical": Down/S = -1, Up/W = +1.
// GetAxisRaw is -1, 0 or 1; GetAxis moves toward it at 3 units a second (and snaps to 0
// when the direction reverses), like a keyboard axis. Key changes take effect at the next
// frame's Input phase; GetKeyDown / GetKeyUp hold for that one frame.
#include <string_view>

namespace engine {

enum class KeyCode { LeftArrow, RightArrow, UpArrow, DownArrow, A, D, W, S, Space, Return, Escape, Count };

namespace Input {
// Outside input: passes the engine's door (OutsideInput.h) first.
void SetKey(KeyCode key, bool down);
bool GetKey(KeyCode key);
bool GetKeyDown(KeyCode key);
bool GetKeyUp(KeyCode key);
float GetAxis(std::string_view axisName);     // 0 for an unknown axis
float GetAxisRaw(std::string_view axisName);  // 0 for an unknown axis
namespace detail {
void QueueKey(KeyCode key, bool down);  // past the door
}
}  // namespace Input

}  // namespace engine
