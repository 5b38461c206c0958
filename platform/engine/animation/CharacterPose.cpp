/*
 * Answers joint queries from the pose's own arrays and finds the pose that applies to an object.
 * An index from FindJoint can go straight into the getters, as a failed lookup's -1 falls outside
 * their bounds check.
 */
#include "platform/engine/animation/CharacterPose.h"

#include "platform/engine/animation/Animator.h"
#include "platform/engine/core/SceneObject.h"
#include "platform/engine/core/Transform.h"

namespace engine {

int CharacterPose::FindJoint(std::string_view name) const {
    if (!skin_) return -1;
    for (size_t i = 0; i < skin_->jointNames.size(); ++i)
        if (skin_->jointNames[i] == name) return static_cast<int>(i);
    return -1;
}

Vector3 CharacterPose::JointPosition(int joint) const {
    if (joint < 0 || joint >= static_cast<int>(world_.size())) return {};
    const Matrix4& m = world_[joint];
    // Column-major storage keeps the translation in elements 12 to 14.
    return {m[12], m[13], m[14]};
}

Quaternion CharacterPose::JointRotation(int joint) const {
    if (joint < 0 || joint >= static_cast<int>(worldRotation_.size())) return Quaternion::Identity();
    return worldRotation_[joint];
}

const CharacterPose* FindCharacterPose(const Transform& object) {
    // An animator without a model does not end the walk; the search goes on to the parents.
    for (const Transform* t = &object; t; t = t->parent())
        if (const Animator* a = t->sceneObject().GetComponent<Animator>(); a && a->characterPose().model())
            return &a->characterPose();
    return nullptr;
}

}  // namespace engine
