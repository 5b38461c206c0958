#include "platform/frontend/PhoneHabits.h"

#include <SDL.h>

namespace frontend {

void KeepScreenAwake(bool awake) {
    if (awake) SDL_DisableScreenSaver();
    else SDL_EnableScreenSaver();
}

bool SoundHeard() { return true; }

// A desktop has none.
bool HasMotor() { return false; }
void Vibrate(int) {}

}  // namespace frontend
