#pragma once
// The physics world on Bullet, inside. Solid colliders without a dynamic body are kinematic
// collision objects that follow their transforms; each dynamic rigid body is one Bullet
// body whose compound shape holds the solid colliders of its object and children.
// Triggers never push anything and are not in Bullet's world: their pairs are kept here,
// on a grid over the ground plane, and only pairs with a side that moved are tested again
// (exactly, shape against shape), once a frame for volumes that follow their transforms
// and every sub-step for parts of dynamic bodies (with a swept test for fast bodies, so a
// thrown parcel cannot skip a trigger). Ray casts and sweeps test triggers one by one with
// Bullet's single-object queries.
// Its parts: the Bullet world and bodies (PhysicsBodies.cpp), the trigger pairs on the grid
// (PhysicsTriggers.cpp), swept tests and ray casts (PhysicsQueries.cpp).
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/engine/core/FreeSlots.h"
#include "platform/engine/core/Transform.h"
#include "platform/engine/core/WorldPose.h"
#include "platform/engine/physics/Collider.h"
#include "platform/engine/physics/PhysicsGrid.h"
#include "platform/engine/physics/PhysicsShapes.h"
#include "platform/engine/physics/PhysicsVolume.h"
#include "platform/engine/physics/PhysicsWorld.h"
#include "platform/engine/physics/Rigidbody.h"

namespace engine {

namespace physics_detail {

inline btVector3 Bt(Vector3 v) { return {v.x, v.y, v.z}; }
inline btQuaternion Bt(Quaternion q) { return {q.x, q.y, q.z, q.w}; }
inline Vector3 Ev(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline Quaternion Eq(const btQuaternion& q) { return {q.x(), q.y(), q.z(), q.w()}; }

std::unique_ptr<btConvexShape> MakeShape(const ShapeDims& d);

inline uint64_t PairKey(uint32_t a, uint32_t b) {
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

// Whether two values hold the same bits: a quick "unchanged" ahead of the comparison that
// decides (which takes -0 for 0 and never finds NaN equal). For types without padding.
template <class T> bool SameBits(const T& a, const T& b) { return std::memcmp(&a, &b, sizeof(T)) == 0; }

inline Vector3 Column(const btMatrix3x3& m, int i) { return Ev(m.getColumn(i)); }

// The parts of a placed volume that follow from its size and rotation alone.
void Orient(physics_detail::PlacedVolume& v, const ShapeDims& d, const btConvexShape& shape, const btMatrix3x3& basis);

// Raw inputs of ShapeDims: while they stay the same, so do the dims.
struct RawShape {
    Vector3 size{};
    float radius = 0, height = 0;
    int direction = 0;
    Vector3 scale{};
    bool operator==(const RawShape&) const = default;
};
RawShape RawOf(const Collider& c, ColliderShape kind, Vector3 scale);
// Whether RawOf(c, kind, scale) would hold the same bits as `raw` (made by RawOf for the
// same kind, so the fields of other kinds are zero in both), without making it.
inline bool SameRawBits(const Collider& c, ColliderShape kind, const Vector3& scale, const RawShape& raw) {
    if (!SameBits(scale, raw.scale)) return false;
    switch (kind) {
        case ColliderShape::Box:
            return SameBits(static_cast<const BoxCollider&>(c).size, raw.size);
        case ColliderShape::Sphere:
            return SameBits(static_cast<const SphereCollider&>(c).radius, raw.radius);
        case ColliderShape::Capsule: {
            const auto& cap = static_cast<const CapsuleCollider&>(c);
            return SameBits(cap.radius, raw.radius) && SameBits(cap.height, raw.height) && cap.direction == raw.direction;
        }
    }
    return false;
}

struct BodySlot;
struct ColliderSlot;

// Slots listed anew every frame. Room is made ahead (and rarely grown), so adding one is a
// store and a count: small enough to stay inline in the loop over every volume.
class SlotList {
public:
    void Reserve(size_t n) { room_.resize(n); }
    void Add(ColliderSlot* c) {
        if (count_ == room_.size()) [[unlikely]]
            Grow();
        room_[count_++] = c;
    }
    void Erase(ColliderSlot* c) { count_ = static_cast<size_t>(std::remove(begin(), end(), c) - begin()); }
    void clear() { count_ = 0; }
    bool empty() const { return count_ == 0; }
    size_t size() const { return count_; }
    ColliderSlot* operator[](size_t i) const { return room_[i]; }
    ColliderSlot** begin() { return room_.data(); }
    ColliderSlot** end() { return room_.data() + count_; }

private:
    [[gnu::noinline]] void Grow() { room_.resize(room_.size() * 2 + 16); }
    std::vector<ColliderSlot*> room_;
    size_t count_ = 0;
};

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

// Fields in the order the frame reads them: the sync first, then the pair tests. A moved
// volume's sync and move touch five lines: the first two, and the three from `visit` on
// (its box, grown box and grid, then the volume's centre and reach).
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
    RawShape raw;        // what dims were last worked out from
    Vector3 placedAt{};  // the volume's centre and rotation as placed (standalone)
    Quaternion placedRotation{};
    uint64_t placedBeforeStep = 0;  // the world's step count when last moved or added

    // Pairing. The grid holds a box grown by a margin around the volume; until the volume
    // leaves it, the volumes near enough to meet it are the ones listed in `near`.
    // What a neighbour's test reads starts on a cache line of its own: the box, then the volume.
    alignas(64) uint32_t visit = 0;  // the evaluation that last tested it as a mover
    Vector3 lo{}, hi{};
    const SceneObject* holder = nullptr;  // the collider's object, for the pair rules
    Rigidbody* attached = nullptr;        // any attached body, for pair rules and call-ins
    uint32_t mark = 0, markPair = 0;      // scratch while a mover is tested
    Vector3 fatLo{}, fatHi{};
    uint32_t cell = kNoCell;
    VolumeGrid* grid = nullptr;
    PlacedVolume volume;
    std::vector<ColliderSlot*> near;  // both ways; only pairs that may count
    struct PairRef {
        ColliderSlot* other;
        uint32_t index;  // in the world's pair pool
    };
    std::vector<PairRef> pairs;

    ShapeDims dims;
    std::unique_ptr<btConvexShape> shape;
    float thinnest = 0;                               // half the shape's least extent: a part that moves further is swept
    BodySlot* body = nullptr;                         // when part of a dynamic body
    size_t index = 0;                                 // place in the world's list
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
        if (&ca->collider->sceneObject() == &cb->collider->sceneObject()) return false;
        if (ca->attached && ca->attached == cb->attached) return false;
        return true;
    }
};

// Which trigger pairs count: parts of one object or one body never meet.
inline bool PairAllowed(const ColliderSlot& a, const ColliderSlot& b) {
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

}  // namespace physics_detail

// Bullet's world with the work skipped that cannot change anything here.
struct SteppedWorld : btDiscreteDynamicsWorld {
    using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;
    // The predictive pass predicts every body's next pose, and uses it only for bodies with
    // a continuous-collision threshold; without one (fast bodies sweep the triggers
    // themselves here) it only resets the hit fractions.
    void createPredictiveContacts(btScalar timeStep) override {
        bool continuous = false;
        if (getDispatchInfo().m_useContinuous)
            for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i)
                if (m_nonStaticRigidBodies[i]->getCcdSquareMotionThreshold() != 0) continuous = true;
        if (continuous) {
            btDiscreteDynamicsWorld::createPredictiveContacts(timeStep);
            return;
        }
        releasePredictiveContacts();
        for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) m_nonStaticRigidBodies[i]->setHitFraction(1);
    }
};

