// The cost of a steady frame and of building a template.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "bench/support/CountingAllocator.h"
#include "platform/engine/core/Component.h"
#include "platform/engine/core/ComponentType.h"
#include "platform/engine/core/Engine.h"
#include "platform/engine/core/Json.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/core/Resources.h"

using namespace engine;

namespace {

// Measures a frame of a settled scene and the spawning of a 50-object template. Spinner does a
// little work in each Update, while Waiter keeps a routine asleep for about half a second at a
// time, so a steady frame meets both kinds of load. BM_Spawn50 builds its tree from JSON, by
// registered type name, and destroys it with the clock paused.
class Spinner : public Component {
public:
    float speed = 30;
    void Update() override { transform().Rotate({0, speed * 0.016f, 0}); }
};

class Waiter : public Component {
public:
    void Start() override { StartRoutine(Loop()); }
    // The wait runs from 0.5 s to 0.599 s by handle index. At 60 frames per second that spreads
    // the wake-ups over about six frames instead of one.
    Routine Loop() {
        while (true) co_await Wait(0.5 + 0.001 * (HandleIndex() % 100));
    }
};

EngineConfig QuietConfig() {
    EngineConfig c;
    c.persistentDataFolder = (std::filesystem::temp_directory_path() / "zelk-bench").string();
    return c;
}

void BM_SteadyFrame(benchmark::State& state) {
    Log::SetMinimumLevel(LogLevel::Error);
    Engine engine(QuietConfig());
    const int objects = static_cast<int>(state.range(0));
    for (int i = 0; i < objects; ++i) SceneObject::Create("o" + std::to_string(i))->AddComponent<Spinner>();
    // Half as many waiters as spinners: an argument of 1000 gives 1500 components in all.
    for (int i = 0; i < objects / 2; ++i) SceneObject::Create("w" + std::to_string(i))->AddComponent<Waiter>();
    engine.StepFrames(10, 1.0 / 60);  // everything started and waiting
    {
        // Opened after the set-up, so the allocations made while creating and starting the objects
        // stay out of the count.
        benchsupport::AllocationScope allocs(state);
        for (auto _ : state) engine.Step(1.0 / 60);
    }
    state.counters["components"] = objects + objects / 2;
}
BENCHMARK(BM_SteadyFrame)->Arg(500)->Arg(1000)->Arg(2000)->Arg(4000)->Unit(benchmark::kMicrosecond);

void BM_Spawn50(benchmark::State& state) {
    Log::SetMinimumLevel(LogLevel::Error);
    // The template below names its component by this string, so the name has to be registered
    // before Spawn.
    RegisterComponent<Spinner>("BenchSpinner");
    Engine engine(QuietConfig());
    Json root = {{"name", "Chunk"}, {"components", Json::array({{{"type", "BenchSpinner"}}})}};
    Json children = Json::array();
    // 49 children and the root make the 50 objects, each with one Spinner.
    for (int i = 0; i < 49; ++i)
        children.push_back({{"name", "Part" + std::to_string(i)},
                            {"position", {i, 0, 0}},
                            {"components", Json::array({{{"type", "BenchSpinner"}}})}});
    root["children"] = children;
    Template tmpl{"bench/Chunk", std::make_shared<const Json>(root)};
    for (auto _ : state) {
        SceneObject* o = Spawn(tmpl);
        benchmark::DoNotOptimize(o);
        state.PauseTiming();
        // Keeps the scene from growing with each pass. No frame is stepped in this loop, so the
        // object is removed directly.
        DestroyAtOnce(o);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Spawn50)->Unit(benchmark::kMicrosecond);

}  // namespace
