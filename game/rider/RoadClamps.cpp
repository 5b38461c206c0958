#include "game/rider/RoadClamps.h"

#include "game/rider/PlayerMovement.h"
#include "platform/engine/core/SceneObject.h"
#include "platform/engine/core/Time.h"
#include "platform/touch/ETCAxis.h"

using namespace engine;

float RoadShiftPerUnit(float axisSpeed) { return axisSpeed * kRoadShiftFrame * kRoadShiftFrame; }

namespace {
// Translates along A in the target's own space, then limits one coordinate of its local
// position. The speed value s is value x speed x frame time, and the value is the drag of
// that frame: one unit of drag shifts the rider by RoadShiftPerUnit(speed), so a finger
// path moves him as far at any frame rate (as it did at 60 a second). Still time (pause)
// shifts nothing.
void ClampedMove(Transform& target, Vector3 a, float s, int coordinate, float lo, float hi) {
    const float dt = Time::deltaTime();
    if (dt <= 0) return;
    target.Translate(a * (s / dt * kRoadShiftFrame * kRoadShiftFrame), false);
    Vector3 p = target.localPosition();
    float* c = coordinate == 0 ? &p.x : &p.z;
    *c = Scalar::Clamp(*c, lo, hi);
    target.SetLocalPosition(p);
}

bool RoadTranslate(touch::ETCAxis& axis, Vector3 a, float s) {
    Transform* target = axis.directTransform.Get();
    if (!target) return true;
    SceneObject* linked = axis.linkedObject.Get();
    if (linked && linked->CompareTag("Player")) {
        if (auto* m = linked->GetComponent<PlayerMovement>(); m && a.x != 0) {
            constexpr float h = kRoadHalfWidth;
            if (m->RotatePlayer90 || m->RotatePlayerInv90) ClampedMove(*target, a, s, 2, kTurnedRoadZ - h, kTurnedRoadZ + h);
            else if (m->RotatePlayer0) {
                const float x = m->RightSideTrack ? kTurnedBackRoadX : -kTurnedBackRoadX;
                ClampedMove(*target, a, s, 0, x - h, x + h);
            } else ClampedMove(*target, a, s, 0, -h, h);
        }
    }
    if (a.z != 0) ClampedMove(*target, a, s, 2, 0, 3);  // ChildClamp
    return true;
}
}  // namespace

void InstallRoadClamps() {
    touch::ETCAxis::SetTranslateLocalHook(RoadTranslate);
    touch::ETCAxis::SetLinkHook(
        [](touch::ETCAxis& axis, SceneObject& linked) { axis.linkedMovement = linked.GetComponent<PlayerMovement>(); });
}
