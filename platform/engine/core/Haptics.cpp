/*
 * Passes vibration requests to the front end's motor, capping each at 1000 milliseconds and
 * counting those sent.
 */
#include "platform/engine/core/Haptics.h"

#include <algorithm>

#include "platform/engine/core/Preferences.h"

namespace engine::Haptics {
namespace {
Motor motor = nullptr;
int sent = 0;
}  // namespace

void SetMotor(Motor m) { motor = m; }

bool enabled() { return Preferences::GetInt(kSettingKey, 1) != 0; }

void SetEnabled(bool on) {
    // Writing only on a change spares the preferences a needless write.
    if (on != enabled()) Preferences::SetInt(kSettingKey, on ? 1 : 0);
}

void Pulse(int milliseconds) {
    if (!motor || !enabled() || milliseconds <= 0) return;
    ++sent;
    motor(std::min(milliseconds, 1000));
}

int pulses() { return sent; }

}  // namespace engine::Haptics
