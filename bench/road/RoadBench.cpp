// BM_Road/<agents>: one engine frame (every phase but drawing) of a 12-chunk road with
// pedestrians and cars on waypoints, the rider riding and throwing in the zones, fixed
// dt 1/60 and a fixed seed. One iteration is one frame. Counters: median and 99th
// percentile microseconds per frame, the physics phase's share, heap allocations per
// steady frame, and what happened (throws, zone and agent trigger enters).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>

#include "bench/road/FrameClock.h"
#include "bench/road/RoadWorld.h"
#include "bench/support/CountingAllocator.h"

namespace {

constexpr double kDt = 1.0 / 60;
constexpr int kFrames = 3000;

void BM_Road(benchmark::State& state) {
    benchroad::Road road = benchroad::BuildRoad(static_cast<int>(state.range(0)));
    road.engine->StepFrames(benchroad::kWarmUpFrames, kDt);
    auto& clock = road.engine->Service<benchroad::PhysicsPhaseClock>();
    benchroad::FrameClock frames(kFrames);
    benchroad::FrameClock allocations(kFrames);  // heap allocations of each frame
    const int throwsBefore = road.throws();
    {
        benchsupport::AllocationScope allocs(state);
        for (auto _ : state) {
            const uint64_t allocated = benchsupport::AllocationCount();
            const auto start = std::chrono::steady_clock::now();
            road.engine->Step(kDt);
            const double micros = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
            frames.Record(micros, clock.lastPhysicsMicros);
            allocations.Record(static_cast<double>(benchsupport::AllocationCount() - allocated), 0);
        }
    }
    // Most frames are plain riding; the taps on the pad and the first idle of each walker
    // are the exceptions, seen in the mean (allocs/iter) and the 99th percentile.
    state.counters["allocs_median"] = allocations.Median();
    state.counters["allocs_p99"] = allocations.Percentile(0.99);
    state.counters["median_us"] = frames.Median();
    state.counters["p99_us"] = frames.Percentile(0.99);
    state.counters["physics_pct"] = 100 * frames.PhysicsShare();
    state.counters["throws"] = road.throws() - throwsBefore;
    state.counters["zone_enters"] = road.zoneEnters();
    state.counters["agent_enters"] = road.agentEnters();
    if (road.throws() == throwsBefore) state.SkipWithError("the rider threw nothing");
}
BENCHMARK(BM_Road)->Arg(100)->Arg(500)->Arg(2000)->Iterations(kFrames)->Unit(benchmark::kMicrosecond);

}  // namespace
