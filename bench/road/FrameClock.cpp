/*
 * Measures the physics phase of a step and turns recorded step times into percentiles, means and a
 * physics share. OnPhase stamps the clock at Input and stores the gap at Physics, so Input must
 * come first. Record takes both times, and the queries read what it has gathered.
 */
#include "bench/road/FrameClock.h"

#include <algorithm>
#include <cmath>

namespace benchroad {

void PhysicsPhaseClock::OnPhase(engine::FramePhase phase) {
    using engine::FramePhase;
    if (phase == FramePhase::Input) {
        inputEnd_ = std::chrono::steady_clock::now();
    } else if (phase == FramePhase::Physics) {
        lastPhysicsMicros = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - inputEnd_).count();
    }
}

FrameClock::FrameClock(size_t frames) { steps_.reserve(frames); }

void FrameClock::Record(double stepMicros, double physicsMicros) {
    if (steps_.size() < steps_.capacity()) steps_.push_back(stepMicros);
    stepSum_ += stepMicros;
    physicsSum_ += physicsMicros;
}

double FrameClock::Percentile(double p) const {
    if (steps_.empty()) return 0;
    std::vector<double> sorted = steps_;
    std::sort(sorted.begin(), sorted.end());
    // Nearest rank: four samples at p = 0.5 give ceil(2) - 1, index 1. At p = 0 it is index 0.
    const size_t index = std::min(sorted.size() - 1, static_cast<size_t>(std::ceil(p * sorted.size())) - (p > 0 ? 1 : 0));
    return sorted[index];
}

double FrameClock::Median() const { return Percentile(0.5); }

double FrameClock::Mean() const { return steps_.empty() ? 0 : stepSum_ / static_cast<double>(steps_.size()); }

double FrameClock::PhysicsShare() const { return stepSum_ > 0 ? physicsSum_ / stepSum_ : 0; }

}  // namespace benchroad
