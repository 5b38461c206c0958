// The physics world on Bullet. Colliders without a dynamic body are kinematic collision
// objects that follow their transforms; each dynamic rigid body is one Bullet body whose
// compound shape holds the solid colliders of its object and children. Triggers never
// push anything: they only report overlaps, read from the contact manifolds after each
// sub-step (with a swept test for fast bodies, so a thrown parcel cannot skip a trigger).
#include "platform/engine/Physics.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>

#include "platform/engine/Collider.h"
#include "platform/engine/Log.h"
#include "platform/engine/PhysicsWorld.h"
#include "platform/engine/Rigidbody.h"
#include "platform/engine/Time.h"
#include "platform/engine/Transform.h"

namespace engine {

namespace {
btVector3 Bt(Vector3 v) { return {v.x, v.y, v.z}; }
btQuaternion Bt(Quaternion q) { return {q.x, q.y, q.z, q.w}; }
Vector3 Ev(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
Quaternion Eq(const btQuaternion& q) { return {q.x(), q.y(), q.z(), q.w()}; }

Vector3 Abs(Vector3 v) { return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}; }
float Axis(Vector3 v, int i) { return i == 0 ? v.x : (i == 1 ? v.y : v.z); }

// The world-space size of a collider's volume: what both Bullet and bounds() use.
struct ShapeDims {
    ColliderShape kind = ColliderShape::Box;
    Vector3 half{};      // box half extents
    float radius = 0;    // sphere, capsule
    float height = 0;    // capsule, end to end
    int direction = 1;   // capsule axis
    bool operator==(const ShapeDims&) const = default;
};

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
        case ColliderShape::Sphere:
            d.radius = std::fabs(static_cast<const SphereCollider&>(c).radius) * std::fmax(s.x, std::fmax(s.y, s.z));
            break;
        case ColliderShape::Capsule: {
            const auto& cap = static_cast<const CapsuleCollider&>(c);
            d.direction = std::clamp(cap.direction, 0, 2);
            float a = Axis(s, (d.direction + 1) % 3), b = Axis(s, (d.direction + 2) % 3);
            d.radius = std::fabs(cap.radius) * std::fmax(a, b);
            d.height = std::fmax(std::fabs(cap.height) * Axis(s, d.direction), 2 * d.radius);
            break;
        }
    }
    return d;
}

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
            float h = std::fmax(d.height - 2 * d.radius, 0.0f);  // Bullet counts the part between the caps
            if (d.direction == 0) return std::make_unique<btCapsuleShapeX>(r, h);
            if (d.direction == 2) return std::make_unique<btCapsuleShapeZ>(r, h);
            return std::make_unique<btCapsuleShape>(r, h);
        }
    }
    return nullptr;
}

uint64_t PairKey(uint32_t a, uint32_t b) {
    if (a > b) std::swap(a, b);
    return (static_cast<uint64_t>(a) << 32) | b;
}

constexpr int kStandaloneTag = 1;
constexpr int kBodyTag = 2;
}  // namespace

namespace physics_detail {

struct BodySlot;

struct ColliderSlot {
    Collider* collider = nullptr;
    uint32_t id = 0;
    ShapeDims dims;
    std::unique_ptr<btConvexShape> shape;
    std::unique_ptr<btCollisionObject> object;  // when standalone
    BodySlot* body = nullptr;                   // when part of a dynamic body
    bool inWorld = false;
    bool dirty = true;  // placement must be worked out again
    bool trigger = false;
    Rigidbody* attached = nullptr;  // any attached body, for pair rules and call-ins
    size_t index = 0;               // place in the world's list
    uint64_t placedBeforeStep = 0;  // the world's step count when last moved or added
};

struct BodySlot {
    Rigidbody* rb = nullptr;
    std::unique_ptr<btRigidBody> body;
    std::unique_ptr<btCompoundShape> compound;
    std::vector<ColliderSlot*> children;  // in compound order
    std::vector<btTransform> previousChildPose;
    bool inWorld = false;
    bool dirty = true;
    bool dynamic = false;
    Vector3 writtenPosition{};
    Quaternion writtenRotation{};
    float builtMass = -1;
    RigidbodyConstraints builtConstraints = RigidbodyConstraints::None;
    size_t index = 0;
};

}  // namespace physics_detail

