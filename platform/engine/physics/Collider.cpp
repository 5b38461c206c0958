/*
 * Turns a collider's fields and its object's scale into world-space dimensions, and from those
 * works out the axis-aligned box that encloses the rotated volume. DimsOf does the scaling for
 * each shape, and bounds() adds position and rotation on top. Enabling a collider registers it
 * with the physics world and disabling takes it out again. The Fields functions list the members
 * by name, the derived shapes building on the base collider's list.
 */
#include "platform/engine/physics/Collider.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/core/Transform.h"
#include "platform/engine/physics/PhysicsShapes.h"
#include "platform/engine/physics/PhysicsWorld.h"
#include "platform/engine/physics/Rigidbody.h"

namespace engine {

namespace physics_detail {

// Signs are dropped from both scale and sizes, so a mirrored object gets the same volume as an
// unmirrored one.
ShapeDims DimsOf(const Collider& c, Vector3 scale) {
    ShapeDims d;
    d.kind = c.shape();
    Vector3 s = Abs(scale);
    switch (d.kind) {
        case ColliderShape::Box: {
            Vector3 size = static_cast<const BoxCollider&>(c).size;
            d.half = Vector3::Scale(Abs(size), s) * 0.5f;
            break;
        }
        // A sphere cannot be stretched, so the largest axis scale counts: radius 0.5 under scale
        // (1, 2, 3) gives 1.5.
        case ColliderShape::Sphere:
            d.radius = std::fabs(static_cast<const SphereCollider&>(c).radius) * std::fmax(s.x, std::fmax(s.y, s.z));
            break;
        case ColliderShape::Capsule: {
            const auto& cap = static_cast<const CapsuleCollider&>(c);
            d.direction = std::clamp(cap.direction, 0, 2);
            // The two axes across the capsule: direction 1 (Y) gives 2 (Z) and 0 (X). Under scale
            // (2, 3, 1), radius 0.5 becomes 0.5 * 2 = 1 and height 2 becomes 2 * 3 = 6.
            float a = Axis(s, (d.direction + 1) % 3), b = Axis(s, (d.direction + 2) % 3);
            d.radius = std::fabs(cap.radius) * std::fmax(a, b);
            // Height never falls below the two caps, which keeps height / 2 - radius in bounds()
            // from going negative; at the limit the capsule is a sphere.
            d.height = std::fmax(std::fabs(cap.height) * Axis(s, d.direction), 2 * d.radius);
            break;
        }
    }
    return d;
}

}  // namespace physics_detail

using physics_detail::Abs;
using physics_detail::DimsOf;
using physics_detail::ShapeDims;

void Collider::Fields(FieldList<Collider>& f) { f.Add("center", &Collider::center).Add("isTrigger", &Collider::isTrigger); }
void BoxCollider::Fields(FieldList<BoxCollider>& f) { f.Inherit<Collider>().Add("size", &BoxCollider::size); }
void SphereCollider::Fields(FieldList<SphereCollider>& f) { f.Inherit<Collider>().Add("radius", &SphereCollider::radius); }
void CapsuleCollider::Fields(FieldList<CapsuleCollider>& f) {
    f.Inherit<Collider>()
        .Add("radius", &CapsuleCollider::radius)
        .Add("height", &CapsuleCollider::height)
        .Add("direction", &CapsuleCollider::direction);
}

void Collider::OnEnable() { Engine::Current().Service<PhysicsWorld>().Add(*this); }
void Collider::OnDisable() {
    // On shutdown the engine or the world may be gone before the collider, so both are checked,
    // and FindService is used where OnEnable uses Service.
    if (!Engine::HasCurrent()) return;
    if (auto* w = Engine::Current().FindService<PhysicsWorld>()) w->Remove(*this);
}

Rigidbody* Collider::attachedRigidbody() const { return GetComponentInParent<Rigidbody>(); }

Bounds Collider::bounds() const {
    const Transform& t = transform();
    ShapeDims d = DimsOf(*this, t.lossyScale());
    Vector3 c = t.TransformPoint(center);
    Quaternion q = t.rotation();
    switch (d.kind) {
        case ColliderShape::Sphere:
            return Bounds(c, Vector3::One() * (2 * d.radius));
        case ColliderShape::Capsule: {
            Vector3 axis = d.direction == 0 ? Vector3::Right() : (d.direction == 2 ? Vector3::Forward() : Vector3::Up());
            // Offset from the centre to the middle of one end cap; the other is its mirror image.
            // Height 6 and radius 1 along an unrotated Y give (0, 2, 0), half extents (1, 3, 1)
            // and a box of (2, 6, 2).
            Vector3 tip = q * axis * (d.height * 0.5f - d.radius);
            Vector3 e = Abs(tip) + Vector3::One() * d.radius;
            return Bounds(c, e * 2.0f);
        }
        case ColliderShape::Box: {
            // Each world half extent sums what the three rotated box axes reach along it. Half
            // sizes of 1 turned 45 degrees about Z give 0.707 + 0.707 = 1.414 in X and Y, and 1 in
            // Z.
            Vector3 ax = q * Vector3::Right(), ay = q * Vector3::Up(), az = q * Vector3::Forward();
            Vector3 e = Abs(ax) * d.half.x + Abs(ay) * d.half.y + Abs(az) * d.half.z;
            return Bounds(c, e * 2.0f);
        }
    }
    return Bounds(c, Vector3::Zero());
}

}  // namespace engine
