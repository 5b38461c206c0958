// Physics step with trigger detection: N moving kinematic colliders among 50 triggers, at a
// constant density (the ground grows with N), so the cost per collider should stay flat.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <vector>

#include "bench/support/CountingAllocator.h"
#include "platform/engine/core/Engine.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/core/Transform.h"
#include "platform/engine/physics/Collider.h"
#include "platform/engine/physics/PhysicsWorld.h"
#include "platform/engine/physics/Rigidbody.h"
#include "platform/engine/render/LineRenderer.h"

using namespace engine;

namespace {

// Measures a physics step with many moving colliders, and the rewriting of a line renderer's
// points. The first benchmark lays out movers and triggers by fixed strides wrapped at the
// ground's side, then in each pass shifts the movers and simulates once; its times are fitted to a
// cost linear in the number of movers. The second rewrites one line directly and steps no engine,
// so just the point updates are timed.
EngineConfig BenchConfig() {
    EngineConfig c;
    c.assetsDir = ZELK_ASSETS_DIR;
    c.persistentDataFolder = (std::filesystem::temp_directory_path() / "zelk-bench-physics").string();
    return c;
}

// Gives each trigger a receiver, so that handling enter events is part of the measured step.
class Counter : public Component {
public:
    int enters = 0;
    void OnTriggerEntered(Collider&) override { ++enters; }
};

void BM_KinematicCollidersAmongTriggers(benchmark::State& state) {
    const int movers = static_cast<int>(state.range(0));
    const int triggers = 50;
    Engine engine(BenchConfig());
    // About one collider per 4 x 4 patch of ground.
    const float side = std::sqrt(static_cast<float>(movers)) * 4.0f;
    std::vector<Transform*> moving;
    for (int i = 0; i < movers; ++i) {
        auto* o = SceneObject::Create("Mover");
        // With 1000 movers the side is about 126.5, so mover 100 lands at x = 731 - 632.5 = 98.5
        // and z = 317 - 253 = 64. There is no random source, so each run gets the same layout.
        float x = std::fmod(i * 7.31f, side), z = std::fmod(i * 3.17f, side);
        o->transform().SetPosition({x, 0, z});
        o->AddComponent<BoxCollider>();
        // Kinematic bodies are placed by the loop through their transforms, not pushed by forces.
        o->AddComponent<Rigidbody>()->isKinematic = true;
        moving.push_back(&o->transform());
    }
    Counter* counter = nullptr;
    for (int i = 0; i < triggers; ++i) {
        auto* o = SceneObject::Create("House");
        o->transform().SetPosition({std::fmod(i * 13.7f, side), 0, std::fmod(i * 5.3f, side)});
        auto* c = o->AddComponent<CapsuleCollider>();
        c->isTrigger = true;
        c->radius = 1.5f;
        c->height = 4;
        counter = o->AddComponent<Counter>();
    }
    PhysicsWorld& world = engine.Service<PhysicsWorld>();
    world.Simulate(1.0f / 60);  // build the world outside the measured loop
    int frame = 0;
    {
        benchsupport::AllocationScope allocs(state);
        for (auto _ : state) {
            ++frame;
            for (size_t i = 0; i < moving.size(); ++i) {
                Vector3 p = moving[i]->localPosition();
                p.x += 0.25f;
                // One subtraction is enough, because a step of 0.25 is far shorter than the
                // smallest side, about 89.4 for 500 movers. A mover at 89.3 goes to 89.55 and
                // comes back in at about 0.1.
                if (p.x > side) p.x -= side;
                moving[i]->SetLocalPosition(p);
            }
            world.Simulate(1.0f / 60);
            benchmark::DoNotOptimize(world.overlappingPairCount());
        }
    }
    // Gives the complexity fit its N; without it the oN request below has nothing to fit against.
    state.SetComplexityN(movers);
    state.counters["pairs"] = static_cast<double>(world.overlappingPairCount());
    benchmark::DoNotOptimize(counter);
}
BENCHMARK(BM_KinematicCollidersAmongTriggers)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity(benchmark::oN);

// The launcher's arc preview: 31 points rewritten every frame.
void BM_ArcPreviewLine(benchmark::State& state) {
    Engine engine(BenchConfig());
    auto* line = SceneObject::Create("Arc")->AddComponent<LineRenderer>();
    // Sized once before the allocation scope opens, so growing to 31 points is not counted.
    line->SetPositionCount(31);
    float t0 = 0;
    benchsupport::AllocationScope allocs(state);
    for (auto _ : state) {
        // Shifts the curve a little in each pass, so the points written differ from those already
        // there.
        t0 += 0.01f;
        line->SetPositionCount(31);
        // The points cover 3 seconds in steps of 0.1, both ends included, hence 31. The height 30t
        // - 9t² is 21 at t = 1, peaks at 25 near t = 1.67 and is 9 at t = 3.
        for (int i = 0; i <= 30; ++i) {
            float t = t0 + i * 0.1f;
            line->SetPosition(i, {t * 3, 30 * t - 9 * t * t, t * 6});
        }
        benchmark::DoNotOptimize(line->positions().data());
    }
}
BENCHMARK(BM_ArcPreviewLine);

}  // namespace
