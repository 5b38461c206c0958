// Trigger pairs on the grid: placing volumes, finding their neighbours, meetings and partings.
#include "platform/engine/physics/PhysicsImpl.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace physics_detail {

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

}  // namespace physics_detail

// Puts the volume where `pose` says and marks its pairs for testing.
void PhysicsWorld::Impl::Place(ColliderSlot& c, const btTransform& pose) {
    Orient(c.volume, c.dims, *c.shape, pose.getBasis());
    MoveTo(c, Ev(pose.getOrigin()));
}

void PhysicsWorld::Impl::Regrow(ColliderSlot& c, VolumeGrid& grid, Vector3 step) {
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

void PhysicsWorld::Impl::Unplace(ColliderSlot& c) {
    if (c.grid) c.grid->Remove(c.cell);
    c.grid = nullptr;
    c.cell = kNoCell;
    if (c.moved) {
        c.moved = false;
        movers.Erase(&c);
    }
    if (c.requery) {
        c.requery = false;
        std::erase(requeries, &c);
    }
    for (ColliderSlot* n : c.near) std::erase(n->near, &c);
    c.near.clear();
}

// Finds the volumes whose grown boxes touch this one's again, after it left its own.
void PhysicsWorld::Impl::Requery(ColliderSlot& m) {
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

void PhysicsWorld::Impl::RequeryMoved() {
    // Every grown box is final before any is looked up, so a pair of two requeried
    // volumes ends up decided by the later lookup with both boxes in place.
    for (ColliderSlot* c : requeries) {
        c->requery = false;
        Requery(*c);
    }
    requeries.clear();
}

uint32_t PhysicsWorld::Impl::NewPair(ColliderSlot* a, ColliderSlot* b) {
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

void PhysicsWorld::Impl::DropPair(uint32_t index) {
    TriggerPair& p = pairPool[index];
    if (!p.live) return;
    auto refersTo = [index](const ColliderSlot::PairRef& r) { return r.index == index; };
    std::erase_if(p.a->pairs, refersTo);
    std::erase_if(p.b->pairs, refersTo);
    p.live = false;
    freePairs.push_back(index);
    --pairCount;
}

// Not touching at this test: a pair seen earlier this frame lasts to the frame's end.
void PhysicsWorld::Impl::Parted(uint32_t index) {
    TriggerPair& p = pairPool[index];
    p.now = false;
    if (p.frame == frameNo) leaving.push_back(index);
    else DropPair(index);
}

// Tests the pairs of every moved volume: pairs new since the last test are meetings,
// pairs no longer touching part. A pair between two movers is tested once.
void PhysicsWorld::Impl::EvaluateMovers() {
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
void PhysicsWorld::Impl::SettleLeaving() {
    stillLeaving.clear();
    for (uint32_t index : leaving) {
        TriggerPair& p = pairPool[index];
        if (!p.live || p.now) continue;
        if (p.frame < frameNo) DropPair(index);
        else stillLeaving.push_back(index);
    }
    leaving.swap(stillLeaving);
}

// The parts of dynamic bodies where the body is now, which is also where the coming
// sub-step starts from.
void PhysicsWorld::Impl::PlaceBodyParts() {
    ForEachBodyPart([&](BodySlot& b, size_t i, ColliderSlot& c, const btTransform& at) {
        b.previousChildPose[i] = at;
        if (!(at == c.placed) || !c.grid) {
            c.placed = at;
            Place(c, at);
        }
    });
}

void PhysicsWorld::Impl::Dispatch() {
    auto sendTo = [this](SceneObject& target, Collider& other) {
        // One list reused for every call-in of the frame (a nested dispatch makes its own).
        std::vector<Ref<Component>> receivers;
        receivers.swap(spareReceivers);
        receivers.clear();
        for (const auto& comp : target.components()) receivers.emplace_back(comp.get());
        for (auto& r : receivers)
            if (Component* comp = r.Get(); comp && !target.isDestroying()) comp->OnTriggerEntered(other);
        receivers.clear();
        spareReceivers.swap(receivers);
    };
    auto sides = [&](Collider& self, Collider& other) {
        SceneObject& holder = self.sceneObject();
        sendTo(holder, other);
        Rigidbody* rb = self.attachedRigidbody();
        if (rb && &rb->sceneObject() != &holder) sendTo(rb->sceneObject(), other);
    };
    dispatching.clear();
    dispatching.swap(meetings);
    for (auto& m : dispatching) {
        // A call-in may destroy a side; a pair whose side is gone is dropped.
        Collider* a = m.a.Get();
        Collider* b = m.b.Get();
        if (!a || !b || a->sceneObject().isDestroying() || b->sceneObject().isDestroying()) continue;
        sides(*a, *b);
        a = m.a.Get();
        b = m.b.Get();
        if (!a || !b || a->sceneObject().isDestroying() || b->sceneObject().isDestroying()) continue;
        sides(*b, *a);
    }
}

void PhysicsWorld::Impl::ForgetPairsOf(ColliderSlot& c) {
    while (!c.pairs.empty()) DropPair(c.pairs.back().index);
}

}  // namespace engine
