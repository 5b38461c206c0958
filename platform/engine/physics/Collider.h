#pragma once
// Collision volumes: box, sphere and capsule. A collider marked as a trigger detects
// others without pushing them; when a pair starts to overlap (at least one side a
// trigger, both enabled, both objects active) every component of the two objects (and of
// an attached rigid body's object) gets OnTriggerEntered(other) once, and again only after
// the pair has separated and met anew. Neither side needs a rigid body. Which rigid body a
// collider belongs to is settled when the collider or the body is enabled (or the body
// switches kinematic). The physics world lives in PhysicsWorld.h.
#include "platform/engine/core/Bounds.h"
#include "platform/engine/core/Component.h"
#include "platform/engine/core/Math.h"
#include "platform/engine/core/Reflection.h"

namespace engine {

class Rigidbody;
namespace physics_detail {
struct ColliderSlot;
}

enum class ColliderShape { Box, Sphere, Capsule };

class Collider : public Component {
public:
    Vector3 center{};  // local offset of the volume from the object's origin
    bool isTrigger = false;

    // The volume's world-space box (rotation and scale of the object applied).
    Bounds bounds() const;
    // The rigid body on this object or the nearest ancestor; null when none.
    Rigidbody* attachedRigidbody() const;
    virtual ColliderShape shape() const = 0;

    static void Fields(FieldList<Collider>& f);

    void OnEnable() override;
    void OnDisable() override;

private:
    friend struct physics_detail::ColliderSlot;
    friend class PhysicsWorld;
    physics_detail::ColliderSlot* slot_ = nullptr;
};

class BoxCollider : public Collider {
public:
    Vector3 size{1, 1, 1};
    ColliderShape shape() const override { return ColliderShape::Box; }
    static void Fields(FieldList<BoxCollider>& f);
};

class SphereCollider : public Collider {
public:
    float radius = 0.5f;
    ColliderShape shape() const override { return ColliderShape::Sphere; }
    static void Fields(FieldList<SphereCollider>& f);
};

class CapsuleCollider : public Collider {
public:
    float radius = 0.5f;
    float height = 2;   // end to end, caps included
    int direction = 1;  // axis of the capsule: 0 = X, 1 = Y, 2 = Z
    ColliderShape shape() const override { return ColliderShape::Capsule; }
    static void Fields(FieldList<CapsuleCollider>& f);
};

}  // namespace engine
