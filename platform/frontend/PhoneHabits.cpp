#include "platform/frontend/PhoneHabits.h"

#include <SDL.h>

namespace frontend {

void KeepScreenAwake(bool awake) {
    if (awake) SDL_DisableScreenSaver();
    else SDL_EnableScreenSaver();
}

bool SoundHeard() { return true; }

}  // namespace frontend
