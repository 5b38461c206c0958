#pragma once
#include "app/Options.h"

namespace app {
// Registers every layer's component types and static resets.
void RegisterGameTypes();
// Applies the command line to the game's settings (back-end address, ...) once the engine runs.
void ConfigureGame(const Options& options);
}  // namespace app