// Only the physics world's own files include this header.
using namespace physics_detail;

struct PhysicsWorld::Impl {
    // Bullet's pools of contact manifolds and pair algorithms are taken and written whole when
    // the world is made (4,096 of each by default: 4.4 MB resident). Only solid pairs with a
    // dynamic body use them here (triggers are ours); past the pool Bullet takes the heap.
    static btDefaultCollisionConstructionInfo PoolSizes() {
        btDefaultCollisionConstructionInfo info;
        info.m_defaultMaxPersistentManifoldPoolSize = kContactPool;
        info.m_defaultMaxCollisionAlgorithmPoolSize = kContactPool;
        return info;
    }
    static constexpr int kContactPool = 256;
    btDefaultCollisionConfiguration config{PoolSizes()};
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    SteppedWorld world{&dispatcher, &broadphase, &solver, &config};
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
    uint64_t frameNo = 0;     // frames that stepped
    uint32_t evaluation = 0;  // passes over the movers
    uint32_t markCounter = 0;
    SlotList movers;                              // slots whose pairs must be tested again
    std::vector<ColliderSlot*> requeries;         // slots whose near lists must be found again
    std::vector<uint32_t> leaving, stillLeaving;  // pairs that parted after touching this frame

    Impl();
    ~Impl();
    void AddObject(btCollisionObject* o);
    void DetachCollider(ColliderSlot& c);
    void RemoveBody(BodySlot& b);

    // The collider's centre in the world; most colliders sit at their object's origin.
    static Vector3 CentreOf(const Collider& c, const WorldPose& w) {
        const Vector3& o = c.center;
        const bool atOrigin = SameBits(o, Vector3::Zero()) || (o.x == 0 && o.y == 0 && o.z == 0);
        return atOrigin ? w.position : w.position + w.rotation * Vector3::Scale(w.scale, c.center);
    }
    static btTransform PoseOf(const Collider& c, const WorldPose& w) { return btTransform(Bt(w.rotation), Bt(CentreOf(c, w))); }
    static btTransform PoseOf(const Collider& c) { return PoseOf(c, WorldPoseOf(c.transform())); }

