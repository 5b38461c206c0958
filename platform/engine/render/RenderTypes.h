#pragma once
namespace engine {
// Registers particles, lines, meshes, cameras and lights (RegisterEngineTypes calls it).
void RegisterRenderTypes();
}  // namespace engine
