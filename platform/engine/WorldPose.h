#pragma once
// An object's pose in the world, composed once per ancestor from the root down. Asking
// each ancestor for its position, rotation and scale separately would redo the chain above
// it three times per level; these are the same formulas in the same order, so the same
// results.
#include "platform/engine/Math.h"

namespace engine {

class Transform;

struct WorldPose {
    Vector3 position;
    Quaternion rotation;
    Vector3 scale;

    // The pose of `child` (whose parent has this pose) from its local pose.
    WorldPose Child(const Transform& child) const;
};

WorldPose WorldPoseOf(const Transform& t);

}  // namespace engine
