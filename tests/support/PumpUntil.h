#pragma once
// Stepping until something holds, with real time passing.
//
// This is the one place tests let real time pass. A server on loopback (the development
// back end, a test's own) answers on its own thread at wall-clock speed, which no frame
// clock drives: a test waiting on its reply has to give it real time. The limit only
// guards against a server that never answers; it measures nothing.
#include <chrono>
#include <functional>
#include <thread>

namespace testsupport {

// Runs `step` until `done` holds or `limitSeconds` of real time have passed, with `pause` of
// real time before each step; says whether `done` held at the end.
inline bool PumpUntil(const std::function<bool()>& done, const std::function<void()>& step, double limitSeconds,
                      std::chrono::microseconds pause = std::chrono::microseconds(0)) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(limitSeconds);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        if (pause.count() > 0) std::this_thread::sleep_for(pause);
        step();
    }
    return done();
}

}  // namespace testsupport
