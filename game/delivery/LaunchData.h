#pragma once
// The result of one ballistic solve: the launch velocity and the flight time to the marker.
#include "platform/engine/core/Math.h"

struct LaunchData {
    LaunchData() = default;
    LaunchData(engine::Vector3 velocity, float seconds) : initialVelocity(velocity), timeToTarget(seconds) {}

    engine::Vector3 initialVelocity{};  // world units per second
    float timeToTarget = 0;             // seconds from the launch point to the landing point

    // False when the marker has no real flight time (at or above the apex, or gravity not
    // pointing down): such a solve is neither thrown nor drawn.
    bool HasFlight() const { return timeToTarget > 0; }
};
