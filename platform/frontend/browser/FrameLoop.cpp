// The browser's animation frames drive the game; main returns to the page.
#include "platform/frontend/FrameLoop.h"

#include <emscripten.h>

#include <cstdio>

namespace frontend {
namespace {

struct Loop {
    std::function<bool()> frame;
    std::function<int()> finished;
};

void OneFrame(void* user) {
    auto* loop = static_cast<Loop*>(user);
    if (loop->frame()) return;
    emscripten_cancel_main_loop();
    const int status = loop->finished();
    std::printf("zelkora: the game ended with status %d\n", status);
    std::fflush(stdout);
}

}  // namespace

int RunFrames(std::function<bool()> frame, std::function<int()> finished, FramePacing) {
    // Lives as long as the page: the browser calls it after main has returned.
    auto* loop = new Loop{std::move(frame), std::move(finished)};
    emscripten_set_main_loop_arg(&OneFrame, loop, 0, 1);
    return 0;  // not reached: the loop above hands the thread back to the page
}

}  // namespace frontend
