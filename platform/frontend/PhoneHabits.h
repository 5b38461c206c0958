#pragma once
// What a phone's platform offers beside the window: keeping the screen on, and whether the
// sound device is heard yet (a browser's starts only at the first touch).
namespace frontend {

void KeepScreenAwake(bool awake);
bool SoundHeard();

}  // namespace frontend
