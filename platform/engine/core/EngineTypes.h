#pragma once
namespace engine {
// Registers the engine's own component types (colliders, UI widgets, audio, ...).
// Every Engine runs it when created; it runs once per process. It is defined at the
// engine's top (platform/engine/EngineTypes.cpp), which alone knows every subsystem.
void RegisterEngineTypes();
}  // namespace engine
