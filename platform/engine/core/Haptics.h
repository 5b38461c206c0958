#pragma once
// Short vibrations (a crash, a served house) on a device that has a motor, unless the
// player turned them off: the setting is kept in the key-value preferences.
#include <string_view>

namespace engine::Haptics {

inline constexpr std::string_view kSettingKey = "Vibration";

// The front end's motor: vibrates for this many milliseconds. None: nothing vibrates.
using Motor = void (*)(int milliseconds);
void SetMotor(Motor motor);

bool enabled();  // on unless the player turned it off
void SetEnabled(bool on);
// A vibration of this length when enabled and a motor is there; counted either way it runs.
void Pulse(int milliseconds);
int pulses();  // the pulses sent to the motor since the start

}  // namespace engine::Haptics
