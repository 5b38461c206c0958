// The physics world on Bullet. Solid colliders without a dynamic body are kinematic
// collision objects that follow their transforms; each dynamic rigid body is one Bullet
// body whose compound shape holds the solid colliders of its object and children.
// Triggers never push anything and are not in Bullet's world: their pairs are kept here,
// on a grid over the ground plane, and only pairs with a side that moved are tested again
// (exactly, shape against shape), once a frame for volumes that follow their transforms
// and every sub-step for parts of dynamic bodies (with a swept test for fast bodies, so a
// thrown parcel cannot skip a trigger). Ray casts and sweeps test triggers one by one with
// Bullet's single-object queries.
#include "platform/engine/Physics.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>

#include "platform/engine/Collider.h"
#include "platform/engine/FreeSlots.h"
#include "platform/engine/Log.h"
#include "platform/engine/PhysicsGrid.h"
#include "platform/engine/PhysicsVolume.h"
#include "platform/engine/PhysicsWorld.h"
#include "platform/engine/Rigidbody.h"
#include "platform/engine/Time.h"
#include "platform/engine/Transform.h"
#include "platform/engine/WorldPose.h"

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
constexpr uint32_t kNoCell = UINT32_MAX;
constexpr float kNearMargin = 0.75f;  // how far a volume moves before its neighbours are looked up again
// A volume that keeps moving one way has its grown box stretched that way by this many of
// its last moves (at most kMaxLead), so walkers and cars look up their neighbours less often.
constexpr float kLeadMoves = 40;
constexpr float kMaxLead = 1.5f;
constexpr float kMinExtent = 1e-4f;  // as MakeShape: Bullet cannot take empty volumes

Vector3 Column(const btMatrix3x3& m, int i) { return Ev(m.getColumn(i)); }

// The parts of a placed volume that follow from its size and rotation alone.
void Orient(physics_detail::PlacedVolume& v, const ShapeDims& d, const btConvexShape& shape, const btMatrix3x3& basis) {
    switch (d.kind) {
        case ColliderShape::Box:
            v.box = true;
            v.rounding = shape.getMargin();
            for (int i = 0; i < 3; ++i) v.axis[i] = Column(basis, i);
            v.half = {std::max(d.half.x, kMinExtent), std::max(d.half.y, kMinExtent), std::max(d.half.z, kMinExtent)};
            v.tip = {};
            v.radius = 0;
            break;
        case ColliderShape::Sphere:
            v.box = false;
            v.tip = {};
            v.radius = std::max(d.radius, kMinExtent);
            break;
        case ColliderShape::Capsule: {
            const float core = std::max(d.height - 2 * d.radius, 0.0f);
            v.box = false;
            v.tip = Column(basis, d.direction) * (core * 0.5f);
            v.radius = std::max(d.radius, kMinExtent);
            break;
        }
    }
    v.Orient();
}

