#pragma once
#include "app/Options.h"
#include "platform/engine/core/Engine.h"

namespace app {
// The engine settings the command line asks for (assets, data folder, seed, orientation).
engine::EngineConfig EngineConfigFor(const Options& options);
// Registers every layer's component types and static resets.
void RegisterGameTypes();
// Applies the command line to the game's settings (back-end address, ...) once the engine runs.
void ConfigureGame(const Options& options);
}  // namespace app
