// BM_PeerWorkload/<N>: the workload of the peer project in bench/peer/, in our engine, so
// that the per-frame ratio compares like with like: N trigger volumes (boxes and capsules
// by turns) each moving a fixed step per frame between two waypoints, a rider trigger
// moving along +z counting trigger enters, and 20 rigid bodies thrown in turn under
// gravity (0, -18, 0). One iteration is one frame at a fixed 1/60 s; the peer runs 3,000.
// The layout formulas are the same as in bench/peer/Workload.gd.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/support/CountingAllocator.h"
#include "platform/engine/core/Engine.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/core/Transform.h"
#include "platform/engine/physics/Collider.h"
#include "platform/engine/physics/PhysicsWorld.h"
#include "platform/engine/physics/Rigidbody.h"

using namespace engine;

namespace {

constexpr float kRoadLength = 480;
constexpr float kAgentStep = 0.05f;
constexpr float kRiderStep = 10.0f / 60;
constexpr int kBodies = 20;
constexpr int kThrowEvery = 15;

class AreaMover : public Component {
public:
    Vector3 a{}, b{};
    bool towardB = true;
    void Update() override {
        const Vector3 target = towardB ? b : a;
        const Vector3 p = Vector3::MoveTowards(transform().position(), target, kAgentStep);
        transform().SetPosition(p);
        if (p == target) towardB = !towardB;
    }
};

class RiderArea : public Component {
public:
    int enters = 0;
    int frame = 0;
    int throws = 0;
    std::vector<Rigidbody*> bodies;
    void Update() override {
        Vector3 p = transform().position();
        p.z += kRiderStep;
        if (p.z > kRoadLength) p.z -= kRoadLength;
        transform().SetPosition(p);
        if (++frame % kThrowEvery == 0) {
            Rigidbody* body = bodies[throws % kBodies];
            const float side = (throws % 2 == 0) ? 1.0f : -1.0f;
            ++throws;
            body->transform().SetPosition(p + Vector3{0, 1.5f, 0});
            body->velocity = {side * 6, 9, 10};
            body->angularVelocity = {};
        }
    }
    void OnTriggerEntered(Collider&) override { ++enters; }
};

void BM_PeerWorkload(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    Log::SetMinimumLevel(LogLevel::Error);
    EngineConfig config;
    config.persistentDataFolder = (std::filesystem::temp_directory_path() / "zelk-bench-peer").string();
    Engine engineInstance(config);
    engineInstance.Service<PhysicsWorld>().SetGravity({0, -18, 0});
    for (int i = 0; i < n; ++i) {
        SceneObject* o = SceneObject::Create("Agent");
        const float x = static_cast<float>((i * 37) % 21 - 10);
        const float z = std::fmod(i * 7.13f, kRoadLength);
        o->transform().SetPosition({x, 1, z});
        if (i % 2 == 0) {
            auto* box = o->AddComponent<BoxCollider>();
            box->isTrigger = true;
            box->size = {1, 2, 1};
        } else {
            auto* capsule = o->AddComponent<CapsuleCollider>();
            capsule->isTrigger = true;
            capsule->radius = 0.4f;
            capsule->height = 1.8f;
        }
        auto* mover = o->AddComponent<AreaMover>();
        mover->a = {x, 1, z};
        mover->b = {x, 1, z + 6};
    }
    SceneObject* riderObject = SceneObject::Create("Rider");
    riderObject->transform().SetPosition({0, 1, 0});
    auto* riderBox = riderObject->AddComponent<BoxCollider>();
    riderBox->isTrigger = true;
    riderBox->size = {0.6f, 1.6f, 1.6f};
    auto* rider = riderObject->AddComponent<RiderArea>();
    for (int i = 0; i < kBodies; ++i) {
        SceneObject* o = SceneObject::Create("Body");
        o->transform().SetPosition({30.0f + 2 * i, 1, 0});
        auto* box = o->AddComponent<BoxCollider>();
        box->size = {0.4f, 0.4f, 0.4f};
        rider->bodies.push_back(o->AddComponent<Rigidbody>());
    }
    engineInstance.Step(1.0 / 60);  // the world is built outside the measured frames
    {
        benchsupport::AllocationScope allocs(state);
        for (auto _ : state) engineInstance.Step(1.0 / 60);
    }
    state.counters["enters"] = rider->enters;
    state.counters["throws"] = rider->throws;
}
BENCHMARK(BM_PeerWorkload)->Arg(100)->Arg(500)->Arg(2000)->Iterations(3000)->Unit(benchmark::kMicrosecond);

}  // namespace
