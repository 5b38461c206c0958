/*
 * Works out a marker's position and scale afresh each frame from its rest pose and age, so bob,
 * pop and rise leave no drift; only the spin builds on the previous rotation. OnCreated must
 * record the rest pose before OnEnable restores it and restarts the age.
 */
#include "game/delivery/MarkerMotion.h"

#include <cmath>

#include "platform/engine/core/Reflection.h"
#include "platform/engine/core/SceneObject.h"
#include "platform/engine/core/Time.h"
#include "platform/engine/core/Transform.h"
#include "platform/engine/render/Camera.h"

using namespace engine;

void MarkerMotion::Fields(FieldList<MarkerMotion>& f) {
    f.Add("SpinSpeed", &MarkerMotion::SpinSpeed)
        .Add("BobHeight", &MarkerMotion::BobHeight)
        .Add("BobPeriod", &MarkerMotion::BobPeriod)
        .Add("PopSeconds", &MarkerMotion::PopSeconds)
        .Add("PopOvershoot", &MarkerMotion::PopOvershoot)
        .Add("RiseHeight", &MarkerMotion::RiseHeight)
        .Add("RiseSeconds", &MarkerMotion::RiseSeconds)
        .Add("FaceCamera", &MarkerMotion::FaceCamera);
}

void MarkerMotion::OnCreated() {
    restPosition_ = transform().localPosition();
    restScale_ = transform().localScale();
}

void MarkerMotion::OnEnable() {
    age_ = 0;
    transform().SetLocalPosition(restPosition_);
    // A popping marker starts at zero size, so it does not flash at full size before its first
    // update.
    transform().SetLocalScale(PopSeconds > 0 ? Vector3{} : restScale_);
}

void MarkerMotion::Update() {
    const float dt = Time::unscaledDeltaTime();
    age_ += dt;
    Transform& t = transform();
    float grow = 1;
    if (PopSeconds > 0 && age_ < PopSeconds) {
        // Up to the overshoot in the first 60 %, then back to the authored size.
        const float k = age_ / PopSeconds;
        // With PopSeconds 0.5 and PopOvershoot 1.3, the factor is 0.65 at 0.15 s, 1.3 at 0.3 s and
        // 1.15 at 0.4 s.
        grow = k < 0.6f ? PopOvershoot * (k / 0.6f) : Scalar::Lerp(PopOvershoot, 1.0f, (k - 0.6f) / 0.4f);
    }
    Vector3 offset{};
    if (BobHeight != 0 && BobPeriod > 0) offset.y = BobHeight * std::sin(age_ * 2 * Scalar::PI / BobPeriod);
    if (RiseSeconds > 0) {
        const float k = Scalar::Clamp01(age_ / RiseSeconds);
        offset.y += RiseHeight * k;
        // At k = 0.875 this halves the size; it multiplies the pop factor instead of replacing it.
        if (k > 0.75f) grow *= 1 - (k - 0.75f) / 0.25f;  // shrinks away over the last quarter
        if (k >= 1) {
            sceneObject().SetActive(false);
            return;
        }
    }
    t.SetLocalPosition(restPosition_ + offset);
    t.SetLocalScale(restScale_ * grow);
    if (FaceCamera) {
        if (Camera* cam = Camera::main()) {
            Vector3 look = t.position() - cam->transform().position();
            look.y = 0;
            // With the camera straight above or below, no horizontal direction is left to face, so
            // the rotation stays.
            if (look.SqrMagnitude() > 1e-6f) t.SetRotation(Quaternion::LookRotation(look, Vector3::Up()));
        }
    } else if (SpinSpeed != 0) {
        t.SetLocalRotation(t.localRotation() * Quaternion::Euler(0, SpinSpeed * dt, 0));
    }
}
