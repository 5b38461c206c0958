// Swept tests of fast bodies through triggers, and ray casts.
#include "platform/engine/physics/Physics.h"
#include "platform/engine/physics/PhysicsImpl.h"

#include <algorithm>
#include <cmath>

namespace engine {

// A body that moved further than its own thickness in one sub-step sweeps its path
// through the triggers.
void PhysicsWorld::Impl::SweepFastBodies() {
    ForEachBodyPart([&](BodySlot& b, size_t i, ColliderSlot& part, const btTransform& now) {
        ColliderSlot* c = &part;
        const btTransform& before = b.previousChildPose[i];
        if ((now.getOrigin() - before.getOrigin()).length() <= c->thinnest) return;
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
            btCollisionWorld::objectQuerySingle(c->shape.get(), before, now, t->object.get(), t->shape.get(), ObjectPose(*t),
                                                sweep, world.getDispatchInfo().m_allowedCcdPenetration);
            if (sweep.hit) sweepHits.push_back(t);
        });
        for (ColliderSlot* t : sweepHits) {
            if (TriggerPair* p = FindPair(*c, *t)) Seen(*p, p->check);
            else NewPair(c, t);
        }
    });
}

// The triggers along the ray, each tested on its own; `ray` keeps the nearest hit.
void PhysicsWorld::Impl::RayTestTriggers(Vector3 from, Vector3 span, RayFilter& ray) {
    const btTransform start(btQuaternion::getIdentity(), Bt(from));
    const btTransform end(btQuaternion::getIdentity(), Bt(from + span));
    for (auto& up : colliders) {
        ColliderSlot& c = *up;
        if (!c.trigger || !c.inWorld || !c.object) continue;
        // Only the stretch up to the nearest hit so far matters: with a span of 100 and a closest
        // fraction of 0.25, boxes beyond 25 units are skipped.
        if (!SegmentTouchesBox(from, span * ray.m_closestHitFraction, c.lo, c.hi)) continue;
        // The full ray is passed, not the shortened one, so that hit fractions stay comparable
        // with those from the world's own ray test.
        btCollisionWorld::rayTestSingle(start, end, c.object.get(), c.shape.get(), ObjectPose(c), ray);
    }
}

bool PhysicsWorld::Raycast(Vector3 origin, Vector3 direction, float maxDistance, bool hitTriggers, RaycastHit* hit) {
    float len = direction.Magnitude();
    // Rejects a zero direction before it is divided by; the negated comparison also turns away a
    // NaN distance.
    if (len <= 0 || !(maxDistance > 0)) return false;
    SyncTransforms();
    Vector3 dir = direction / len;
    // An infinite reach times a zero direction component would give NaN end points, so a large
    // finite length stands in.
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
        // The direction has unit length, so the fraction scales straight to world units: 0.25 of a
        // reach of 40 is 10.
        hit->distance = ray.m_closestHitFraction * reach;
        hit->collider = slot ? slot->collider : nullptr;
    }
    return true;
}

}  // namespace engine
