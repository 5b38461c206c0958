/*
 * Places the landing marker that the launcher aims at. Enabling it tries to put it on the nearest
 * undelivered house; after that, pad drags move it in AfterAnimation by projecting it to the
 * screen, shifting that point and casting a ray back to the marker's own height. Both ways of
 * moving it change x and z and keep y, so the marker stays on one level. A move that cannot be
 * resolved leaves it where it was.
 */
#include "game/delivery/MoveLandPoint.h"

#include <cmath>

#include "game/delivery/DetectPackage.h"
#include "game/gameplay/GameManager.h"
#include "game/gameplay/Zelk_GamePlay.h"
#include "game/rider/ETCTouchPad.h"
#include "platform/engine/core/Engine.h"
#include "platform/engine/core/Reflection.h"
#include "platform/engine/core/SceneObject.h"
#include "platform/engine/core/Transform.h"
#include "platform/engine/physics/Collider.h"
#include "platform/engine/render/Camera.h"

using Marlowood::Zelkora::GamePlay::GameManager;

namespace {
// Measured along the rider's forward direction: a house 1 behind gives -1 and is kept, one 3
// behind gives -3 and is skipped.
constexpr float kBehind = 2;     // a house this far behind the rider may still be reached
constexpr float kFarthest = 60;  // houses farther than this belong to a later stretch
}  // namespace

void MoveLandPoint::Fields(engine::FieldList<MoveLandPoint>& f) { f.Add("CameraTransform", &MoveLandPoint::CameraTransform); }

void MoveLandPoint::Start() {
    if (engine::Camera* camera = engine::Camera::main()) CameraTransform = &camera->transform();
}

void MoveLandPoint::OnEnable() { StartAtNearestHouse(); }

void MoveLandPoint::Update() {
    if (const engine::Transform* camera = CameraTransform.Get()) {
        // Only yaw is copied; the marker's own pitch and roll are written back unchanged.
        const engine::Vector3 own = transform().localEulerAngles();
        transform().SetLocalEulerAngles({own.x, camera->localEulerAngles().y, own.z});
    }
}

// After every update, so this frame's drag (the pad's axes, in pixels) moves the marker in
// this frame, and a throw in the next one leaves for where it ended.
void MoveLandPoint::AfterAnimation() {
    ETCTouchPad* pad = LandPad();
    if (!pad || !pad->enabled()) return;
    const engine::Vector2 drag{pad->axisX.enable ? pad->axisX.axisValue * pad->axisX.speed : 0.0f,
                               pad->axisY.enable ? pad->axisY.axisValue * pad->axisY.speed : 0.0f};
    if (drag.x == 0 && drag.y == 0) return;
    // Dividing by 60 makes the axis speed a scale: a 30 pixel drag moves the marker 30 pixels at
    // speed 60 and 15 at speed 30.
    MoveOnScreen({(pad->axisX.invertedAxis ? -drag.x : drag.x) / kPadPixelsAtSpeed,
                  (pad->axisY.invertedAxis ? -drag.y : drag.y) / kPadPixelsAtSpeed});
}

ETCTouchPad* MoveLandPoint::LandPad() const {
    // Asking HasInstance first keeps this lookup from creating the game manager and its service
    // objects.
    if (!GameManager::HasInstance()) return nullptr;
    auto* gc = GameManager::Instance().GC.Get();
    engine::SceneObject* pad = gc ? gc->LandPointTouchPad.Get() : nullptr;
    return pad ? pad->GetComponent<ETCTouchPad>() : nullptr;
}

bool MoveLandPoint::MoveOnScreen(engine::Vector2 pixels) {
    engine::Camera* camera = engine::Camera::main();
    if (!camera) return false;
    const engine::Vector3 at = transform().position();
    const engine::Vector3 seen = camera->WorldToScreenPoint(at);
    // A marker behind the camera has no usable screen point to shift.
    if (seen.z <= 0) return false;
    const engine::Ray ray = camera->ScreenPointToRay({seen.x + pixels.x, seen.y + pixels.y});
    // Above the horizon, or too far off: the marker stays where it is.
    if (!(ray.direction.y < -1e-4f)) return false;
    const float distance = (at.y - ray.origin.y) / ray.direction.y;
    // The negated comparison also rejects a NaN distance.
    if (!(distance > 0) || distance > kReach) return false;
    const engine::Vector3 to = ray.GetPoint(distance);
    transform().SetPosition({to.x, at.y, to.z});
    return true;
}

bool MoveLandPoint::StartAtNearestHouse() {
    engine::SceneObject* rider = engine::SceneObject::FindWithTag("Player");
    if (!rider) return false;
    const engine::Vector3 from = rider->transform().position();
    const engine::Vector3 forward = rider->transform().forward();
    const DetectPackage* nearest = nullptr;
    // Doubles as the range limit: a house must be closer than this to become the first candidate,
    // and closer than the last candidate after that.
    float best = kFarthest;
    for (DetectPackage* house : engine::FindAll<DetectPackage>()) {
        if (!house->sceneObject().activeInHierarchy() || house->PackageDetected) continue;
        const auto* trigger = house->GetComponent<engine::Collider>();
        if (!trigger || !trigger->enabled()) continue;
        const engine::Vector3 to = house->transform().position() - from;
        // Flat distance, so a house's height does not affect which one is nearest.
        const float distance = std::sqrt(to.x * to.x + to.z * to.z);
        if (engine::Vector3::Dot(to, forward) < -kBehind || distance >= best) continue;
        best = distance;
        nearest = house;
    }
    if (!nearest) return false;
    const engine::Vector3 p = nearest->transform().position();
    transform().SetPosition({p.x, transform().position().y, p.z});
    return true;
}
