#pragma once
// Who drives the frames. On desktop a loop calls `frame` until it returns false; in the
// browser the page's animation frames call it and RunFrames returns to the page at once
// (nothing may block there), so whatever `frame` uses must live on the heap.
#include <functional>

namespace frontend {

struct FramePacing {
    // Desktop: at most 60 frames a second by the wall clock (the browser paces by display).
    bool capTo60 = false;
};

// `finished` runs once after the last frame; its value is the process's exit status on
// desktop (the browser keeps the page).
int RunFrames(std::function<bool()> frame, std::function<int()> finished, FramePacing pacing = {});

}  // namespace frontend
