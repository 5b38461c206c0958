#pragma once
// Runs an AnimatorController on its object: parameters, one state per layer, zero-length
// transitions, events at normalized times and float tracks, in the animation phase; then
// the IK pass sends OnIKPass(layer) to the object's enabled components, and the goals they set
// are kept in ikPose() for the renderer and for tests.
#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/animation/AnimatorController.h"
#include "platform/engine/animation/CharacterPose.h"
#include "platform/engine/core/Component.h"
#include "platform/engine/core/Math.h"
#include "platform/engine/core/Reflection.h"

namespace engine {

enum class AvatarIKGoal { LeftFoot = 0, RightFoot = 1, LeftHand = 2, RightHand = 3 };
enum class HumanBodyBones { Hips, Spine, Chest, Neck, Head, LeftHand, RightHand, LeftFoot, RightFoot };
// Normal follows the scaled clock; UnscaledTime keeps running in slow motion and pauses.
enum class AnimatorUpdateMode { Normal, UnscaledTime };

template <> struct EnumNames<AnimatorUpdateMode> {
    static constexpr std::pair<AnimatorUpdateMode, const char*> entries[] = {{AnimatorUpdateMode::Normal, "Normal"},
                                                                             {AnimatorUpdateMode::UnscaledTime, "UnscaledTime"}};
};

struct AnimatorStateInfo {
    std::string name;
    float normalizedTime = 0;  // 1 = end of the first pass; keeps growing
    float length = 0;
    float speed = 1;
    bool loop = false;
    bool IsName(std::string_view n) const { return name == n; }
};

struct IKGoalPose {
    Vector3 position{};
    Quaternion rotation{};
    float positionWeight = 0;
    float rotationWeight = 0;
};

struct LookAtPose {
    Vector3 position{};
    float weight = 0, bodyWeight = 0, headWeight = 1, eyesWeight = 0, clampWeight = 0.5f;
};

struct BoneRotationPose {
    Quaternion localRotation{};
    bool set = false;
};

// What the IK pass asked for in the last frame (weights start at 0 in each pass).
struct IKPose {
    std::array<IKGoalPose, 4> goals{};  // by AvatarIKGoal
    LookAtPose lookAt{};
    std::array<BoneRotationPose, 9> bones{};  // by HumanBodyBones
    int frame = -1;                           // frame of the last IK pass
    const IKGoalPose& goal(AvatarIKGoal g) const { return goals[static_cast<int>(g)]; }
};

class JointAnchor;

class Animator : public Component {
public:
    std::shared_ptr<AnimatorController> animatorController;  // may be swapped at run time
    float speed = 1;
    AnimatorUpdateMode updateMode = AnimatorUpdateMode::Normal;
    std::string model;  // the model file whose skin and clips this animator plays; empty: none
    std::string skin;   // the skin's name in it; empty: the file's first skin

    void SetBool(std::string_view name, bool value);
    bool GetBool(std::string_view name) const;
    void SetTrigger(std::string_view name);
    void ResetTrigger(std::string_view name);
    void SetInteger(std::string_view name, int value);
    int GetInteger(std::string_view name) const;
    void SetFloat(std::string_view name, float value);
    float GetFloat(std::string_view name) const;
    bool HasParameter(std::string_view name) const;  // quietly: a controller without it is no fault

    int layerCount() const;
    AnimatorStateInfo GetCurrentAnimatorStateInfo(int layer) const;
    const std::string& currentStateName(int layer = 0) const;  // empty without a controller
    float normalizedTime(int layer = 0) const;
    // Jumps to a state of a layer at once (normalized start time 0 .. 1).
    void Play(std::string_view state, int layer = 0, float normalizedTime = 0);

    // IK goals, valid during OnIKPass. A rotation goal is the hand's or foot's world rotation
    // (a model's grip or pedal joint gives it); weights 0 leave the clip's pose.
    void SetIKPosition(AvatarIKGoal goal, Vector3 position);
    void SetIKRotation(AvatarIKGoal goal, Quaternion rotation);
    void SetIKPositionWeight(AvatarIKGoal goal, float weight);
    void SetIKRotationWeight(AvatarIKGoal goal, float weight);
    Vector3 GetIKPosition(AvatarIKGoal goal) const;
    Quaternion GetIKRotation(AvatarIKGoal goal) const;
    void SetLookAtWeight(float weight, float bodyWeight = 0, float headWeight = 1, float eyesWeight = 0,
                         float clampWeight = 0.5f);
    void SetLookAtPosition(Vector3 position);
    // A bone's local rotation for this frame's pose, in place of the clip's (the hips' lean).
    void SetBoneLocalRotation(HumanBodyBones bone, Quaternion localRotation);
    const IKPose& ikPose() const { return pose_; }

    // Plays the clips of `model` on its skin named `skinName` (empty: the first) instead of the
    // model file the "model" field names; false, with the reason logged, when it is unusable.
    bool BindModel(std::shared_ptr<const ModelData> model, std::string_view skinName = {});
    bool hasSkeleton() const { return character_.skin() != nullptr; }
    // The share of a layer's pose that is its current state's: it grows from 0 to 1 over a
    // cross-fading transition's duration, and is 1 otherwise.
    float crossFadeWeight(int layer = 0) const;
    // Anchors below this animator that follow its joints (JointAnchor registers itself).
    void AddAnchor(JointAnchor* anchor);
    void RemoveAnchor(JointAnchor* anchor);

    // The skeleton's pose this frame; its model() is null without a loaded model.
    const CharacterPose& characterPose() const { return character_; }

    // The bone's transform: the descendant object named after the bone ("Hips"), made
    // under this object when the model has none.
    Transform* GetBoneTransform(HumanBodyBones bone);

    static void Fields(FieldList<Animator>& f);
    void OnEnable() override;
    void OnDisable() override;

    // Run by the animation service; tests may call them directly.
    void UpdateAnimation(float deltaSeconds);
    void RunIKPass();

    struct Runtime;
    Animator();
    ~Animator() override;

private:
    struct UpdatePass;
    Runtime& Bound() const;  // the state for the current controller, rebuilt on a swap
    void FollowModelField(Runtime& rt);
    void SamplePose(Runtime& rt);
    void FinishPose(Runtime& rt);
    void PlaceAnchors(Runtime& rt);
    mutable std::unique_ptr<Runtime> runtime_;
    IKPose pose_{};
    IKPose building_{};
    bool inIK_ = false;
    std::array<Ref<Transform>, 9> bones_{};
    CharacterPose character_{};
    std::vector<Ref<JointAnchor>> anchors_;
};

const char* BoneName(HumanBodyBones bone);

}  // namespace engine
