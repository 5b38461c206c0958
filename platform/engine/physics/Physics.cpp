// The physics world service and the Physics functions game code calls.
#include "platform/engine/physics/Physics.h"

#include <memory>
#include <vector>

#include "platform/engine/core/Time.h"
#include "platform/engine/physics/PhysicsImpl.h"

namespace engine {

// ---- PhysicsWorld --------------------------------------------------------------------------

namespace {
// Removes entry `index` by moving the last one into its place.
template <class T> void SwapRemove(std::vector<std::unique_ptr<T>>& list, size_t index) {
    // Order is not kept, and the moved entry must learn its new index because its own removal
    // relies on it. Removing entry 1 of 4 puts entry 3 in place 1 and sets its index to 1.
    if (index + 1 != list.size()) {
        list[index] = std::move(list.back());
        list[index]->index = index;
    }
    list.pop_back();
}
}  // namespace

PhysicsWorld::PhysicsWorld() : impl_(std::make_unique<Impl>()) {}

// Colliders and bodies can outlive the world. Clearing their slot pointers keeps them from
// pointing at freed slots.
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

size_t PhysicsWorld::colliderCount() const { return impl_->colliders.size(); }
size_t PhysicsWorld::overlappingPairCount() const { return impl_->pairCount; }

void PhysicsWorld::Add(Collider& c) {
    // A non-null slot_ means already registered, so adding twice changes nothing.
    if (c.slot_) return;
    auto slot = std::make_unique<ColliderSlot>();
    slot->collider = &c;
    slot->transform = &c.transform();
    slot->holder = &c.sceneObject();
    slot->kind = c.shape();
    // Room for a crowd up front: lists that grow while walkers mill about would allocate
    // in the middle of play.
    slot->near.reserve(32);
    slot->pairs.reserve(16);
    // The id stays with the slot for life and is not handed out again after a removal, unlike
    // index, which changes when SwapRemove moves the slot.
    slot->id = impl_->nextId++;
    slot->index = impl_->colliders.size();
    c.slot_ = slot.get();
    // The vector owns the slot through a unique_ptr, so the raw pointer stored in slot_ stays
    // valid when the vector grows or reorders.
    impl_->colliders.push_back(std::move(slot));
    impl_->anyDirty = true;
}

void PhysicsWorld::Remove(Collider& c) {
    ColliderSlot* slot = c.slot_;
    if (!slot) return;
    // Both calls need the slot alive, so they come before SwapRemove, which frees it.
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
    // Colliders enabled before this body may now belong to it, so they are marked to be looked at
    // again.
    impl_->MarkCollidersOf(b);
}

void PhysicsWorld::Remove(Rigidbody& b) {
    BodySlot* slot = b.slot_;
    if (!slot) return;
    impl_->MarkCollidersOf(b);
    // No collider may keep a link to this body once its slot is freed below. The second loop goes
    // through every collider, not just the children, to find those that name it as attached.
    for (ColliderSlot* c : slot->children) c->body = nullptr;
    for (auto& c : impl_->colliders)
        if (c->attached == &b) c->attached = nullptr;
    impl_->RemoveBody(*slot);
    b.slot_ = nullptr;
    SwapRemove(impl_->bodies, slot->index);
}

// ---- Physics -------------------------------------------------------------------------------

namespace Physics {
Vector3 gravity() { return Engine::Current().Service<PhysicsWorld>().gravity(); }
void SetGravity(Vector3 g) { Engine::Current().Service<PhysicsWorld>().SetGravity(g); }
// The world's own Raycast takes the hit last and as a pointer, hence the changed argument order.
bool Raycast(Vector3 origin, Vector3 direction, RaycastHit& hit, float maxDistance, bool hitTriggers) {
    return Engine::Current().Service<PhysicsWorld>().Raycast(origin, direction, maxDistance, hitTriggers, &hit);
}
// Reports only whether something was struck: no hit details are asked for, and triggers count, so
// a trigger volume alone can make it return true.
bool Raycast(Vector3 origin, Vector3 direction, float maxDistance) {
    return Engine::Current().Service<PhysicsWorld>().Raycast(origin, direction, maxDistance, true, nullptr);
}
void SyncTransforms() { Engine::Current().Service<PhysicsWorld>().SyncTransforms(); }
}  // namespace Physics

}  // namespace engine
