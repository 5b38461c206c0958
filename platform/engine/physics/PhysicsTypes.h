#pragma once
namespace engine {
// Registers the colliders and the rigid body (RegisterEngineTypes calls it).
void RegisterPhysicsTypes();
}  // namespace engine
