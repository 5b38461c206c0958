#pragma once
// The rider's body on his first child (tag "PlayerChild"): tilts with the sideways leans
// and bends the hips with the forward lean, pins hands and feet to the bike and aims the
// head through inverse kinematics, and turns deadly contacts into a fall.
#include "platform/engine/core/Component.h"
#include "platform/engine/core/Math.h"

namespace engine {
template <class T> class FieldList;
class Animator;
}  // namespace engine

class PlayerIK : public engine::Component {
public:
    engine::Ref<engine::Transform> NewRightHandPosRot;
    engine::Ref<engine::Transform> NewLeftHandPosRot;
    engine::Ref<engine::Transform> NewLeftHandShootPosRot;
    engine::Ref<engine::Transform> NewRightFootPosRot;
    engine::Ref<engine::Transform> NewLeftFootPosRot;
    engine::Ref<engine::Transform> NewLeftFootRestPosRot;
    engine::Ref<engine::Transform> NewBackPosRot;
    bool ikActive = false;
    bool Shooting = false;
    engine::Vector3 HipRotation{};
    engine::Vector3 TempHipRotation{};
    engine::Ref<engine::Transform> lookTarget;
    float lookWeight = 0;
    float bodyWeight = 0;
    float headWeight = 0;
    float eyesWeight = 0;
    float clampWeight = 0;
    bool LeftLean = false;
    bool RightLean = false;
    bool ForwardLean = false;
    bool BackLean = false;
    float LeanSpeed = 0.3f;  // share of the way to the lean covered per 60th of a real second
    bool FirstCollision = true;
    int CollisionCounter = 0;

    void LeanForward() {
        ForwardLean = true;
        BackLean = false;
    }
    void LeanBack() {
        ForwardLean = false;
        BackLean = true;
    }
    void LeanLeft() {
        LeftLean = true;
        RightLean = false;
    }
    void LeanRight() {
        LeftLean = false;
        RightLean = true;
    }
    void ResetLftRitLean() { LeftLean = RightLean = false; }
    void ResetFwdBkdLean() { ForwardLean = BackLean = false; }
    void ResetLean() { LeftLean = RightLean = ForwardLean = BackLean = false; }

    // Knocks the rider down and the pedestrian or car whose hit body this is.
    void SetCollisionState(engine::Transform& CurrentTarget);

    void Start() override;
    void Update() override;
    void OnIKPass(int layerIndex) override;
    void OnTriggerEntered(engine::Collider& other) override;

    static void Fields(engine::FieldList<PlayerIK>& f);

    // The state of an upper layer that plays a throw, and how far its throw has taken the right
    // hand off its grip (0 on the grip, 1 at the height of the throw).
    static constexpr const char* kThrowState = "Throw";
    static float ThrowShare(const engine::Animator& animator);

private:
    engine::Routine ResetCollison();
    engine::Ref<engine::Animator> PlayerAnimator;
    engine::Ref<engine::Transform> HipsBone;  // the model's "Hips" child, posed here without an animator
    float ResetCollisionAfter = 2;
};
