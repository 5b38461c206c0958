#include "platform/frontend/FrameLoop.h"

#include <chrono>
#include <thread>

namespace frontend {

int RunFrames(std::function<bool()> frame, std::function<int()> finished, FramePacing pacing) {
    using Clock = std::chrono::steady_clock;
    auto next = Clock::now();
    while (frame()) {
        if (!pacing.capTo60) continue;
        next += std::chrono::microseconds(16667);
        const auto now = Clock::now();
        if (now < next) std::this_thread::sleep_until(next);
        else next = now;  // late: start the next frame's slot from now rather than racing to catch up
    }
    return finished();
}

}  // namespace frontend
