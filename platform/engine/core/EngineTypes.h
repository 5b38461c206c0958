#pragma once
namespace engine {
// Registers the engine's own component types (colliders, UI widgets, audio, ...).
// Every Engine runs it when created; it runs once per process.
void RegisterEngineTypes();
}  // namespace engine
