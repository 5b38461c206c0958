#pragma once
// The calendar time of the device, for dates that outlive a run (notification fire dates,
// the age of cached files). Frame timing never uses it; tests can pin it.
#include <chrono>
#include <functional>

namespace engine::WallClock {
using TimePoint = std::chrono::system_clock::time_point;
TimePoint Now();
// Replaces the clock (null: the system clock again).
void SetSource(std::function<TimePoint()> source);
}  // namespace engine::WallClock
