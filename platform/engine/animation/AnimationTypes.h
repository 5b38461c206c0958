#pragma once
namespace engine {
// Registers the animator and the animator controllers' loader (RegisterEngineTypes calls it).
void RegisterAnimationTypes();
}  // namespace engine
