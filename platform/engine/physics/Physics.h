#pragma once
// The physics world as game code sees it: the global gravity and ray casts.
#include <cmath>
#include <limits>

#include "platform/engine/core/Math.h"

namespace engine {

class Collider;

struct RaycastHit {
    Vector3 point{};
    Vector3 normal{};
    float distance = 0;
    Collider* collider = nullptr;
};

namespace Physics {
// Acceleration of every dynamic body with useGravity; (0, -9.81, 0) in a fresh engine.
Vector3 gravity();
void SetGravity(Vector3 gravity);

// The nearest collider along the ray within maxDistance. Triggers count unless excluded.
bool Raycast(Vector3 origin, Vector3 direction, RaycastHit& hit, float maxDistance = std::numeric_limits<float>::infinity(),
             bool hitTriggers = true);
bool Raycast(Vector3 origin, Vector3 direction, float maxDistance = std::numeric_limits<float>::infinity());

// Pushes transforms moved by game code into the world now (the step does it anyway).
void SyncTransforms();
}  // namespace Physics

}  // namespace engine