    // Where each changed collider belongs: standalone, or a child of a dynamic body.
    void Resolve();
    void BuildBody(BodySlot& b);
    void SyncColliders();
    void MarkCollidersOf(Rigidbody& rb);
    void SyncBodies(float dt, Vector3 gravity);
    void WriteBack();
    void SpinOnlyWhatTurns();
    ColliderSlot* SlotOf(const btCollisionObject* o, int childIndex);

    // ---- trigger pairs ----------------------------------------------------------------

    // Puts the volume where `pose` says and marks its pairs for testing.
    void Place(ColliderSlot& c, const btTransform& pose);
    // Moves the (oriented) volume to `at`. Kept inline, with the rare part apart: most
    // moves stay inside the grown box.
    [[gnu::always_inline]] void MoveTo(ColliderSlot& c,
                                       const Vector3& at) {  // by reference: a split 12-byte value stalled the loads
        const Vector3 was = c.volume.center;
        c.volume.MoveTo(at);
        c.volume.Extent(c.lo, c.hi);
        VolumeGrid& grid = c.trigger ? triggerGrid : solidGrid;
        const bool inside = c.lo.x >= c.fatLo.x && c.lo.y >= c.fatLo.y && c.lo.z >= c.fatLo.z && c.hi.x <= c.fatHi.x &&
                            c.hi.y <= c.fatHi.y && c.hi.z <= c.fatHi.z;
        if (c.grid != &grid || !inside) [[unlikely]]
            Regrow(c, grid, at - was);
        if (!c.moved) {
            c.moved = true;
            movers.Add(&c);
        }
    }
    // A new grown box around the volume, stretched along its last move `step`, and a new
    // look for its neighbours.
    [[gnu::noinline]] void Regrow(ColliderSlot& c, VolumeGrid& grid, Vector3 step);
    void Unplace(ColliderSlot& c);

    // Finds the volumes whose grown boxes touch this one's again, after it left its own.
    void Requery(ColliderSlot& m);
    void RequeryMoved();

    static const btTransform& ObjectPose(ColliderSlot& c) {
        if (c.objectStale) {
            c.object->setWorldTransform(btTransform(Bt(c.placedRotation), Bt(c.placedAt)));
            c.objectStale = false;
        }
        return c.object->getWorldTransform();
    }

    static ColliderSlot* OtherOf(const TriggerPair& p, const ColliderSlot* self) { return p.a == self ? p.b : p.a; }

    uint32_t NewPair(ColliderSlot* a, ColliderSlot* b);
    void DropPair(uint32_t index);
    void Seen(TriggerPair& p, uint32_t check) {
        p.check = check;
        p.now = true;
        p.frame = frameNo;
    }
    // Not touching at this test: a pair seen earlier this frame lasts to the frame's end.
    void Parted(uint32_t index);

    // Tests the pairs of every moved volume: pairs new since the last test are meetings,
    // pairs no longer touching part. A pair between two movers is tested once.
    void EvaluateMovers();

    // A pair that parted after touching earlier in a frame ends with the next frame that
    // does not see it touching.
    void SettleLeaving();

    // Calls fn(body, index, part, pose) for every collider of every dynamic body in the
    // world, with the part's pose where the body is now.
    template <class Fn> void ForEachBodyPart(Fn&& fn) {
        for (auto& up : bodies) {
            BodySlot& b = *up;
            if (!b.dynamic || !b.body || !b.inWorld) continue;
            const btTransform& pose = b.body->getWorldTransform();
            for (size_t i = 0; i < b.children.size(); ++i)
                fn(b, i, *b.children[i], pose * b.compound->getChildTransform(static_cast<int>(i)));
        }
    }

    // The parts of dynamic bodies where the body is now (and each part's pose at the
    // start of the coming sub-step, for the swept test after it).
    void PlaceBodyParts();

    TriggerPair* FindPair(ColliderSlot& a, ColliderSlot& b) {
        ColliderSlot& shorter = a.pairs.size() <= b.pairs.size() ? a : b;
        ColliderSlot* other = &shorter == &a ? &b : &a;
        for (const auto& r : shorter.pairs)
            if (r.other == other) return &pairPool[r.index];
        return nullptr;
    }

    // A body that moved further than its own thickness in one sub-step sweeps its path
    // through the triggers.
    void SweepFastBodies();
    void Step(float seconds, float longestSubStep, Vector3 gravity);
    void Dispatch();

    std::vector<Meeting> dispatching;
    std::vector<Ref<Component>> spareReceivers;
    std::vector<ColliderSlot*> sweepHits;

    // The triggers along the ray, each tested on its own; `ray` keeps the nearest hit.
    void RayTestTriggers(Vector3 from, Vector3 span, RayFilter& ray);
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

    void ForgetPairsOf(ColliderSlot& c);
};

}  // namespace engine
