#pragma once
// The engine service behind colliders and rigid bodies. Each frame, in the physics phase:
// transforms moved by game code are pushed into the world, the world steps on the scaled
// clock in sub-steps of at most maxSubStep seconds, dynamic bodies are written back to
// their transforms and new trigger overlaps are sent as OnTriggerEntered.
#include <cstddef>
#include <memory>

#include "platform/engine/core/Engine.h"
#include "platform/engine/core/Math.h"

namespace engine {

class Collider;
class Rigidbody;
struct RaycastHit;

class PhysicsWorld : public EngineService {
public:
    PhysicsWorld();
    ~PhysicsWorld() override;
    void OnPhase(FramePhase phase) override;

    Vector3 gravity() const { return gravity_; }
    void SetGravity(Vector3 g) { gravity_ = g; }
    float maxSubStep = 1.0f / 60.0f;

    // Runs one physics phase with this much scaled time (the frame does it by itself).
    void Simulate(float seconds);
    void SyncTransforms();
    bool Raycast(Vector3 origin, Vector3 direction, float maxDistance, bool hitTriggers, RaycastHit* hit);

    size_t colliderCount() const;
    size_t overlappingPairCount() const;  // trigger pairs currently touching

    // Called by the components.
    void Add(Collider& c);
    void Remove(Collider& c);
    void Add(Rigidbody& b);
    void Remove(Rigidbody& b);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
    Vector3 gravity_{0, -9.81f, 0};
};

}  // namespace engine
