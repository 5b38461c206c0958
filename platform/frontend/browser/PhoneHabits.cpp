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
EM_JS(int, CanVibrate, (), { return typeof navigator.vibrate === 'function' ? 1 : 0; });
EM_JS(void, VibrateFor, (int milliseconds), {
    try { navigator.vibrate(milliseconds); } catch (e) {}
});
// clang-format on

}  // namespace

void KeepScreenAwake(bool awake) { AskScreenAwake(awake ? 1 : 0); }

bool SoundHeard() { return AudioRunning() != 0; }

bool HasMotor() { return CanVibrate() != 0; }
void Vibrate(int milliseconds) { VibrateFor(milliseconds); }

}  // namespace frontend
