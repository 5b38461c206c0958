#include "game/delivery/DstryDlvryObj.h"

#include <cmath>

#include "game/gameplay/GameManager.h"
#include "platform/engine/core/Engine.h"
#include "platform/engine/core/Reflection.h"
#include "platform/engine/core/Time.h"
#include "platform/engine/core/Transform.h"
#include "platform/engine/physics/Collider.h"
#include "platform/engine/physics/Rigidbody.h"

using Marlowood::Zelkora::GamePlay::GameManager;

void DstryDlvryObj::Fields(engine::FieldList<DstryDlvryObj>& f) { f.Add("ApplyTorque", &DstryDlvryObj::ApplyTorque); }

void DstryDlvryObj::Start() { ObjRigdbdyRef = GetComponent<engine::Rigidbody>(); }

void DstryDlvryObj::Update() {
    if (flying) FollowArc();
    if (ApplyTorque) {
        if (engine::Rigidbody* body = ObjRigdbdyRef.Get()) body->AddTorque({0, 1, 0});
    }
    if (!GameManager::Instance().StartGame && sceneObject().activeInHierarchy() && !removalAtPlayEnd) {
        removalAtPlayEnd = true;
        DestroyObject(0.01f);
    }
}

void DstryDlvryObj::DestroyObject(float destroytime) { engine::Destroy(&sceneObject(), destroytime); }

void DstryDlvryObj::FlyArc(engine::Vector3 from, engine::Vector3 velocity, float gravity, float seconds) {
    if (!ObjRigdbdyRef) ObjRigdbdyRef = GetComponent<engine::Rigidbody>();  // thrown before its first frame
    arcFrom = from;
    arcVelocity = velocity;
    arcGravity = gravity;
    arcSeconds = seconds;
    // The physics step of the next frame is the first of the flight.
    launchedAt = engine::Time::time();
    flying = seconds > 0 && std::isfinite(seconds);
    landed = false;
    // The arc ends on the ground: it is the parcel's bottom, not its middle, that must come
    // down there, so the flight rises by the half height over its course.
    lift = 0;
    if (const auto* box = GetComponent<engine::BoxCollider>())
        lift = (box->size.y / 2 - box->center.y) * std::fabs(transform().lossyScale().y);
}

engine::Vector3 DstryDlvryObj::ArcPoint(double t) const {
    const float s = static_cast<float>(t);
    return arcFrom + arcVelocity * s + engine::Vector3{0, arcGravity, 0} * (s * s / 2);
}

void DstryDlvryObj::FollowArc() {
    const double t = engine::Time::time() - launchedAt;
    if (t >= arcSeconds) {
        Land();
        return;
    }
    // The step since the last frame strays from the arc by its size (and may have met the
    // ground on the way down): back onto the arc, with the arc's speed for the next step.
    const float share = static_cast<float>(t / arcSeconds);
    transform().SetPosition(ArcPoint(t) + engine::Vector3{0, lift * share, 0});
    if (engine::Rigidbody* body = ObjRigdbdyRef.Get())
        body->velocity = arcVelocity + engine::Vector3{0, arcGravity * static_cast<float>(t) + lift / arcSeconds, 0};
}

void DstryDlvryObj::Land() {
    flying = false;
    landed = true;
    ApplyTorque = false;
    engine::Transform& t = transform();
    // Upright, keeping the heading it spun to, its bottom on the arc's end.
    engine::Vector3 heading = t.forward();
    heading.y = 0;
    if (heading.SqrMagnitude() > 1e-6f) t.SetRotation(engine::Quaternion::LookRotation(heading));
    t.SetPosition(ArcEnd() + engine::Vector3{0, lift, 0});
    if (engine::Rigidbody* body = ObjRigdbdyRef.Get()) {
        // At rest for good: nothing pushes or pulls it from here.
        body->velocity = {};
        body->angularVelocity = {};
        body->useGravity = false;
        body->isKinematic = true;
    }
}
