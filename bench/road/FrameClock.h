#pragma once
// Per-frame timings of engine steps: the whole step and its physics phase, kept in buffers
// reserved up front so that measuring allocates nothing inside the measured loop.
#include <chrono>
#include <cstddef>
#include <vector>

#include "platform/engine/core/Engine.h"

namespace benchroad {

// A service created after the physics world: its Input call is the last of the input
// phase, its Physics call the last of the physics phase, so the gap between them is the
// physics phase.
class PhysicsPhaseClock : public engine::EngineService {
public:
    void OnPhase(engine::FramePhase phase) override;
    double lastPhysicsMicros = 0;

private:
    std::chrono::steady_clock::time_point inputEnd_{};
};

class FrameClock {
public:
    explicit FrameClock(size_t frames);
    void Record(double stepMicros, double physicsMicros);
    double Median() const;
    double Percentile(double p) const;
    double Mean() const;
    double PhysicsShare() const;  // of the summed step time, 0 .. 1
    size_t size() const { return steps_.size(); }

private:
    std::vector<double> steps_;
    double physicsSum_ = 0;
    double stepSum_ = 0;
};

}  // namespace benchroad