using physics_detail::BodySlot;
using physics_detail::ColliderSlot;

namespace {
// Decides which pairs Bullet looks at: anything with a trigger, and solid pairs where one
// side is a dynamic body. Parts of one object or one body never meet.
struct PairFilter : btOverlapFilterCallback {
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        auto* a = static_cast<btCollisionObject*>(p0->m_clientObject);
        auto* b = static_cast<btCollisionObject*>(p1->m_clientObject);
        return Allowed(a, b);
    }
    static bool Allowed(const btCollisionObject* a, const btCollisionObject* b) {
        int ta = a->getUserIndex(), tb = b->getUserIndex();
        if (ta == kBodyTag && tb == kBodyTag) {
            auto* ba = static_cast<BodySlot*>(a->getUserPointer());
            auto* bb = static_cast<BodySlot*>(b->getUserPointer());
            return ba != bb && !ba->children.empty() && !bb->children.empty();
        }
        if (ta == kBodyTag) return Allowed(b, a);
        auto* ca = static_cast<ColliderSlot*>(a->getUserPointer());
        if (tb == kBodyTag) {
            auto* bb = static_cast<BodySlot*>(b->getUserPointer());
            if (bb->children.empty() || ca->attached == bb->rb) return false;
            return true;
        }
        auto* cb = static_cast<ColliderSlot*>(b->getUserPointer());
        if (!ca->trigger && !cb->trigger) return false;
        if (&ca->collider->gameObject() == &cb->collider->gameObject()) return false;
        if (ca->attached && ca->attached == cb->attached) return false;
        return true;
    }
};

// Collects every trigger a swept solid shape passes.
struct TriggerSweep : btCollisionWorld::ConvexResultCallback {
    explicit TriggerSweep(std::vector<const btCollisionObject*>& into) : hits(into) { hits.clear(); }
    const btCollisionObject* self = nullptr;
    std::vector<const btCollisionObject*>& hits;  // the world's, reused sweep after sweep
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        auto* o = static_cast<btCollisionObject*>(proxy->m_clientObject);
        if (o == self || o->getUserIndex() != kStandaloneTag) return false;
        auto* c = static_cast<ColliderSlot*>(o->getUserPointer());
        return c->trigger && PairFilter::Allowed(self, o);
    }
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool) override {
        hits.push_back(r.m_hitCollisionObject);
        return m_closestHitFraction;  // keep sweeping: every trigger on the way counts
    }
};

struct RayFilter : btCollisionWorld::ClosestRayResultCallback {
    RayFilter(const btVector3& from, const btVector3& to, bool triggers)
        : ClosestRayResultCallback(from, to), hitTriggers(triggers) {}
    bool hitTriggers;
    int childIndex = -1;
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        auto* o = static_cast<btCollisionObject*>(proxy->m_clientObject);
        if (o->getUserIndex() == kBodyTag) return !static_cast<BodySlot*>(o->getUserPointer())->children.empty();
        return hitTriggers || !static_cast<ColliderSlot*>(o->getUserPointer())->trigger;
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorld) override {
        childIndex = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        return ClosestRayResultCallback::addSingleResult(r, normalInWorld);
    }
};
}  // namespace

struct PhysicsWorld::Impl {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    PairFilter filter;

    std::vector<std::unique_ptr<ColliderSlot>> colliders;
    std::vector<std::unique_ptr<BodySlot>> bodies;
    uint32_t nextId = 1;
    uint64_t worldSteps = 0;  // world steps taken
    bool anyDirty = false;
    // Sorted keys of the trigger pairs overlapping after the last step.
    std::vector<uint64_t> touching;
    struct Meeting {
        uint64_t key;
        Ref<Collider> a, b;
        bool operator<(const Meeting& o) const { return key < o.key; }
    };
    std::vector<Meeting> met;       // every pair met during this frame's sub-steps
    std::vector<uint64_t> metKeys;
    std::vector<Meeting> meetings;  // the new ones, to be sent

