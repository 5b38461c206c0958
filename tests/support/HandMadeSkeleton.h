#pragma once
// A small humanoid skeleton made in code (metres, facing +Z, standing on the origin) with
// the inverse bind matrices of its rest pose, for tests and benchmarks of the pose stages.
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/animation/PoseStages.h"
#include "platform/engine/media/ModelData.h"

namespace testsupport {

struct HandMadeJoint {
    std::string name;
    std::string parent;  // empty for the root
    engine::Vector3 offset;
};

// Knees and elbows a little bent, so each limb has a plane to bend in.
inline const std::vector<HandMadeJoint>& HumanoidJoints() {
    static const std::vector<HandMadeJoint> joints = {
        {"Hips", "", {0, 1.0f, 0}},
        {"Spine", "Hips", {0, 0.12f, 0}},
        {"Chest", "Spine", {0, 0.18f, 0}},
        {"Neck", "Chest", {0, 0.2f, 0}},
        {"Head", "Neck", {0, 0.1f, 0}},
        {"LeftUpperArm", "Chest", {-0.2f, 0.15f, 0}},
        {"LeftLowerArm", "LeftUpperArm", {-0.28f, 0, -0.02f}},
        {"LeftHand", "LeftLowerArm", {-0.26f, 0, 0}},
        {"RightUpperArm", "Chest", {0.2f, 0.15f, 0}},
        {"RightLowerArm", "RightUpperArm", {0.28f, 0, -0.02f}},
        {"RightHand", "RightLowerArm", {0.26f, 0, 0}},
        {"LeftUpperLeg", "Hips", {-0.1f, -0.05f, 0}},
        {"LeftLowerLeg", "LeftUpperLeg", {0, -0.45f, 0.02f}},
        {"LeftFoot", "LeftLowerLeg", {0, -0.45f, 0}},
        {"RightUpperLeg", "Hips", {0.1f, -0.05f, 0}},
        {"RightLowerLeg", "RightUpperLeg", {0, -0.45f, 0.02f}},
        {"RightFoot", "RightLowerLeg", {0, -0.45f, 0}},
    };
    return joints;
}

inline engine::Matrix4 InverseOf(const engine::pose::JointWorld& w) {  // rotation and translation only
    engine::pose::JointWorld inverse;
    inverse.rotation = engine::Quaternion::Inverse(w.rotation);
    inverse.position = -(inverse.rotation * w.position);
    return engine::pose::ToMatrix(inverse);
}

// The inverse bind matrices of a skin's rest pose (again after a change of it).
inline void Rebind(engine::SkinData& skin) {
    std::vector<engine::pose::JointWorld> world(skin.restPose.size());
    engine::pose::ComposeWorld(skin.parents, skin.restPose, {}, world);
    skin.inverseBind.clear();
    for (const auto& w : world) skin.inverseBind.push_back(InverseOf(w));
}

// Fills a skin's lists from `joints` (parents listed first) and makes its inverse binds.
inline engine::SkinData MakeSkin(const std::vector<HandMadeJoint>& joints, std::string name = "Body") {
    engine::SkinData skin;
    skin.name = std::move(name);
    for (const auto& j : joints) {
        int parent = -1;
        if (!j.parent.empty())
            for (size_t i = 0; i < skin.jointNames.size(); ++i)
                if (skin.jointNames[i] == j.parent) parent = static_cast<int>(i);
        skin.jointNames.push_back(j.name);
        skin.parents.push_back(parent);
        skin.restPose.push_back({j.offset, engine::Quaternion::Identity(), {1, 1, 1}});
    }
    Rebind(skin);
    return skin;
}

inline engine::AnimationChannelData Channel(int joint, engine::ChannelPath path, engine::ChannelInterpolation interpolation,
                                            std::vector<float> times, std::vector<float> values) {
    return {joint, path, interpolation, std::move(times), std::move(values)};
}

// A rotation key's four floats for `degrees` about `axis`.
inline std::vector<float> RotationKey(float degrees, engine::Vector3 axis) {
    const engine::Quaternion q = engine::Quaternion::AngleAxis(degrees, axis);
    return {q.x, q.y, q.z, q.w};
}

// The humanoid with a looping "swing" clip (arms and legs swing, the spine sways), 1 s long;
// `fingers` three-joint fingers on each hand make it as large as a shipped character.
inline std::shared_ptr<engine::ModelData> HumanoidModel(int fingers = 0) {
    using namespace engine;
    auto model = std::make_shared<ModelData>();
    std::vector<HandMadeJoint> joints = HumanoidJoints();
    for (std::string hand : {"LeftHand", "RightHand"})
        for (int f = 0; f < fingers; ++f)
            for (int k = 0; k < 3; ++k) {
                std::string parent = k == 0 ? hand : joints.back().name;
                joints.push_back({hand + "Finger" + std::to_string(f) + "_" + std::to_string(k),
                                  parent,
                                  {hand[0] == 'L' ? -0.03f : 0.03f, 0, 0.01f * static_cast<float>(f - 1)}});
            }
    model->skins.push_back(MakeSkin(joints));
    AnimationData swing;
    swing.name = "swing";
    swing.length = 1;
    const auto& names = model->skins[0].jointNames;
    for (size_t j = 0; j < names.size(); ++j) {
        const float side = names[j].find("Left") == 0 ? 1.0f : -1.0f;
        std::vector<float> values;
        for (float angle : {0.0f, 25.0f * side, 0.0f, -25.0f * side, 0.0f}) {
            auto key = RotationKey(angle, j < 5 ? Vector3{0, 0, 1} : Vector3{1, 0, 0});
            values.insert(values.end(), key.begin(), key.end());
        }
        swing.channels.push_back(Channel(static_cast<int>(j), ChannelPath::Rotation, ChannelInterpolation::Linear,
                                         {0, 0.25f, 0.5f, 0.75f, 1}, values));
    }
    swing.channels.push_back(
        Channel(0, ChannelPath::Translation, ChannelInterpolation::Linear, {0, 0.5f, 1}, {0, 1, 0, 0, 0.96f, 0, 0, 1, 0}));
    model->animations.push_back(std::move(swing));
    return model;
}

}  // namespace testsupport
