// The page keeps the screen lock (pre.js: Module.zelkKeepAwake) and SDL's audio context.
#include "platform/frontend/PhoneHabits.h"

#include <emscripten.h>

namespace frontend {
namespace {

// clang-format off
EM_JS(void, AskScreenAwake, (int awake), {
    if (Module.zelkKeepAwake) Module.zelkKeepAwake(!!awake);
});
EM_JS(int, AudioRunning, (), {
    var sdl = Module.SDL2;
    return sdl && sdl.audioContext && sdl.audioContext.state === 'running' ? 1 : 0;
});
// clang-format on

}  // namespace

void KeepScreenAwake(bool awake) { AskScreenAwake(awake ? 1 : 0); }

bool SoundHeard() { return AudioRunning() != 0; }

}  // namespace frontend
