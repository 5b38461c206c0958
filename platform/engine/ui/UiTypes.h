#pragma once
namespace engine {
// Registers the UI component types and the sprites' loader, and makes the event system
// where the engine's door hands pointer events on (RegisterEngineTypes calls it).
void RegisterUiTypes();
}  // namespace engine
