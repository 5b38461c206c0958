#pragma once
// An object's pose in the world, composed from the root down, each level's pose from its
// parent's. Each transform keeps its own until it or one above it changes.
#include "platform/engine/core/Math.h"

namespace engine {

class Transform;

struct WorldPose {
    Vector3 position;
    Quaternion rotation;
    Vector3 scale;

    // The pose of `child` (whose parent has this pose) from its local pose.
    WorldPose Child(const Transform& child) const;
};

// Defined in Transform.h: roots, the most common case, answer inline from their own fields.
inline WorldPose WorldPoseOf(const Transform& t);

}  // namespace engine
