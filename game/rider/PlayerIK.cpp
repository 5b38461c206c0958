/*
 * Turns the rider's lean flags into motion and his trigger contacts into bumps or a fall. Each
 * frame the flags choose a target tilt and hip pitch, and both are eased toward it. The
 * inverse-kinematics pass then writes the eased hip pitch to the skeleton, pins hands and feet to
 * their targets and aims the head. A deadly contact goes to PlayerMovement, which starts the fall,
 * while the street character that was hit is told to enter its own dead state.
 */
#include "game/rider/PlayerIK.h"

#include <algorithm>
#include <cmath>

#include "game/rider/ComponentLinks.h"
#include "game/rider/PlayerMovement.h"
#include "platform/engine/animation/Animator.h"
#include "platform/engine/core/Reflection.h"
#include "platform/engine/core/Time.h"
#include "platform/engine/physics/Collider.h"

using namespace engine;

namespace {
constexpr float kLeanFrame = 1.0f / 60.0f;  // the frame LeanSpeed was tuned at
}

// The strings are the registered names, independent of the C++ identifiers: renaming a member here
// does not rename what is looked up by string.
void PlayerIK::Fields(FieldList<PlayerIK>& f) {
    f.Add("NewRightHandPosRot", &PlayerIK::NewRightHandPosRot)
        .Add("NewLeftHandPosRot", &PlayerIK::NewLeftHandPosRot)
        .Add("NewLeftHandShootPosRot", &PlayerIK::NewLeftHandShootPosRot)
        .Add("NewRightFootPosRot", &PlayerIK::NewRightFootPosRot)
        .Add("NewLeftFootPosRot", &PlayerIK::NewLeftFootPosRot)
        .Add("NewLeftFootRestPosRot", &PlayerIK::NewLeftFootRestPosRot)
        .Add("NewBackPosRot", &PlayerIK::NewBackPosRot)
        .Add("ikActive", &PlayerIK::ikActive)
        .Add("Shooting", &PlayerIK::Shooting)
        .Add("HipRotation", &PlayerIK::HipRotation)
        .Add("lookTarget", &PlayerIK::lookTarget)
        .Add("lookWeight", &PlayerIK::lookWeight)
        .Add("bodyWeight", &PlayerIK::bodyWeight)
        .Add("headWeight", &PlayerIK::headWeight)
        .Add("eyesWeight", &PlayerIK::eyesWeight)
        .Add("clampWeight", &PlayerIK::clampWeight)
        .Add("LeftLean", &PlayerIK::LeftLean)
        .Add("RightLean", &PlayerIK::RightLean)
        .Add("ForwardLean", &PlayerIK::ForwardLean)
        .Add("BackLean", &PlayerIK::BackLean)
        .Add("LeanSpeed", &PlayerIK::LeanSpeed)
        .Method("LeanForward", &PlayerIK::LeanForward)
        .Method("LeanBack", &PlayerIK::LeanBack)
        .Method("LeanLeft", &PlayerIK::LeanLeft)
        .Method("LeanRight", &PlayerIK::LeanRight)
        .Method("ResetLean", &PlayerIK::ResetLean)
        .Method("ResetLftRitLean", &PlayerIK::ResetLftRitLean)
        .Method("ResetFwdBkdLean", &PlayerIK::ResetFwdBkdLean);
}

void PlayerIK::Start() {
    PlayerAnimator = GetComponent<Animator>();
    TempHipRotation = HipRotation;
}

void PlayerIK::Update() {
    // LeanSpeed is the share of the way covered in a 60th of a real second: the tilt settles
    // as fast at any frame rate, and slow motion does not slow it.
    const float dt = std::min(Time::unscaledDeltaTime(), Time::maximumDeltaTime());
    // The clamp keeps the base of the power below within 0 to 1; a LeanSpeed above 1 would make it
    // negative, and a fractional exponent would then give NaN.
    const float keep = 1.0f - Scalar::Clamp(LeanSpeed, 0.0f, 1.0f);
    // With LeanSpeed 0.3 a 60th of a second gives 0.3; a 30th gives 1 - 0.7^2 = 0.51, just what
    // two shorter steps would cover.
    const float factor = dt > 0 ? 1.0f - std::pow(keep, dt / kLeanFrame) : 0.0f;
    float roll = LeftLean ? 25.0f : (RightLean ? -25.0f : 0.0f);
    transform().SetLocalRotation(Quaternion::Lerp(transform().localRotation(), Quaternion::Euler(0, 0, roll), factor));
    // Only x is eased; y and z keep their configured values. A back lean shares the -40 rest pitch
    // with no lean. At factor 0.3 a forward lean first moves -40 to -31.
    HipRotation.x = Scalar::Lerp(HipRotation.x, ForwardLean ? -10.0f : -40.0f, factor);
    // A model without an animator has no inverse-kinematics pass: its "Hips" child takes the
    // hip pose here, so the forward lean still bends the rider on screen.
    if (ikActive && !PlayerAnimator) {
        if (!HipsBone) HipsBone = transform().Find("Hips");
        if (Transform* hips = HipsBone.Get()) hips->SetLocalEulerAngles(HipRotation);
    }
}

