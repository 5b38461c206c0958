#pragma once
// Helpers for tests and the autoplay bot: act like a finger on the screen through the
// event system, stepping the engine frame by frame.
#include <string_view>

#include "platform/engine/core/Math.h"

namespace engine::UITesting {

// The screen centre of the object at this path ("Canvas/Menu/Play"); false when it is
// missing or inactive.
bool ScreenCenterOf(std::string_view path, Vector2& out);
// The same, but only when a press there would land on the object: false while another
// object (a fade, a dialog) covers its centre. Logs nothing; made to be polled.
bool ReachableCenterOf(std::string_view path, Vector2& out);
// Presses and releases at the object's centre (down, one frame, up, one frame). Returns
// false (and logs) when the object is missing or inactive, or when another object covers
// its centre; the press is still made in the latter case, as a finger would.
bool Press(std::string_view path, int pointerId = 0, double frameSeconds = 1.0 / 60.0);
// Down at the object's centre, then `moves` frames each moving delta / moves, then up.
bool Drag(std::string_view path, Vector2 delta, int moves = 1, int pointerId = 0, double frameSeconds = 1.0 / 60.0);
// The same gestures at screen positions.
void PressAt(Vector2 screenPosition, int pointerId = 0, double frameSeconds = 1.0 / 60.0);
void DragAt(Vector2 from, Vector2 delta, int moves = 1, int pointerId = 0, double frameSeconds = 1.0 / 60.0);

}  // namespace engine::UITesting
