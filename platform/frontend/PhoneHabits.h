#pragma once
// What a phone's platform offers beside the window: keeping the screen on, whether the
// sound device is heard yet (a browser's starts only at the first touch), the vibration motor.
namespace frontend {

void KeepScreenAwake(bool awake);
bool SoundHeard();
bool HasMotor();
void Vibrate(int milliseconds);

}  // namespace frontend
