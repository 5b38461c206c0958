#pragma once
// A skinned character's pose, as the renderer reads it. An Animator with a model ("model": the
// model file's resource path, as a mesh component names it; "skin": a skin's name in that file,
// empty for its first) finds its skeleton and clips through Resources::Load<ModelAsset>(model),
// samples its clips into the skin's pose array once a frame, applies the IK pass, and leaves
// here one skin matrix a joint. A skinned mesh uploads them as they are.
#include <span>
#include <string_view>
#include <vector>

#include "platform/engine/media/ModelData.h"

namespace engine {

class Transform;

class CharacterPose {
public:
    // The model and skin the pose belongs to; null while the animator has none.
    const ModelData* model() const { return model_; }
    const SkinData* skin() const { return skin_; }
    int skinIndex() const { return skinIndex_; }
    int jointCount() const { return static_cast<int>(local_.size()); }
    int FindJoint(std::string_view name) const;  // -1 when the skin has no such joint

    // World-from-bind, column-major, one per joint of skin(): the joint's world matrix times its
    // inverse bind matrix, in the space of the skin's vertices.
    std::span<const Matrix4> skinMatrices() const { return skinMatrices_; }
    // Each joint's pose after the clips and the IK pass: local to its parent, and in world space.
    std::span<const JointPose> localPose() const { return local_; }
    std::span<const Matrix4> worldMatrices() const { return world_; }
    Vector3 JointPosition(int joint) const;     // world space; zero when out of range
    Quaternion JointRotation(int joint) const;  // world space; identity when out of range

    int frame() const { return frame_; }  // the frame count of the last pose, -1 before one

private:
    friend class Animator;
    friend struct CharacterPoseAccess;
    const ModelData* model_ = nullptr;
    const SkinData* skin_ = nullptr;
    int skinIndex_ = -1;
    std::vector<JointPose> local_;
    std::vector<Matrix4> world_;
    std::vector<Quaternion> worldRotation_;
    std::vector<Matrix4> skinMatrices_;
    int frame_ = -1;
};

// The pose that moves the skinned meshes of `object`: the one of the nearest animator with a
// model on it or above it. Null when there is none, or its model is not loaded.
const CharacterPose* FindCharacterPose(const Transform& object);

}  // namespace engine
