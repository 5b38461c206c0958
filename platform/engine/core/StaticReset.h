#pragma once
// The system's static state (singletons, loaded records) registers a reset here; every new
// Engine runs them all, so each test and each launch starts like a fresh start of the app.
#include <functional>

namespace engine::StaticReset {
void Add(std::function<void()> reset);
void RunAll();
}  // namespace engine::StaticReset
