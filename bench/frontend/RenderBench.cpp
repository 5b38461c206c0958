// What drawing the game costs the CPU on this machine's software renderer: the menu over
// its road, headless through SDL's offscreen driver.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "app/GameTypes.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneManager.h"
#include "platform/frontend/Frontend.h"

namespace {

void BM_RenderMenu(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    engine::Log::SetMinimumLevel(engine::LogLevel::Error);
    app::RegisterGameTypes();
    engine::EngineConfig config;
    config.persistentDataPath = (std::filesystem::temp_directory_path() / "zelk-bench-render").string();
    engine::Engine e(config);
    std::string why;
    auto screen = frontend::Frontend::Open(1280, 720, why);
    if (!screen) {
        state.SkipWithError(("no offscreen GL: " + why).c_str());
        return;
    }
    engine::SceneManager::LoadScene("GamePlay");
    for (int i = 0; i < 120; ++i) {
        screen->PumpEvents(e);
        e.Step(1.0 / 60);
        screen->Render();
    }
    for (auto _ : state) screen->Render();
    state.counters["drawCalls"] = screen->lastFrame().drawCalls;
    state.counters["meshes"] = screen->lastFrame().meshes;
    state.counters["uiQuads"] = screen->lastFrame().uiElements;
}
BENCHMARK(BM_RenderMenu)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