void PlayerIK::OnIKPass(int) {
    Animator* animator = PlayerAnimator.Get();
    if (!ikActive || !animator) return;
    auto pin = [animator](AvatarIKGoal goal, const Transform& target) {
        animator->SetIKPositionWeight(goal, 1);
        animator->SetIKRotationWeight(goal, 1);
        animator->SetIKPosition(goal, target.position());
        animator->SetIKRotation(goal, target.rotation());
    };
    // An unset target leaves its limb unpinned.
    if (Transform* t = NewRightHandPosRot.Get()) {
        pin(AvatarIKGoal::RightHand, *t);
        // A throw takes the right hand off the grip: its weight dips to 0 and back over the throw.
        const float off = ThrowShare(*animator);
        // Must follow the pin, which has just set both weights to 1. A quarter of the way through
        // a throw the share is about 0.71, so the grip keeps about 0.29.
        animator->SetIKPositionWeight(AvatarIKGoal::RightHand, 1 - off);
        animator->SetIKRotationWeight(AvatarIKGoal::RightHand, 1 - off);
    }
    // The shooting target also serves when no grip target is set, even if he is not shooting.
    if (Shooting || !NewLeftHandPosRot) {
        if (Transform* t = NewLeftHandShootPosRot.Get()) {
            pin(AvatarIKGoal::LeftHand, *t);
            animator->SetLookAtWeight(1);
            animator->SetLookAtPosition(t->position());
        }
    } else {
        pin(AvatarIKGoal::LeftHand, *NewLeftHandPosRot);
    }
    if (Transform* t = NewRightFootPosRot.Get()) pin(AvatarIKGoal::RightFoot, *t);
    if (NewLeftFootPosRot) {
        // Without a riding target the left foot is not pinned at all, not even to its rest point.
        Transform* foot = animator->GetBool("ride") ? NewLeftFootPosRot.Get() : NewLeftFootRestPosRot.Get();
        if (foot) pin(AvatarIKGoal::LeftFoot, *foot);
    }
    // Skipped while shooting, so the full-weight look at the left hand's target set above stays in
    // force.
    if (!Shooting) {
        animator->SetLookAtWeight(lookWeight, bodyWeight, headWeight, eyesWeight, clampWeight);
        if (Transform* t = lookTarget.Get()) animator->SetLookAtPosition(t->position());
    }
    if (animator->hasSkeleton()) animator->SetBoneLocalRotation(HumanBodyBones::Hips, Quaternion::Euler(HipRotation));
    else if (Transform* hips = animator->GetBoneTransform(HumanBodyBones::Hips)) hips->SetLocalEulerAngles(HipRotation);
}

float PlayerIK::ThrowShare(const Animator& animator) {
    // Starts at 1 because the base layer carries the ride, not a throw.
    for (int layer = 1; layer < animator.layerCount(); ++layer)
        if (animator.currentStateName(layer) == kThrowState) {
            const float t = animator.normalizedTime(layer);
            // Half a sine wave: 0 at the start, 1 at half time, 0 at the end. A finished state
            // that is still current no longer counts.
            if (t < 1) return std::sin(Scalar::PI * Scalar::Clamp01(t));
        }
    return 0;
}

void PlayerIK::OnTriggerEntered(Collider& other) {
    SceneObject& o = other.sceneObject();
    if (o.CompareTag("CarAI")) {
        SetCollisionState(other.transform());
    } else if (o.CompareTag("CitizenAI") && FirstCollision) {
        // A pedestrian's own trigger only bumps; its hit body is what knocks him down.
        FirstCollision = false;
        CollisionCounter += 1;
        StartRoutine(ResetCollison());
    } else if (o.name == "collibody") {
        SetCollisionState(other.transform());
    }
}

Routine PlayerIK::ResetCollison() {
    // Until this wait ends, further bumps are not counted; then the counter starts again from 0.
    co_await Wait(ResetCollisionAfter);
    FirstCollision = true;
    CollisionCounter = 0;
}

void PlayerIK::SetCollisionState(Transform& CurrentTarget) {
    if (auto* movement = GetComponentInParent<PlayerMovement>()) {
        // The hazard is the car or pedestrian itself, above its hit body.
        SceneObject* hazard = &CurrentTarget.sceneObject();
        for (Transform* t = &CurrentTarget; t; t = t->parent())
            if (t->sceneObject().CompareTag("CarAI") || t->sceneObject().CompareTag("CitizenAI")) {
                hazard = &t->sceneObject();
                break;
            }
        // The first hazard is kept if he is already down, since a revive switches that object off.
        if (!movement->IsDead) movement->KnockedDownBy = hazard;
        // The lean is passed by value before PlayerDie clears the flags. Without a left lean,
        // upright included, he falls to the right.
        movement->PlayerDie(LeftLean);
    }
    Transform* parent = CurrentTarget.parent();
    Transform* grand = parent ? parent->parent() : nullptr;
    // The behaviour is looked up two levels above the touched transform; a shallower hierarchy is
    // left alone.
    if (grand) {
        for (const char* type : {"FollowWaypoint", "AIDancing"})
            if (Component* ai = links::FindComponentNamed(grand->sceneObject(), type)) ai->CallMethod("SetAIDeadState");
    }
    // Also clears the leans when no PlayerMovement was found or he was already dead.
    ResetLean();
}
