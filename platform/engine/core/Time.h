#pragma once
// Frame time as the game sees it. Scaled time = real dt x time scale (after the maximum
// frame delta); real-time waits use the unscaled clock.
namespace engine::Time {
float deltaTime();
float unscaledDeltaTime();
float timeScale();
void SetTimeScale(float scale);  // negative values are taken as 0
double time();                   // scaled seconds since start
double unscaledTime();           // real seconds since start
double realSecondsSinceStart();
int frameCount();
float maximumDeltaTime();
void SetMaximumDeltaTime(float seconds);
}  // namespace engine::Time
