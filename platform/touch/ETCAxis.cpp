/*
 * Turns raw input into movement in two steps: UpdateAxis stores a value and a per-frame speed
 * value, and DoDirectAction later applies that stored speed to the linked transform or its
 * rigidbody. The action therefore uses whatever the latest update left behind. Auto-linked axes
 * find their target by tag, and two hooks shared by all axes let the game react to a link or
 * replace the local translation.
 */
#include "platform/touch/ETCAxis.h"

#include <cmath>

#include "platform/engine/core/SceneObject.h"
#include "platform/engine/physics/Rigidbody.h"

namespace touch {
namespace {
// A function-local static is built on first use, so a hook can be installed even during static
// initialisation.
ETCAxis::TranslateLocalHook& TranslateHook() {
    static ETCAxis::TranslateLocalHook hook;
    return hook;
}
ETCAxis::LinkHook& LinkHookSlot() {
    static ETCAxis::LinkHook hook;
    return hook;
}
}  // namespace

// Only settings are listed; running values such as axisValue and axisSpeedValue are left out.
void ETCAxis::Fields(engine::FieldList<ETCAxis>& f) {
    f.Add("name", &ETCAxis::name)
        .Add("enable", &ETCAxis::enable)
        .Add("invertedAxis", &ETCAxis::invertedAxis)
        .Add("speed", &ETCAxis::speed)
        .Add("actionOn", &ETCAxis::actionOn)
        .Add("isEnertia", &ETCAxis::isEnertia)
        .Add("inertia", &ETCAxis::inertia)
        .Add("inertiaThreshold", &ETCAxis::inertiaThreshold)
        .Add("directTransform", &ETCAxis::directTransform)
        .Add("directAction", &ETCAxis::directAction)
        .Add("axisInfluenced", &ETCAxis::axisInfluenced)
        .Add("autoLinkTagPlayer", &ETCAxis::autoLinkTagPlayer)
        .Add("autoLinkTagValue", &ETCAxis::autoLinkTagValue)
        .Add("inputAxis", &ETCAxis::inputAxis)
        .Add("jumpForce", &ETCAxis::jumpForce);
}

void ETCAxis::SetTranslateLocalHook(TranslateLocalHook hook) { TranslateHook() = std::move(hook); }
void ETCAxis::SetLinkHook(LinkHook hook) { LinkHookSlot() = std::move(hook); }

engine::Vector3 ETCAxis::InfluencedVector() const {
    switch (axisInfluenced) {
        case AxisInfluenced::X:
            return engine::Vector3::Right();
        case AxisInfluenced::Y:
            return engine::Vector3::Up();
        case AxisInfluenced::Z:
            return engine::Vector3::Forward();
    }
    // Reached only if the field holds a number outside the enum; X is the fallback.
    return engine::Vector3::Right();
}

void ETCAxis::InitAxis() {
    if (autoLinkTagPlayer) Relink();
}

void ETCAxis::Relink() {
    engine::SceneObject* found = engine::SceneObject::FindWithTag(autoLinkTagValue);
    // When nothing carries the tag, the earlier link stays as it was and UpdateAxis tries again
    // next time.
    if (!found) return;
    linkedObject = found;
    directTransform = &found->transform();
    // Cleared before the hook runs, so a component of the previous object cannot outlive the
    // switch.
    linkedMovement = nullptr;
    if (auto& hook = LinkHookSlot()) hook(*this, *found);
}

void ETCAxis::UpdateAxis(float rawValue, bool dragging, float frameTime) {
    frameTime_ = frameTime;
    if (autoLinkTagPlayer && (!linkedObject || !linkedObject->activeInHierarchy())) Relink();
    if (!enable) {
        // Zeroing both values keeps a disabled axis from repeating its last movement.
        axisValue = 0;
        axisSpeedValue = 0;
        return;
    }
    if (isEnertia && inertia > 0) {
        float target = dragging ? rawValue : 0.0f;
        // Each call covers 1/inertia of the remaining gap: with inertia 5 and input 1, the value
        // goes 0, 0.2, 0.36. After release, the threshold ends the tail, so 0.12 eases to 0.096
        // and snaps to 0 at a threshold of 0.1.
        axisValue += (target - axisValue) / inertia;
        if (!dragging && std::fabs(axisValue) < inertiaThreshold) axisValue = 0;
    } else {
        axisValue = rawValue;
    }
    axisSpeedValue = axisValue * speed * frameTime;
}

void ETCAxis::DoDirectAction() {
    engine::Transform* target = directTransform.Get();
    if (!target) return;
    engine::Vector3 a = InfluencedVector();
    // Inversion is applied only here; axisSpeedValue itself keeps the sign of the input.
    float s = invertedAxis ? -axisSpeedValue : axisSpeedValue;
    switch (directAction) {
        case DirectAction::Rotate:
            target->Rotate(a * s, true);
            break;
        case DirectAction::RotateLocal:
            target->Rotate(a * s, false);
            break;
        case DirectAction::Translate:
            target->Translate(a * s, true);
            break;
        case DirectAction::TranslateLocal:
            // Only auto-linked axes consult the hook, which receives the speed with inversion
            // already applied.
            if (autoLinkTagPlayer) {
                if (auto& hook = TranslateHook(); hook && hook(*this, a, s)) break;
            }
            target->Translate(a * s, false);
            break;
        case DirectAction::Scale:
            target->SetLocalScale(target->localScale() + a * s);
            break;
        case DirectAction::Force:
        case DirectAction::RelativeForce:
        case DirectAction::Torque:
        case DirectAction::RelativeTorque:
        case DirectAction::Jump: {
            auto* body = target->GetComponent<engine::Rigidbody>();
            if (!body) break;
            bool relative = directAction == DirectAction::RelativeForce || directAction == DirectAction::RelativeTorque;
            // The relative variants turn the vector from the target's own axes into world space
            // first.
            engine::Vector3 v = relative ? target->TransformDirection(a * s) : a * s;
            if (directAction == DirectAction::Torque || directAction == DirectAction::RelativeTorque) body->AddTorque(v);
            else if (directAction == DirectAction::Jump) {
                // A jump needs almost no vertical speed and any nonzero input; the input's size
                // and sign do not affect jumpForce.
                if (std::fabs(body->velocity.y) < 1e-3f && s != 0)
                    body->velocity = {body->velocity.x, jumpForce, body->velocity.z};
            } else body->AddForce(v);
            break;
        }
    }
}

void ETCAxis::DoGravity() {}

void ETCAxis::ResetAxis() {
    axisValue = 0;
    axisSpeedValue = 0;
}

}  // namespace touch