// Raw inputs of ShapeDims: while they stay the same, so do the dims.
struct RawShape {
    Vector3 size{};
    float radius = 0, height = 0;
    int direction = 0;
    Vector3 scale{};
    bool operator==(const RawShape&) const = default;
};
RawShape RawOf(const Collider& c, ColliderShape kind, Vector3 scale) {
    RawShape r;
    r.scale = scale;
    switch (kind) {
        case ColliderShape::Box: r.size = static_cast<const BoxCollider&>(c).size; break;
        case ColliderShape::Sphere: r.radius = static_cast<const SphereCollider&>(c).radius; break;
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
}  // namespace

namespace physics_detail {

struct BodySlot;

// Two volumes touching, at least one a trigger. Both slots list it.
struct TriggerPair {
    ColliderSlot* a = nullptr;  // the lower id
    ColliderSlot* b = nullptr;
    uint64_t key = 0;
    uint64_t frame = 0;  // the last frame it was seen touching
    uint32_t check = 0;  // the last evaluation that saw it touching
    bool now = false;    // touching at the last evaluation
    bool live = false;
};

// Fields in the order the frame reads them: the sync first, then the pair tests.
struct ColliderSlot {
    Collider* collider = nullptr;
    const Transform* transform = nullptr;
    std::unique_ptr<btCollisionObject> object;  // when standalone
    ColliderShape kind = ColliderShape::Box;
    bool trigger = false;
    bool inWorld = false;
    bool inBullet = false;     // solid standalone volumes are in Bullet's world
    bool objectStale = false;  // a trigger's Bullet object is not at placedAt yet
    bool moved = false;        // its pairs must be tested again
    bool requery = false;      // its near list must be found again
    bool dirty = true;         // placement must be worked out again
    uint32_t id = 0;
    RawShape raw;  // what dims were last worked out from
    Vector3 placedAt{};  // the volume's centre and rotation as placed (standalone)
    Quaternion placedRotation{};

    // Pairing. The grid holds a box grown by a margin around the volume; until the volume
    // leaves it, the volumes near enough to meet it are the ones listed in `near`.
    // What a neighbour's test reads starts on a cache line of its own: the box, then the volume.
    alignas(64) uint32_t visit = 0;  // the evaluation that last tested it as a mover
    Vector3 lo{}, hi{};
    const GameObject* holder = nullptr;  // the collider's object, for the pair rules
    Rigidbody* attached = nullptr;       // any attached body, for pair rules and call-ins
    uint32_t mark = 0, markPair = 0;  // scratch while a mover is tested
    PlacedVolume volume;
    uint32_t cell = kNoCell;
    Vector3 fatLo{}, fatHi{};
    std::vector<ColliderSlot*> near;  // both ways; only pairs that may count
    struct PairRef {
        ColliderSlot* other;
        uint32_t index;  // in the world's pair pool
    };
    std::vector<PairRef> pairs;
    VolumeGrid* grid = nullptr;

    ShapeDims dims;
    std::unique_ptr<btConvexShape> shape;
    BodySlot* body = nullptr;       // when part of a dynamic body
    size_t index = 0;               // place in the world's list
    uint64_t placedBeforeStep = 0;  // the world's step count when last moved or added
    btTransform placed = btTransform::getIdentity();  // a body part's pose its volume was made from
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
using physics_detail::BoxesTouch;
using physics_detail::ColliderSlot;
using physics_detail::PlacedVolume;
using physics_detail::TriggerPair;
using physics_detail::VolumeGrid;

namespace {
// Decides which pairs Bullet looks at (triggers are not in its world): solid pairs where
// one side is a dynamic body. Parts of one object or one body never meet.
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

// Which trigger pairs count: parts of one object or one body never meet.
bool PairAllowed(const ColliderSlot& a, const ColliderSlot& b) {
    if (!a.trigger && !b.trigger) return false;
    if (a.holder == b.holder) return false;
    return !(a.attached && a.attached == b.attached);
}

// Whether a swept solid shape passes one trigger.
struct TriggerSweep : btCollisionWorld::ConvexResultCallback {
    bool hit = false;
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult&, bool) override {
        hit = true;
        return m_closestHitFraction;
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
    struct Meeting {
        uint64_t key;
        Ref<Collider> a, b;
        bool operator<(const Meeting& o) const { return key < o.key; }
    };
    std::vector<Meeting> meetings;  // pairs new this frame, to be sent

    // Trigger pairing. A pair lives from the frame it is first seen touching until the end
    // of a frame in which it was not seen touching at all.
    VolumeGrid triggerGrid, solidGrid;
    std::vector<TriggerPair> pairPool;
    std::vector<uint32_t> freePairs;
    size_t pairCount = 0;
    uint64_t frameNo = 0;      // frames that stepped
    uint32_t evaluation = 0;   // passes over the movers
    uint32_t markCounter = 0;
    std::vector<ColliderSlot*> movers;     // slots whose pairs must be tested again
    std::vector<ColliderSlot*> requeries;  // slots whose near lists must be found again
    std::vector<uint32_t> leaving, stillLeaving;  // pairs that parted after touching this frame

    Impl() {
        broadphase.getOverlappingPairCache()->setOverlapFilterCallback(&filter);
        broadphase.m_deferedcollide = true;
        world.setGravity(btVector3(0, 0, 0));  // each body gets its own, see SyncBodies
        world.setForceUpdateAllAabbs(false);   // sleeping (resting) volumes keep their boxes
        // The per-frame lists start with room for a busy scene, so play does not grow them.
        movers.reserve(1024);
        requeries.reserve(1024);
        leaving.reserve(64);
        stillLeaving.reserve(64);
        meetings.reserve(64);
        sweepHits.reserve(32);
        pairPool.reserve(1024);
        freePairs.reserve(1024);
    }
    ~Impl() {
        for (auto& c : colliders) DetachCollider(*c);
        for (auto& b : bodies) RemoveBody(*b);
    }

    void AddObject(btCollisionObject* o) {
        world.addCollisionObject(o, btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
    }

    void DetachCollider(ColliderSlot& c) {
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
    void RemoveBody(BodySlot& b) {
        if (b.body && b.inWorld) world.removeRigidBody(b.body.get());
        b.inWorld = false;
    }

    // The collider's centre in the world; most colliders sit at their object's origin.
    static Vector3 CentreOf(const Collider& c, const WorldPose& w) {
        return c.center == Vector3::Zero() ? w.position : w.position + w.rotation * Vector3::Scale(w.scale, c.center);
    }
    static btTransform PoseOf(const Collider& c, const WorldPose& w) {
        return btTransform(Bt(w.rotation), Bt(CentreOf(c, w)));
    }
    static btTransform PoseOf(const Collider& c) { return PoseOf(c, WorldPoseOf(c.transform())); }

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
            const Vector3 scale = WorldPoseOf(*c.transform).scale;
            c.dims = DimsOf(*c.collider, scale);
            c.raw = RawOf(*c.collider, c.kind, scale);
            c.shape = MakeShape(c.dims);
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
            const WorldPose world = WorldPoseOf(*c.transform);
            const btTransform pose = PoseOf(*c.collider, world);
            c.placedAt = Ev(pose.getOrigin());
            c.placedRotation = world.rotation;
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
        const size_t count = colliders.size();
        for (size_t i = 0; i < count; ++i) {
            // The slots, colliders and transforms lie apart in memory: ask for the ones a
            // few places ahead while this one is worked on.
            if (i + 8 < count) __builtin_prefetch(colliders[i + 8].get());
            if (i + 4 < count) {
                const ColliderSlot& ahead = *colliders[i + 4];
                __builtin_prefetch(ahead.collider);
                __builtin_prefetch(ahead.transform);
                // The box, volume and grown box the move writes span four lines.
                const char* pairing = reinterpret_cast<const char*>(&ahead.visit);
                for (int line = 0; line < 4; ++line) __builtin_prefetch(pairing + 64 * line, 1);
            }
            ColliderSlot& c = *colliders[i];
            if (c.collider->isTrigger != c.trigger) {
                c.dirty = anyDirty = true;
                continue;
            }
            const Collider& collider = *c.collider;
            const WorldPose world = WorldPoseOf(*c.transform);
            if (const RawShape raw = RawOf(collider, c.kind, world.scale); !(raw == c.raw)) {
                if (!(DimsOf(collider, world.scale) == c.dims)) {
                    c.dirty = anyDirty = true;  // rebuilt with the new size
                    continue;
                }
                c.raw = raw;
            }
            if (c.object && c.inWorld) {
                // Only moved volumes need a new box and a look for new pairs; a resting one
                // sleeps in Bullet (a pair of two sleepers keeps its last state).
                const Vector3 centre = CentreOf(collider, world);
                const bool turned = !(world.rotation == c.placedRotation);
                if (turned || !(centre == c.placedAt)) {
                    c.placedAt = centre;
                    c.placedRotation = world.rotation;
                    if (c.inBullet) {
                        const btTransform pose(Bt(world.rotation), Bt(centre));
                        c.object->setWorldTransform(pose);
                        Place(c, pose);
                    } else {
                        c.objectStale = true;  // a trigger's object is only read by casts
                        if (turned) Orient(c.volume, c.dims, *c.shape, btMatrix3x3(Bt(world.rotation)));
                        MoveTo(c, centre);
                    }
                    c.placedBeforeStep = worldSteps;
                    if (c.inBullet && c.object->getActivationState() != DISABLE_DEACTIVATION)
                        c.object->forceActivationState(DISABLE_DEACTIVATION);
                } else if (c.inBullet && worldSteps > c.placedBeforeStep &&
                           c.object->getActivationState() != ISLAND_SLEEPING) {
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

    // ---- trigger pairs ----------------------------------------------------------------

    // Puts the volume where `pose` says and marks its pairs for testing.
    void Place(ColliderSlot& c, const btTransform& pose) {
        Orient(c.volume, c.dims, *c.shape, pose.getBasis());
        MoveTo(c, Ev(pose.getOrigin()));
    }
    // Moves the (oriented) volume to `at`.
    void MoveTo(ColliderSlot& c, const Vector3& at) {  // by reference: a split 12-byte value stalled the loads
        const Vector3 step = at - c.volume.center;
        c.volume.MoveTo(at);
        c.volume.Extent(c.lo, c.hi);
        VolumeGrid& grid = c.trigger ? triggerGrid : solidGrid;
        const bool inside = c.lo.x >= c.fatLo.x && c.lo.y >= c.fatLo.y && c.lo.z >= c.fatLo.z &&
                            c.hi.x <= c.fatHi.x && c.hi.y <= c.fatHi.y && c.hi.z <= c.fatHi.z;
        if (c.grid != &grid || !inside) {
            auto lead = [](float d) { return std::clamp(d * kLeadMoves, -kMaxLead, kMaxLead); };
            const Vector3 ahead{lead(step.x), lead(step.y), lead(step.z)};
            const Vector3 margin{kNearMargin, kNearMargin, kNearMargin};
            c.fatLo = c.lo - margin + Vector3{std::min(ahead.x, 0.0f), std::min(ahead.y, 0.0f), std::min(ahead.z, 0.0f)};
            c.fatHi = c.hi + margin + Vector3{std::max(ahead.x, 0.0f), std::max(ahead.y, 0.0f), std::max(ahead.z, 0.0f)};
            if (c.grid != &grid) {
                Unplace(c);
                c.grid = &grid;
                c.cell = grid.Add(c.fatLo, c.fatHi, &c);
            } else {
                grid.Move(c.cell, c.fatLo, c.fatHi);
            }
            if (!c.requery) {
                c.requery = true;
                requeries.push_back(&c);
            }
        }
        if (!c.moved) {
            c.moved = true;
            movers.push_back(&c);
        }
    }
    void Unplace(ColliderSlot& c) {
        if (c.grid) c.grid->Remove(c.cell);
        c.grid = nullptr;
        c.cell = kNoCell;
        if (c.moved) {
            c.moved = false;
            std::erase(movers, &c);
        }
        if (c.requery) {
            c.requery = false;
            std::erase(requeries, &c);
        }
        for (ColliderSlot* n : c.near) std::erase(n->near, &c);
        c.near.clear();
    }

    // Finds the volumes whose grown boxes touch this one's again, after it left its own.
    void Requery(ColliderSlot& m) {
        const uint32_t old = ++markCounter, kept = ++markCounter;
        for (ColliderSlot* n : m.near) n->mark = old;
        auto visit = [&](void* owner) {
            auto* c = static_cast<ColliderSlot*>(owner);
            if (c == &m || !PairAllowed(m, *c)) return;
            if (c->mark == old) {
                c->mark = kept;
                return;
            }
            c->mark = kept;
            m.near.push_back(c);
            c->near.push_back(&m);
        };
        triggerGrid.Query(m.fatLo, m.fatHi, visit);
        if (m.trigger) solidGrid.Query(m.fatLo, m.fatHi, visit);
        for (size_t k = 0; k < m.near.size();) {
            ColliderSlot* n = m.near[k];
            if (n->mark == kept) {
                ++k;
                continue;
            }
            std::erase(n->near, &m);
            m.near[k] = m.near.back();
            m.near.pop_back();
        }
    }
    void RequeryMoved() {
        // Every grown box is final before any is looked up, so a pair of two requeried
        // volumes ends up decided by the later lookup with both boxes in place.
        for (ColliderSlot* c : requeries) {
            c->requery = false;
            Requery(*c);
        }
        requeries.clear();
    }

    static const btTransform& ObjectPose(ColliderSlot& c) {
        if (c.objectStale) {
            c.object->setWorldTransform(btTransform(Bt(c.placedRotation), Bt(c.placedAt)));
            c.objectStale = false;
        }
        return c.object->getWorldTransform();
    }

    static ColliderSlot* OtherOf(const TriggerPair& p, const ColliderSlot* self) { return p.a == self ? p.b : p.a; }

    uint32_t NewPair(ColliderSlot* a, ColliderSlot* b) {
        if (a->id > b->id) std::swap(a, b);
        const uint32_t index = TakeSlot(pairPool, freePairs);
        TriggerPair& p = pairPool[index];
        p = TriggerPair{a, b, PairKey(a->id, b->id), frameNo, 0, true, true};
        a->pairs.push_back({b, index});
        b->pairs.push_back({a, index});
        ++pairCount;
        meetings.push_back({p.key, a->collider, b->collider});
        return index;
    }
    void DropPair(uint32_t index) {
        TriggerPair& p = pairPool[index];
        if (!p.live) return;
        auto refersTo = [index](const ColliderSlot::PairRef& r) { return r.index == index; };
        std::erase_if(p.a->pairs, refersTo);
        std::erase_if(p.b->pairs, refersTo);
        p.live = false;
        freePairs.push_back(index);
        --pairCount;
    }
    void Seen(TriggerPair& p, uint32_t check) {
        p.check = check;
        p.now = true;
        p.frame = frameNo;
    }
    // Not touching at this test: a pair seen earlier this frame lasts to the frame's end.
    void Parted(uint32_t index) {
        TriggerPair& p = pairPool[index];
        p.now = false;
        if (p.frame == frameNo) leaving.push_back(index);
        else DropPair(index);
    }

    // Tests the pairs of every moved volume: pairs new since the last test are meetings,
    // pairs no longer touching part. A pair between two movers is tested once.
    void EvaluateMovers() {
        if (movers.empty()) return;
        const uint32_t pass = ++evaluation;
        for (size_t i = 0; i < movers.size(); ++i) {
            // The lists of a mover four places ahead, then the neighbours of one two ahead.
            if (i + 4 < movers.size()) {
                __builtin_prefetch(&movers[i + 4]->visit);
                __builtin_prefetch(&movers[i + 4]->near);
            }
            if (i + 2 < movers.size()) __builtin_prefetch(movers[i + 2]->near.data());
            ColliderSlot& m = *movers[i];
            m.moved = false;
            if (m.near.empty() && m.pairs.empty()) {  // nobody near: nothing to test
                m.visit = pass;
                continue;
            }
            for (ColliderSlot* c : m.near) __builtin_prefetch(&c->visit);  // all neighbours at once
            const uint32_t token = ++markCounter;
            // A long pair list is looked up through marks on the other sides; a short one
            // by walking it, which leaves the other sides' memory alone.
            const bool marked = m.pairs.size() > 8;
            if (marked)
                for (const auto& r : m.pairs) {
                    r.other->mark = token;
                    r.other->markPair = r.index;
                }
            for (ColliderSlot* c : m.near) {  // near lists hold allowed pairs only
                if (c->visit == pass) continue;
                if (!BoxesTouch(c->lo, c->hi, m.lo, m.hi) || !physics_detail::Overlaps(m.volume, c->volume)) continue;
                uint32_t known = UINT32_MAX;
                if (marked) {
                    if (c->mark == token) known = c->markPair;
                } else {
                    for (const auto& r : m.pairs)
                        if (r.other == c) known = r.index;
                }
                if (known != UINT32_MAX) Seen(pairPool[known], token);
                else pairPool[NewPair(&m, c)].check = token;
            }
            for (size_t k = 0; k < m.pairs.size();) {
                const auto [other, index] = m.pairs[k];
                const TriggerPair& p = pairPool[index];
                // Still touching, or settled by the other side's own test this pass.
                if (p.check == token || other->visit == pass) {
                    ++k;
                    continue;
                }
                const size_t before = m.pairs.size();
                Parted(index);
                if (m.pairs.size() == before) ++k;
            }
            m.visit = pass;
        }
        movers.clear();
    }

    // A pair that parted after touching earlier in a frame ends with the next frame that
    // does not see it touching.
    void SettleLeaving() {
        stillLeaving.clear();
        for (uint32_t index : leaving) {
            TriggerPair& p = pairPool[index];
            if (!p.live || p.now) continue;
            if (p.frame < frameNo) DropPair(index);
            else stillLeaving.push_back(index);
        }
        leaving.swap(stillLeaving);
    }

    // Calls fn(body, index, part, pose) for every collider of every dynamic body in the
    // world, with the part's pose where the body is now.
    template <class Fn>
    void ForEachBodyPart(Fn&& fn) {
        for (auto& up : bodies) {
            BodySlot& b = *up;
            if (!b.dynamic || !b.body || !b.inWorld) continue;
            const btTransform& pose = b.body->getWorldTransform();
            for (size_t i = 0; i < b.children.size(); ++i)
                fn(b, i, *b.children[i], pose * b.compound->getChildTransform(static_cast<int>(i)));
        }
    }

    // The parts of dynamic bodies where the body is now.
    void PlaceBodyParts() {
        ForEachBodyPart([&](BodySlot&, size_t, ColliderSlot& c, const btTransform& at) {
            if (!(at == c.placed) || !c.grid) {
                c.placed = at;
                Place(c, at);
            }
        });
    }

    TriggerPair* FindPair(ColliderSlot& a, ColliderSlot& b) {
        ColliderSlot& shorter = a.pairs.size() <= b.pairs.size() ? a : b;
        ColliderSlot* other = &shorter == &a ? &b : &a;
        for (const auto& r : shorter.pairs)
            if (r.other == other) return &pairPool[r.index];
        return nullptr;
    }

    void RememberChildPoses() {
        ForEachBodyPart([](BodySlot& b, size_t i, ColliderSlot&, const btTransform& at) { b.previousChildPose[i] = at; });
    }

    // A body that moved further than its own thickness in one sub-step sweeps its path
    // through the triggers.
    void SweepFastBodies() {
        ForEachBodyPart([&](BodySlot& b, size_t i, ColliderSlot& part, const btTransform& now) {
            ColliderSlot* c = &part;
            const btTransform& before = b.previousChildPose[i];
            btVector3 lo, hi;
            c->shape->getAabb(btTransform::getIdentity(), lo, hi);
            btVector3 ext = (hi - lo) * 0.5f;
            float thin = std::min({ext.x(), ext.y(), ext.z()});
            if ((now.getOrigin() - before.getOrigin()).length() <= thin) return;
            btVector3 lo0, hi0, lo1, hi1;
            c->shape->getAabb(before, lo0, hi0);
            c->shape->getAabb(now, lo1, hi1);
            lo0.setMin(lo1);
            hi0.setMax(hi1);
            if (!triggerGrid.MayHold(Ev(lo0), Ev(hi0))) return;
            sweepHits.clear();
            const Vector3 sweptLo = Ev(lo0), sweptHi = Ev(hi0);
            triggerGrid.Query(sweptLo, sweptHi, [&](void* owner) {
                auto* t = static_cast<ColliderSlot*>(owner);
                // The grid holds grown boxes: the trigger's own box must touch the path too.
                if (!BoxesTouch(t->lo, t->hi, sweptLo, sweptHi) || !PairAllowed(*c, *t)) return;
                TriggerSweep sweep;
                btCollisionWorld::objectQuerySingle(c->shape.get(), before, now, t->object.get(), t->shape.get(),
                                                    ObjectPose(*t), sweep,
                                                    world.getDispatchInfo().m_allowedCcdPenetration);
                if (sweep.hit) sweepHits.push_back(t);
            });
            for (ColliderSlot* t : sweepHits) {
                if (TriggerPair* p = FindPair(*c, *t)) Seen(*p, p->check);
                else NewPair(c, t);
            }
        });
    }

    void Step(float seconds, float maxSubStep, Vector3 gravity) {
        SyncColliders();
        SyncBodies(seconds, gravity);
        if (seconds <= 0) return;
        int steps = std::max(1, static_cast<int>(std::ceil(seconds / std::fmax(maxSubStep, 1e-4f) - 1e-4f)));
        float h = seconds / steps;
        ++frameNo;
        meetings.clear();
        for (int s = 0; s < steps; ++s) {
            // Pairs are tested where the sub-step starts, as Bullet finds contacts.
            RememberChildPoses();
            PlaceBodyParts();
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
    std::vector<ColliderSlot*> sweepHits;

    // The triggers along the ray, each tested on its own; `ray` keeps the nearest hit.
    void RayTestTriggers(Vector3 from, Vector3 span, RayFilter& ray) {
        const btTransform start(btQuaternion::getIdentity(), Bt(from));
        const btTransform end(btQuaternion::getIdentity(), Bt(from + span));
        for (auto& up : colliders) {
            ColliderSlot& c = *up;
            if (!c.trigger || !c.inWorld || !c.object) continue;
            if (!SegmentTouchesBox(from, span * ray.m_closestHitFraction, c.lo, c.hi)) continue;
            btCollisionWorld::rayTestSingle(start, end, c.object.get(), c.shape.get(), ObjectPose(c), ray);
        }
    }
    static bool SegmentTouchesBox(Vector3 from, Vector3 span, Vector3 lo, Vector3 hi) {
        float t0 = 0, t1 = 1;
        for (int i = 0; i < 3; ++i) {
            const float o = Axis(from, i), d = Axis(span, i), a = Axis(lo, i), b = Axis(hi, i);
            if (d == 0) {
                if (o < a || o > b) return false;
                continue;
            }
            float ta = (a - o) / d, tb = (b - o) / d;
            if (ta > tb) std::swap(ta, tb);
            t0 = std::fmax(t0, ta);
            t1 = std::fmin(t1, tb);
            if (t0 > t1) return false;
        }
        return true;
    }

    void ForgetPairsOf(ColliderSlot& c) {
        while (!c.pairs.empty()) DropPair(c.pairs.back().index);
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
    if (hitTriggers) impl_->RayTestTriggers(origin, dir * reach, ray);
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
size_t PhysicsWorld::overlappingPairCount() const { return impl_->pairCount; }

void PhysicsWorld::Add(Collider& c) {
    if (c.slot_) return;
    auto slot = std::make_unique<ColliderSlot>();
    slot->collider = &c;
    slot->transform = &c.transform();
    slot->holder = &c.gameObject();
    slot->kind = c.shape();
    // Room for a crowd up front: lists that grow while walkers mill about would allocate
    // in the middle of play.
    slot->near.reserve(32);
    slot->pairs.reserve(16);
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
    impl_->ForgetPairsOf(*slot);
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
