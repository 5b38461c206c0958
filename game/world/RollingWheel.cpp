#include "game/world/RollingWheel.h"

#include <cmath>

#include "platform/engine/core/Reflection.h"
#include "platform/engine/core/Transform.h"

void RollingWheel::Fields(engine::FieldList<RollingWheel>& f) { f.Add("Radius", &RollingWheel::Radius); }

void RollingWheel::Start() {
    last_ = transform().position();
    rest_ = transform().localRotation();
}

// After the frame's moves, so this frame's distance turns it this frame.
void RollingWheel::AfterAnimation() {
    const engine::Vector3 now = transform().position();
    const engine::Vector3 moved = now - last_;
    last_ = now;
    if (Radius <= 0 || moved.SqrMagnitude() > kTeleportDistance * kTeleportDistance) return;
    // Along the car's heading: the parent's forward, the wheel's own where it stands alone.
    const engine::Transform* car = transform().parent();
    const engine::Vector3 heading = (car ? *car : transform()).forward();
    const float distance = engine::Vector3::Dot(moved, heading);
    if (distance == 0) return;
    angle_ = std::fmod(angle_ + distance / Radius * engine::Scalar::Rad2Deg, 360.0f);
    transform().SetLocalRotation(rest_ * engine::Quaternion::AngleAxis(angle_, engine::Vector3::Right()));
}
