// Bullet's world, the standalone volumes that follow their transforms and the dynamic bodies.
#include "platform/engine/physics/PhysicsImpl.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace physics_detail {

std::unique_ptr<btConvexShape> MakeShape(const ShapeDims& d) {
    constexpr float kMin = 1e-4f;  // Bullet cannot take empty volumes
    switch (d.kind) {
        case ColliderShape::Box: {
            auto box = std::make_unique<btBoxShape>(
                btVector3(std::fmax(d.half.x, kMin), std::fmax(d.half.y, kMin), std::fmax(d.half.z, kMin)));
            return box;
        }
        case ColliderShape::Sphere:
            return std::make_unique<btSphereShape>(std::fmax(d.radius, kMin));
        case ColliderShape::Capsule: {
            float r = std::fmax(d.radius, kMin);
            // With radius 0.5 and height 2 the middle part is 2 - 1 = 1. A height of 0.6 would
            // give -0.4 and is held at 0, which leaves a ball of radius 0.5.
            float h = std::fmax(d.height - 2 * d.radius, 0.0f);  // Bullet counts the part between the caps
            if (d.direction == 0) return std::make_unique<btCapsuleShapeX>(r, h);
            if (d.direction == 2) return std::make_unique<btCapsuleShapeZ>(r, h);
            return std::make_unique<btCapsuleShape>(r, h);
        }
    }
    return nullptr;
}

// Copies just the fields this kind has and leaves the rest at their defaults, so comparing two
// results reacts to the inputs that count. `kind` must match the collider's real class, because
// the casts are unchecked.
RawShape RawOf(const Collider& c, ColliderShape kind, Vector3 scale) {
    RawShape r;
    r.scale = scale;
    switch (kind) {
        case ColliderShape::Box:
            r.size = static_cast<const BoxCollider&>(c).size;
            break;
        case ColliderShape::Sphere:
            r.radius = static_cast<const SphereCollider&>(c).radius;
            break;
        case ColliderShape::Capsule: {
            const auto& cap = static_cast<const CapsuleCollider&>(c);
            r.radius = cap.radius;
            r.height = cap.height;
            r.direction = cap.direction;
            break;
        }
    }
    return r;
}

}  // namespace physics_detail

PhysicsWorld::Impl::Impl() {
    broadphase.getOverlappingPairCache()->setOverlapFilterCallback(&filter);
    broadphase.m_deferedcollide = true;
    world.setGravity(btVector3(0, 0, 0));  // each body gets its own, see SyncBodies
    world.setForceUpdateAllAabbs(false);   // sleeping (resting) volumes keep their boxes
    // The per-frame lists start with room for a busy scene, so play does not grow them.
    movers.Reserve(1024);
    requeries.reserve(1024);
    leaving.reserve(64);
    stillLeaving.reserve(64);
    meetings.reserve(64);
    sweepHits.reserve(32);
    pairPool.reserve(1024);
    freePairs.reserve(1024);
}

PhysicsWorld::Impl::~Impl() {
    // Members are destroyed in reverse order, so the slots and their Bullet objects go before the
    // world does. Taking them out first keeps the world from holding pointers to freed objects.
    for (auto& c : colliders) DetachCollider(*c);
    for (auto& b : bodies) RemoveBody(*b);
}

