#pragma once
// The joints every humanoid model carries, by the names its file gives them: what the IK pass
// maps its hand, foot, hips and look-at goals onto. The model generator writes these names and
// the model test checks every character file against this list.
#include <array>
#include <cstddef>
#include <string_view>

namespace engine {

enum class HumanoidJoint : int {
    Hips,
    Spine,
    Chest,
    Neck,
    Head,
    LeftShoulder,
    LeftUpperArm,
    LeftLowerArm,
    LeftHand,
    RightShoulder,
    RightUpperArm,
    RightLowerArm,
    RightHand,
    LeftUpperLeg,
    LeftLowerLeg,
    LeftFoot,
    LeftToes,
    RightUpperLeg,
    RightLowerLeg,
    RightFoot,
    RightToes,
};

inline constexpr std::size_t kHumanoidJointCount = 21;

inline constexpr std::array<std::string_view, kHumanoidJointCount> kHumanoidJointNames{
    "Hips",         "Spine",    "Chest",         "Neck",          "Head",          "LeftShoulder", "LeftUpperArm",
    "LeftLowerArm", "LeftHand", "RightShoulder", "RightUpperArm", "RightLowerArm", "RightHand",    "LeftUpperLeg",
    "LeftLowerLeg", "LeftFoot", "LeftToes",      "RightUpperLeg", "RightLowerLeg", "RightFoot",    "RightToes",
};

constexpr std::string_view HumanoidJointName(HumanoidJoint j) { return kHumanoidJointNames[static_cast<std::size_t>(j)]; }

// A character's budgets: the pose arrays and the joint uniforms are sized by these.
inline constexpr int kMaxCharacterJoints = 40;
inline constexpr int kMaxCharacterTriangles = 3000;

}  // namespace engine