    Impl() {
        broadphase.getOverlappingPairCache()->setOverlapFilterCallback(&filter);
        broadphase.m_deferedcollide = true;
        world.setGravity(btVector3(0, 0, 0));  // each body gets its own, see SyncBodies
        world.setForceUpdateAllAabbs(false);   // sleeping (resting) volumes keep their boxes
    }
    ~Impl() {
        for (auto& c : colliders) DetachCollider(*c);
        for (auto& b : bodies) RemoveBody(*b);
    }

    void AddObject(btCollisionObject* o) {
        world.addCollisionObject(o, btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
    }

    void DetachCollider(ColliderSlot& c) {
        if (c.object && c.inWorld) world.removeCollisionObject(c.object.get());
        c.inWorld = false;
        if (c.body) {
            auto& list = c.body->children;
            list.erase(std::remove(list.begin(), list.end(), &c), list.end());
            c.body->dirty = true;
            anyDirty = true;
            c.body = nullptr;
        }
    }
    void RemoveBody(BodySlot& b) {
        if (b.body && b.inWorld) world.removeRigidBody(b.body.get());
        b.inWorld = false;
    }

    static btTransform PoseOf(const Collider& c) {
        const Transform& t = c.transform();
        return btTransform(Bt(t.rotation()), Bt(t.TransformPoint(c.center)));
    }

    // Where each changed collider belongs: standalone, or a child of a dynamic body.
    void Resolve() {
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
            c.dims = DimsOf(*c.collider, c.collider->transform().lossyScale());
            c.shape = MakeShape(c.dims);
            if (c.attached && !c.attached->isKinematic && !c.trigger) {
                c.body = c.attached->slot_;
                c.body->children.push_back(&c);
                c.body->dirty = true;
                c.object.reset();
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
            c.object->setWorldTransform(PoseOf(*c.collider));
            c.placedBeforeStep = worldSteps;
            AddObject(c.object.get());
            c.inWorld = true;
        }
        for (auto& up : bodies)
            if (up->dirty) BuildBody(*up);
    }

    void BuildBody(BodySlot& b) {
        b.dirty = false;
        RemoveBody(b);
        Rigidbody& rb = *b.rb;
        b.dynamic = !rb.isKinematic;
        if (!b.dynamic) return;  // its colliders stand alone and follow the transform
        const Transform& t = rb.transform();
        btTransform bodyPose(Bt(t.rotation()), Bt(t.position()));
        btTransform inverse = bodyPose.inverse();
        b.compound = std::make_unique<btCompoundShape>(false, static_cast<int>(b.children.size()));
        for (ColliderSlot* c : b.children) b.compound->addChildShape(inverse * PoseOf(*c->collider), c->shape.get());
        b.previousChildPose.assign(b.children.size(), btTransform::getIdentity());
        btVector3 inertia(0, 0, 0);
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
        b.builtConstraints = static_cast<RigidbodyConstraints>(-1);
        world.addRigidBody(b.body.get(), btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
        b.inWorld = true;
        b.writtenPosition = t.position();
        b.writtenRotation = t.rotation();
    }

    void SyncColliders() {
        for (auto& up : colliders) {
            ColliderSlot& c = *up;
            if (c.collider->isTrigger != c.trigger) {
                c.dirty = anyDirty = true;
                continue;
            }
            ShapeDims d = DimsOf(*c.collider, c.collider->transform().lossyScale());
            if (!(d == c.dims)) {
                c.dirty = anyDirty = true;  // rebuilt with the new size
                continue;
            }
            if (c.object && c.inWorld) {
                // Only moved volumes need a new box in the broadphase and a look for new
                // pairs; a resting one sleeps (a pair of two sleepers keeps its last state).
                const btTransform pose = PoseOf(*c.collider);
                if (!(pose == c.object->getWorldTransform())) {
                    c.object->setWorldTransform(pose);
                    c.placedBeforeStep = worldSteps;
                    if (c.object->getActivationState() != DISABLE_DEACTIVATION) c.object->forceActivationState(DISABLE_DEACTIVATION);
                } else if (worldSteps > c.placedBeforeStep && c.object->getActivationState() != ISLAND_SLEEPING) {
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

    void MarkCollidersOf(Rigidbody& rb) {
        for (Collider* c : rb.gameObject().GetComponentsInChildren<Collider>(true))
            if (c->slot_) c->slot_->dirty = anyDirty = true;
        if (rb.slot_)
            for (ColliderSlot* c : rb.slot_->children) c->dirty = anyDirty = true;
    }

    void SyncBodies(float dt, Vector3 gravity) {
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
            body.updateInertiaTensor();
            const btMatrix3x3& invI = body.getInvInertiaTensorWorld();
            float invMass = body.getInvMass();
            for (const auto& push : rb.pending_) {
                float scale = 1;
                bool perMass = false;
                switch (push.mode) {
                    case ForceMode::Force: scale = dt; perMass = true; break;
                    case ForceMode::Acceleration: scale = dt; break;
                    case ForceMode::Impulse: perMass = true; break;
                    case ForceMode::VelocityChange: break;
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

    void WriteBack() {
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

    ColliderSlot* SlotOf(const btCollisionObject* o, int childIndex) {
        if (o->getUserIndex() == kStandaloneTag) return static_cast<ColliderSlot*>(o->getUserPointer());
        auto* b = static_cast<BodySlot*>(o->getUserPointer());
        if (childIndex >= 0 && childIndex < static_cast<int>(b->children.size())) return b->children[childIndex];
        return b->children.size() == 1 ? b->children[0] : nullptr;
    }

    void Meet(ColliderSlot* a, ColliderSlot* b) {
        if (!a || !b || a == b || (!a->trigger && !b->trigger)) return;
        if (a->id > b->id) std::swap(a, b);
        met.push_back({PairKey(a->id, b->id), a->collider, b->collider});
    }

    // Pairs met this frame that were not touching before become meetings.
    void SettleMeetings() {
        std::sort(met.begin(), met.end());
        met.erase(std::unique(met.begin(), met.end(), [](const Meeting& x, const Meeting& y) { return x.key == y.key; }),
                  met.end());
        metKeys.clear();
        for (const Meeting& m : met) {
            metKeys.push_back(m.key);
            if (!std::binary_search(touching.begin(), touching.end(), m.key)) meetings.push_back(m);
        }
        touching.swap(metKeys);
    }

    void CollectOverlaps() {
        int n = dispatcher.getNumManifolds();
        for (int i = 0; i < n; ++i) {
            btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
            const btCollisionObject* o0 = m->getBody0();
            const btCollisionObject* o1 = m->getBody1();
            for (int k = 0; k < m->getNumContacts(); ++k) {
                const btManifoldPoint& pt = m->getContactPoint(k);
                if (pt.getDistance() > 0) continue;  // near, not touching
                Meet(SlotOf(o0, pt.m_index0), SlotOf(o1, pt.m_index1));
            }
        }
    }

    void RememberChildPoses() {
        for (auto& up : bodies) {
            BodySlot& b = *up;
            if (!b.dynamic || !b.body || !b.inWorld) continue;
            const btTransform& pose = b.body->getWorldTransform();
            for (size_t i = 0; i < b.children.size(); ++i)
                b.previousChildPose[i] = pose * b.compound->getChildTransform(static_cast<int>(i));
        }
    }

    // A body that moved further than its own thickness in one sub-step sweeps its path.
    void SweepFastBodies() {
        for (auto& up : bodies) {
            BodySlot& b = *up;
            if (!b.dynamic || !b.body || !b.inWorld) continue;
            const btTransform& pose = b.body->getWorldTransform();
            for (size_t i = 0; i < b.children.size(); ++i) {
                ColliderSlot* c = b.children[i];
                btTransform now = pose * b.compound->getChildTransform(static_cast<int>(i));
                const btTransform& before = b.previousChildPose[i];
                btVector3 lo, hi;
                c->shape->getAabb(btTransform::getIdentity(), lo, hi);
                btVector3 ext = (hi - lo) * 0.5f;
                float thin = std::min({ext.x(), ext.y(), ext.z()});
                if ((now.getOrigin() - before.getOrigin()).length() <= thin) continue;
                TriggerSweep sweep(sweepHits);
                sweep.self = b.body.get();
                world.convexSweepTest(c->shape.get(), before, now, sweep);
                for (const btCollisionObject* hit : sweep.hits) Meet(c, SlotOf(hit, -1));
            }
        }
    }

    void Step(float seconds, float maxSubStep, Vector3 gravity) {
        SyncColliders();
        SyncBodies(seconds, gravity);
        if (seconds <= 0) return;
        int steps = std::max(1, static_cast<int>(std::ceil(seconds / std::fmax(maxSubStep, 1e-4f) - 1e-4f)));
        float h = seconds / steps;
        met.clear();
        meetings.clear();
        for (int s = 0; s < steps; ++s) {
            RememberChildPoses();
            world.stepSimulation(h, 0);
            ++worldSteps;
            CollectOverlaps();
            SweepFastBodies();
        }
        WriteBack();
        SettleMeetings();
    }

    void Dispatch() {
        auto sendTo = [this](GameObject& target, Collider& other) {
            // One list reused for every call-in of the frame (a nested dispatch makes its own).
            std::vector<Ref<Component>> receivers;
            receivers.swap(spareReceivers);
            receivers.clear();
            for (const auto& comp : target.components()) receivers.emplace_back(comp.get());
            for (auto& r : receivers)
                if (Component* comp = r.Get(); comp && !target.isDestroying()) comp->OnTriggerEnter(other);
            receivers.clear();
            spareReceivers.swap(receivers);
        };
        auto sides = [&](Collider& self, Collider& other) {
            GameObject& holder = self.gameObject();
            sendTo(holder, other);
            Rigidbody* rb = self.attachedRigidbody();
            if (rb && &rb->gameObject() != &holder) sendTo(rb->gameObject(), other);
        };
        dispatching.clear();
        dispatching.swap(meetings);
        for (auto& m : dispatching) {
            // A call-in may destroy a side; a pair whose side is gone is dropped.
            Collider* a = m.a.Get();
            Collider* b = m.b.Get();
            if (!a || !b || a->gameObject().isDestroying() || b->gameObject().isDestroying()) continue;
            sides(*a, *b);
            a = m.a.Get();
            b = m.b.Get();
            if (!a || !b || a->gameObject().isDestroying() || b->gameObject().isDestroying()) continue;
            sides(*b, *a);
        }
    }

    std::vector<Meeting> dispatching;
    std::vector<Ref<Component>> spareReceivers;
    std::vector<const btCollisionObject*> sweepHits;

    void ForgetPairsOf(uint32_t id) {
        std::erase_if(touching, [id](uint64_t k) { return static_cast<uint32_t>(k >> 32) == id || static_cast<uint32_t>(k) == id; });
    }
};

// ---- PhysicsWorld --------------------------------------------------------------------------

namespace {
// Removes entry `index` by moving the last one into its place.
template <class T>
void SwapRemove(std::vector<std::unique_ptr<T>>& list, size_t index) {
    if (index + 1 != list.size()) {
        list[index] = std::move(list.back());
        list[index]->index = index;
    }
    list.pop_back();
}
}  // namespace

PhysicsWorld::PhysicsWorld() : impl_(std::make_unique<Impl>()) {}

PhysicsWorld::~PhysicsWorld() {
    for (auto& c : impl_->colliders) c->collider->slot_ = nullptr;
    for (auto& b : impl_->bodies) b->rb->slot_ = nullptr;
}

void PhysicsWorld::OnPhase(FramePhase phase) {
    if (phase != FramePhase::Physics) return;
    Simulate(Time::deltaTime());
}

void PhysicsWorld::Simulate(float seconds) {
    impl_->Step(seconds, maxSubStep, gravity_);
    impl_->Dispatch();
}

void PhysicsWorld::SyncTransforms() {
    impl_->SyncColliders();
    impl_->world.updateAabbs();
}

bool PhysicsWorld::Raycast(Vector3 origin, Vector3 direction, float maxDistance, bool hitTriggers, RaycastHit* hit) {
    float len = direction.Magnitude();
    if (len <= 0 || !(maxDistance > 0)) return false;
    SyncTransforms();
    Vector3 dir = direction / len;
    float reach = std::isfinite(maxDistance) ? maxDistance : 1e6f;
    btVector3 from = Bt(origin), to = Bt(origin + dir * reach);
    RayFilter ray(from, to, hitTriggers);
    impl_->world.rayTest(from, to, ray);
    if (!ray.hasHit()) return false;
    ColliderSlot* slot = impl_->SlotOf(ray.m_collisionObject, ray.childIndex);
    if (hit) {
        hit->point = Ev(ray.m_hitPointWorld);
        hit->normal = Ev(ray.m_hitNormalWorld.normalized());
        hit->distance = ray.m_closestHitFraction * reach;
        hit->collider = slot ? slot->collider : nullptr;
    }
    return true;
}

size_t PhysicsWorld::colliderCount() const { return impl_->colliders.size(); }
size_t PhysicsWorld::overlappingPairCount() const { return impl_->touching.size(); }

void PhysicsWorld::Add(Collider& c) {
    if (c.slot_) return;
    auto slot = std::make_unique<ColliderSlot>();
    slot->collider = &c;
    slot->id = impl_->nextId++;
    slot->index = impl_->colliders.size();
    c.slot_ = slot.get();
    impl_->colliders.push_back(std::move(slot));
    impl_->anyDirty = true;
}

void PhysicsWorld::Remove(Collider& c) {
    ColliderSlot* slot = c.slot_;
    if (!slot) return;
    impl_->DetachCollider(*slot);
    impl_->ForgetPairsOf(slot->id);
    c.slot_ = nullptr;
    SwapRemove(impl_->colliders, slot->index);
}

void PhysicsWorld::Add(Rigidbody& b) {
    if (b.slot_) return;
    auto slot = std::make_unique<BodySlot>();
    slot->rb = &b;
    slot->index = impl_->bodies.size();
    b.slot_ = slot.get();
    impl_->bodies.push_back(std::move(slot));
    impl_->anyDirty = true;
    impl_->MarkCollidersOf(b);
}

void PhysicsWorld::Remove(Rigidbody& b) {
    BodySlot* slot = b.slot_;
    if (!slot) return;
    impl_->MarkCollidersOf(b);
    for (ColliderSlot* c : slot->children) c->body = nullptr;
    for (auto& c : impl_->colliders)
        if (c->attached == &b) c->attached = nullptr;
    impl_->RemoveBody(*slot);
    b.slot_ = nullptr;
    SwapRemove(impl_->bodies, slot->index);
}

// ---- components ----------------------------------------------------------------------------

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
        case ColliderShape::Sphere: return Bounds(c, Vector3::One() * (2 * d.radius));
        case ColliderShape::Capsule: {
            Vector3 axis = d.direction == 0 ? Vector3::Right() : (d.direction == 2 ? Vector3::Forward() : Vector3::Up());
            Vector3 tip = q * axis * (d.height * 0.5f - d.radius);
            Vector3 e = Abs(tip) + Vector3::One() * d.radius;
            return Bounds(c, e * 2.0f);
        }
        case ColliderShape::Box: {
            Vector3 ax = q * Vector3::Right(), ay = q * Vector3::Up(), az = q * Vector3::Forward();
            Vector3 e = Abs(ax) * d.half.x + Abs(ay) * d.half.y + Abs(az) * d.half.z;
            return Bounds(c, e * 2.0f);
        }
    }
    return Bounds(c, Vector3::Zero());
}

namespace {
constexpr std::pair<RigidbodyConstraints, const char*> kConstraintNames[] = {
    {RigidbodyConstraints::None, "None"},
    {RigidbodyConstraints::FreezeAll, "FreezeAll"},
    {RigidbodyConstraints::FreezePosition, "FreezePosition"},
    {RigidbodyConstraints::FreezeRotation, "FreezeRotation"},
    {RigidbodyConstraints::FreezePositionX, "FreezePositionX"},
    {RigidbodyConstraints::FreezePositionY, "FreezePositionY"},
    {RigidbodyConstraints::FreezePositionZ, "FreezePositionZ"},
    {RigidbodyConstraints::FreezeRotationX, "FreezeRotationX"},
    {RigidbodyConstraints::FreezeRotationY, "FreezeRotationY"},
    {RigidbodyConstraints::FreezeRotationZ, "FreezeRotationZ"},
};
constexpr int kAllConstraints = static_cast<int>(RigidbodyConstraints::FreezeAll);
}  // namespace

void FieldCodec<RigidbodyConstraints>::Read(const Json& v, RigidbodyConstraints& out, ReadContext& ctx) {
    auto byName = [&](const Json& item, int& bits) {
        if (!item.is_string()) {
            ctx.Error("expected a constraint name, got " + reflection_detail::TypeName(item));
            return false;
        }
        for (const auto& [value, name] : kConstraintNames)
            if (item.get<std::string>() == name) {
                bits |= static_cast<int>(value);
                return true;
            }
        ctx.Error("unknown constraint \"" + item.get<std::string>() + "\"");
        return false;
    };
    int bits = 0;
    if (v.is_number_integer()) {
        bits = v.get<int>();
        if (bits & ~kAllConstraints) {
            ctx.Error("constraint bits out of range: " + v.dump());
            return;
        }
    } else if (v.is_array()) {
        for (const auto& item : v)
            if (!byName(item, bits)) return;
    } else if (!byName(v, bits)) {
        return;
    }
    out = static_cast<RigidbodyConstraints>(bits);
}

Json FieldCodec<RigidbodyConstraints>::Write(RigidbodyConstraints c, WriteContext&) {
    for (const auto& [value, name] : kConstraintNames)
        if (value == c) return name;
    Json list = Json::array();
    int bits = static_cast<int>(c);
    for (const auto& [value, name] : kConstraintNames) {
        int flag = static_cast<int>(value);
        bool single = flag && (flag & (flag - 1)) == 0;
        if (single && (bits & flag)) list.push_back(name);
    }
    return list;
}

void Rigidbody::Fields(FieldList<Rigidbody>& f) {
    f.Add("velocity", &Rigidbody::velocity)
        .Add("angularVelocity", &Rigidbody::angularVelocity)
        .Add("mass", &Rigidbody::mass)
        .Add("drag", &Rigidbody::drag)
        .Add("angularDrag", &Rigidbody::angularDrag)
        .Add("useGravity", &Rigidbody::useGravity)
        .Add("isKinematic", &Rigidbody::isKinematic)
        .Add("constraints", &Rigidbody::constraints);
}

void Rigidbody::AddForce(Vector3 force, ForceMode mode) { pending_.push_back({force, mode, false}); }
void Rigidbody::AddTorque(Vector3 torque, ForceMode mode) { pending_.push_back({torque, mode, true}); }
Vector3 Rigidbody::position() const { return transform().position(); }
Quaternion Rigidbody::rotation() const { return transform().rotation(); }

void Rigidbody::OnEnable() { Engine::Current().Service<PhysicsWorld>().Add(*this); }
void Rigidbody::OnDisable() {
    pending_.clear();
    if (!Engine::HasCurrent()) return;
    if (auto* w = Engine::Current().FindService<PhysicsWorld>()) w->Remove(*this);
}

// ---- Physics -------------------------------------------------------------------------------

namespace Physics {
Vector3 gravity() { return Engine::Current().Service<PhysicsWorld>().gravity(); }
void SetGravity(Vector3 g) { Engine::Current().Service<PhysicsWorld>().SetGravity(g); }
bool Raycast(Vector3 origin, Vector3 direction, RaycastHit& hit, float maxDistance, bool hitTriggers) {
    return Engine::Current().Service<PhysicsWorld>().Raycast(origin, direction, maxDistance, hitTriggers, &hit);
}
bool Raycast(Vector3 origin, Vector3 direction, float maxDistance) {
    return Engine::Current().Service<PhysicsWorld>().Raycast(origin, direction, maxDistance, true, nullptr);
}
void SyncTransforms() { Engine::Current().Service<PhysicsWorld>().SyncTransforms(); }
}  // namespace Physics

}  // namespace engine