void PhysicsWorld::Impl::AddObject(btCollisionObject* o) {
    world.addCollisionObject(o, btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
}

// Undoes either placement, standalone or part of a body, and keeps `object` and `shape` alive for
// Resolve to reuse or replace. A body that loses a child is marked dirty, since its compound still
// lists that child's shape until BuildBody runs.
void PhysicsWorld::Impl::DetachCollider(ColliderSlot& c) {
    if (c.object && c.inBullet) world.removeCollisionObject(c.object.get());
    c.inBullet = false;
    c.inWorld = false;
    Unplace(c);
    if (c.body) {
        auto& list = c.body->children;
        list.erase(std::remove(list.begin(), list.end(), &c), list.end());
        c.body->dirty = true;
        anyDirty = true;
        c.body = nullptr;
    }
}

void PhysicsWorld::Impl::RemoveBody(BodySlot& b) {
    if (b.body && b.inWorld) world.removeRigidBody(b.body.get());
    b.inWorld = false;
}

// Where each changed collider belongs: standalone, or a child of a dynamic body.
void PhysicsWorld::Impl::Resolve() {
    if (!anyDirty) return;
    anyDirty = false;
    for (auto& up : colliders) {
        ColliderSlot& c = *up;
        if (!c.dirty) continue;
        c.dirty = false;
        DetachCollider(c);
        c.trigger = c.collider->isTrigger;
        Rigidbody* rb = c.collider->attachedRigidbody();
        c.attached = rb && rb->slot_ ? rb : nullptr;
        const Vector3 scale = WorldPoseOf(*c.transform).scale;
        c.dims = DimsOf(*c.collider, scale);
        c.raw = RawOf(*c.collider, c.kind, scale);
        c.shape = MakeShape(c.dims);
        {
            btVector3 lo, hi;
            c.shape->getAabb(btTransform::getIdentity(), lo, hi);
            const btVector3 ext = (hi - lo) * 0.5f;
            c.thinnest = std::min({ext.x(), ext.y(), ext.z()});
        }
        if (c.attached && !c.attached->isKinematic && !c.trigger) {
            c.body = c.attached->slot_;
            c.body->children.push_back(&c);
            c.body->dirty = true;
            c.object.reset();
            Place(c, PoseOf(*c.collider));  // moves with the body from the next sub-step on
            continue;
        }
        if (!c.object) c.object = std::make_unique<btCollisionObject>();
        c.object->setCollisionShape(c.shape.get());
        int flags = btCollisionObject::CF_KINEMATIC_OBJECT;
        if (c.trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
        c.object->setCollisionFlags(flags);
        c.object->forceActivationState(DISABLE_DEACTIVATION);
        c.object->setUserIndex(kStandaloneTag);
        c.object->setUserPointer(&c);
        const WorldPose placed = WorldPoseOf(*c.transform);
        const btTransform pose = PoseOf(*c.collider, placed);
        c.placedAt = Ev(pose.getOrigin());
        c.placedRotation = placed.rotation;
        c.object->setWorldTransform(pose);
        c.objectStale = false;
        c.placedBeforeStep = worldSteps;
        if (!c.trigger) {
            AddObject(c.object.get());
            c.inBullet = true;
        }
        c.inWorld = true;
        Place(c, pose);
    }
    for (auto& up : bodies)
        if (up->dirty) BuildBody(*up);
}

void PhysicsWorld::Impl::BuildBody(BodySlot& b) {
    b.dirty = false;
    RemoveBody(b);
    Rigidbody& rb = *b.rb;
    b.dynamic = !rb.isKinematic;
    if (!b.dynamic) return;  // its colliders stand alone and follow the transform
    const Transform& t = rb.transform();
    btTransform bodyPose(Bt(t.rotation()), Bt(t.position()));
    // Child poses are relative to the body: with an unrotated body at x = 10 and a collider at x =
    // 12, the child sits at 2. The compound is not recentred, so the transform's position acts as
    // the centre of mass.
    btTransform inverse = bodyPose.inverse();
    // This frees the compound a kept body still points to; RemoveBody has taken that body out of
    // the world, and setCollisionShape below gives it the new one. Children are added in the order
    // of b.children, because SlotOf and ForEachBodyPart use one index for both.
    b.compound = std::make_unique<btCompoundShape>(false, static_cast<int>(b.children.size()));
    for (ColliderSlot* c : b.children) b.compound->addChildShape(inverse * PoseOf(*c->collider), c->shape.get());
    b.previousChildPose.assign(b.children.size(), btTransform::getIdentity());
    btVector3 inertia(0, 0, 0);
    // Bullet takes a mass of 0 as a static body, so zero and negative masses are raised to a tiny
    // one.
    float mass = std::fmax(rb.mass, 1e-6f);
    if (!b.children.empty()) b.compound->calculateLocalInertia(mass, inertia);
    else inertia = btVector3(1, 1, 1) * mass * 0.4f * 0.01f;  // a point-like body
    if (!b.body) {
        btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, b.compound.get(), inertia);
        info.m_friction = 0.6f;
        b.body = std::make_unique<btRigidBody>(info);
    } else {
        b.body->setCollisionShape(b.compound.get());
        b.body->setMassProps(mass, inertia);
    }
    b.body->setUserIndex(kBodyTag);
    b.body->setUserPointer(&b);
    b.body->forceActivationState(DISABLE_DEACTIVATION);
    int flags = b.body->getCollisionFlags() & ~btCollisionObject::CF_NO_CONTACT_RESPONSE;
    if (b.children.empty()) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    b.body->setCollisionFlags(flags);
    b.body->setWorldTransform(bodyPose);
    b.body->setCenterOfMassTransform(bodyPose);
    b.body->setLinearVelocity(Bt(rb.velocity));
    b.body->setAngularVelocity(Bt(rb.angularVelocity));
    b.builtMass = rb.mass;
    // Not an ordinary set of flags, so the next SyncBodies sees a change and sets the axis factors
    // again.
    b.builtConstraints = static_cast<RigidbodyConstraints>(-1);
    world.addRigidBody(b.body.get(), btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
    b.inWorld = true;
    b.writtenPosition = t.position();
    b.writtenRotation = t.rotation();
}

void PhysicsWorld::Impl::SyncColliders() {
    const size_t count = colliders.size();
    for (size_t i = 0; i < count; ++i) {
        // The slots, colliders and transforms lie apart in memory: ask for the ones a
        // few places ahead while this one is worked on.
        if (i + 8 < count) __builtin_prefetch(colliders[i + 8].get());
        if (i + 4 < count) {
            const ColliderSlot& ahead = *colliders[i + 4];
            __builtin_prefetch(ahead.collider);
            __builtin_prefetch(ahead.transform);
            // The box, grown box and volume the move writes span three lines.
            const char* pairing = reinterpret_cast<const char*>(&ahead.visit);
            for (int line = 0; line < 3; ++line) __builtin_prefetch(pairing + 64 * line, 1);
        }
        ColliderSlot& c = *colliders[i];
        const Collider& collider = *c.collider;
        if (collider.isTrigger != c.trigger) {
            c.dirty = anyDirty = true;
            continue;
        }
        const WorldPose placed = WorldPoseOf(*c.transform);
        // Most frames change nothing but the pose: the same bits settle it without making
        // the raw inputs and comparing them field by field, which decides otherwise.
        if (!SameRawBits(collider, c.kind, placed.scale, c.raw)) [[unlikely]] {
            if (const RawShape raw = RawOf(collider, c.kind, placed.scale); !(raw == c.raw)) {
                if (!(DimsOf(collider, placed.scale) == c.dims)) {
                    c.dirty = anyDirty = true;  // rebuilt with the new size
                    continue;
                }
                c.raw = raw;
            }
        }
        if (c.object && c.inWorld) {
            // Only moved volumes need a new box and a look for new pairs; a resting one
            // sleeps in Bullet (a pair of two sleepers keeps its last state).
            const Vector3 centre = CentreOf(collider, placed);
            const bool turned = !SameBits(placed.rotation, c.placedRotation) && !(placed.rotation == c.placedRotation);
            if (turned || (!SameBits(centre, c.placedAt) && !(centre == c.placedAt))) {
                c.placedAt = centre;
                c.placedRotation = placed.rotation;
                if (c.inBullet) {
                    const btTransform pose(Bt(placed.rotation), Bt(centre));
                    c.object->setWorldTransform(pose);
                    Place(c, pose);
                } else {
                    c.objectStale = true;  // a trigger's object is only read by casts
                    if (turned) Orient(c.volume, c.dims, *c.shape, btMatrix3x3(Bt(placed.rotation)));
                    MoveTo(c, centre);
                }
                c.placedBeforeStep = worldSteps;
                if (c.inBullet && c.object->getActivationState() != DISABLE_DEACTIVATION)
                    c.object->forceActivationState(DISABLE_DEACTIVATION);
            } else if (c.inBullet && worldSteps > c.placedBeforeStep && c.object->getActivationState() != ISLAND_SLEEPING) {
                c.object->forceActivationState(ISLAND_SLEEPING);  // a step has met it where it rests
            }
        }
    }
    for (auto& up : bodies) {
        BodySlot& b = *up;
        if (b.rb->isKinematic == b.dynamic) {
            b.dirty = anyDirty = true;
            MarkCollidersOf(*b.rb);
        }
    }
    Resolve();
}

// Covers the colliders now under the object as well as those still listed from the last build,
// which may have moved to another parent since.
void PhysicsWorld::Impl::MarkCollidersOf(Rigidbody& rb) {
    for (Collider* c : rb.sceneObject().GetComponentsInChildren<Collider>(true))
        if (c->slot_) c->slot_->dirty = anyDirty = true;
    if (rb.slot_)
        for (ColliderSlot* c : rb.slot_->children) c->dirty = anyDirty = true;
}

void PhysicsWorld::Impl::SyncBodies(float dt, Vector3 gravity) {
    for (auto& up : bodies) {
        BodySlot& b = *up;
        if (!b.dynamic || !b.body) continue;
        Rigidbody& rb = *b.rb;
        btRigidBody& body = *b.body;
        const Transform& t = rb.transform();
        Vector3 p = t.position();
        Quaternion q = t.rotation();
        if (!(p == b.writtenPosition) || !(q == b.writtenRotation)) {
            // Moved by game code (or by a parent): teleport, keep the velocity.
            btTransform pose(Bt(q), Bt(p));
            body.setWorldTransform(pose);
            body.setCenterOfMassTransform(pose);
            b.writtenPosition = p;
            b.writtenRotation = q;
        }
        if (rb.mass != b.builtMass) {
            float mass = std::fmax(rb.mass, 1e-6f);
            btVector3 inertia(0, 0, 0);
            if (!b.children.empty()) b.compound->calculateLocalInertia(mass, inertia);
            else inertia = btVector3(1, 1, 1) * mass * 0.004f;
            body.setMassProps(mass, inertia);
            body.updateInertiaTensor();
            b.builtMass = rb.mass;
        }
        if (rb.constraints != b.builtConstraints) {
            auto c = rb.constraints;
            using RC = RigidbodyConstraints;
            body.setLinearFactor(btVector3(HasConstraint(c, RC::FreezePositionX) ? 0 : 1,
                                           HasConstraint(c, RC::FreezePositionY) ? 0 : 1,
                                           HasConstraint(c, RC::FreezePositionZ) ? 0 : 1));
            body.setAngularFactor(btVector3(HasConstraint(c, RC::FreezeRotationX) ? 0 : 1,
                                            HasConstraint(c, RC::FreezeRotationY) ? 0 : 1,
                                            HasConstraint(c, RC::FreezeRotationZ) ? 0 : 1));
            b.builtConstraints = c;
        }
        body.setGravity(rb.useGravity ? Bt(gravity) : btVector3(0, 0, 0));
        body.setDamping(std::clamp(rb.drag, 0.0f, 1.0f), std::clamp(rb.angularDrag, 0.0f, 1.0f));
        Vector3 v = rb.velocity, w = rb.angularVelocity;
        // Bullet keeps the world inertia up to date whenever it moves the body (and it is
        // worked out again above after a change of mass); only a push reads it here.
        const btMatrix3x3& invI = body.getInvInertiaTensorWorld();
        float invMass = body.getInvMass();
        for (const auto& push : rb.pending_) {
            float scale = 1;
            bool perMass = false;
            switch (push.mode) {
                case ForceMode::Force:
                    scale = dt;
                    perMass = true;
                    break;
                case ForceMode::Acceleration:
                    scale = dt;
                    break;
                case ForceMode::Impulse:
                    perMass = true;
                    break;
                case ForceMode::VelocityChange:
                    break;
            }
            if (push.torque) {
                btVector3 d = Bt(push.value) * scale;
                if (perMass) d = invI * d;
                w += Ev(d * body.getAngularFactor());
            } else {
                Vector3 d = push.value * scale * (perMass ? invMass : 1.0f);
                v += Vector3::Scale(d, Ev(body.getLinearFactor()));
            }
        }
        rb.pending_.clear();
        body.setLinearVelocity(Bt(v));
        body.setAngularVelocity(Bt(w));
    }
}

void PhysicsWorld::Impl::WriteBack() {
    for (auto& up : bodies) {
        BodySlot& b = *up;
        if (!b.dynamic || !b.body) continue;
        Rigidbody& rb = *b.rb;
        const btTransform& pose = b.body->getWorldTransform();
        Vector3 p = Ev(pose.getOrigin());
        Quaternion q = Eq(pose.getRotation()).Normalized();
        rb.transform().SetPosition(p);
        rb.transform().SetRotation(q);
        // What the transform reads back, so rounding is not mistaken for a game move.
        b.writtenPosition = rb.transform().position();
        b.writtenRotation = rb.transform().rotation();
        rb.velocity = Ev(b.body->getLinearVelocity());
        rb.angularVelocity = Ev(b.body->getAngularVelocity());
    }
}

// A body that does not turn has no gyroscopic impulse (Bullet would work out a zero
// through a 3x3 solve): it is asked for only while the body turns, sub-step by sub-step,
// since a contact may set it turning.
void PhysicsWorld::Impl::SpinOnlyWhatTurns() {
    for (auto& up : bodies) {
        BodySlot& b = *up;
        if (!b.dynamic || !b.body || !b.inWorld) continue;
        btRigidBody& body = *b.body;
        const btVector3& w = body.getAngularVelocity();
        const bool turning = !(w.x() == 0 && w.y() == 0 && w.z() == 0);
        const int flags = body.getFlags();
        const int wanted =
            turning ? flags | BT_ENABLE_GYROSCOPIC_FORCE_IMPLICIT_BODY : flags & ~BT_ENABLE_GYROSCOPIC_FORCE_IMPLICIT_BODY;
        if (wanted != flags) body.setFlags(wanted);
    }
}

// Finds the collider behind a Bullet object. For a body the child index picks it; without a valid
// index the answer is clear only when there is a single child, and is null otherwise.
ColliderSlot* PhysicsWorld::Impl::SlotOf(const btCollisionObject* o, int childIndex) {
    if (o->getUserIndex() == kStandaloneTag) return static_cast<ColliderSlot*>(o->getUserPointer());
    auto* b = static_cast<BodySlot*>(o->getUserPointer());
    if (childIndex >= 0 && childIndex < static_cast<int>(b->children.size())) return b->children[childIndex];
    return b->children.size() == 1 ? b->children[0] : nullptr;
}

void PhysicsWorld::Impl::Step(float seconds, float longestSubStep, Vector3 gravity) {
    SyncColliders();
    SyncBodies(seconds, gravity);
    if (seconds <= 0) return;
    int steps = std::max(1, static_cast<int>(std::ceil(seconds / std::fmax(longestSubStep, 1e-4f) - 1e-4f)));
    float h = seconds / steps;
    ++frameNo;
    meetings.clear();
    for (int s = 0; s < steps; ++s) {
        // Pairs are tested where the sub-step starts, as Bullet finds contacts.
        PlaceBodyParts();
        SpinOnlyWhatTurns();
        RequeryMoved();
        EvaluateMovers();
        world.stepSimulation(h, 0);
        ++worldSteps;
        SweepFastBodies();
    }
    WriteBack();
    SettleLeaving();
    std::sort(meetings.begin(), meetings.end());
}

}  // namespace engine
