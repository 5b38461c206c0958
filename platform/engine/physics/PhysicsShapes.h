#pragma once
// A collider's volume in world units, worked out the same way for Bullet and for bounds().
#include <cmath>

#include "platform/engine/core/Math.h"
#include "platform/engine/physics/Collider.h"

namespace engine::physics_detail {

inline Vector3 Abs(Vector3 v) { return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}; }
inline float Axis(Vector3 v, int i) { return i == 0 ? v.x : (i == 1 ? v.y : v.z); }

// The world-space size of a collider's volume: what both Bullet and bounds() use.
struct ShapeDims {
    ColliderShape kind = ColliderShape::Box;
    Vector3 half{};     // box half extents
    float radius = 0;   // sphere, capsule
    float height = 0;   // capsule, end to end
    int direction = 1;  // capsule axis
    bool operator==(const ShapeDims&) const = default;
};

ShapeDims DimsOf(const Collider& c, Vector3 scale);

}  // namespace engine::physics_detail
