/*
 * Reads and sets the clock values kept in the current engine's internals, so the values belong to
 * that engine and not to this code.
 */
#include "platform/engine/core/Time.h"

#include <algorithm>

#include "platform/engine/core/EngineInternals.h"

namespace engine::Time {
namespace {
Engine::Internals& In() { return Engine::Current().internals(); }
}  // namespace
float deltaTime() { return In().deltaTime; }
float unscaledDeltaTime() { return In().unscaledDeltaTime; }
float timeScale() { return In().timeScale; }
void SetTimeScale(float scale) { In().timeScale = std::max(0.0f, scale); }
double time() { return In().time; }
double unscaledTime() { return In().unscaledTime; }
double realSecondsSinceStart() { return In().realtime; }
int frameCount() { return In().frame; }
float maximumDeltaTime() { return In().maximumDeltaTime; }
// The floor keeps the maximum above zero: 0 or -1 becomes 0.0001 s.
void SetMaximumDeltaTime(float seconds) { In().maximumDeltaTime = std::max(1e-4f, seconds); }
}  // namespace engine::Time
