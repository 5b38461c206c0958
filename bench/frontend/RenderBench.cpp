// What drawing the game costs the CPU on this machine's software renderer, headless through
// SDL's offscreen driver: the menu over its road, and a delivery zone of a twelve-chunk road
// with the arc drawn while the autoplay bot aims.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "app/GameTypes.h"
#include "app/Options.h"
#include "app/autoplay/AutoplayBot.h"
#include "game/rider/PlayerMovement.h"
#include "game/world/LevelSpawn.h"
#include "kit/core/SaveData.h"
#include "kit/core/ZelkSettings.h"
#include "kit/core/Zelk_SaveSystem.h"
#include "platform/engine/core/Engine.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/core/SceneManager.h"
#include "platform/engine/core/SceneObject.h"
#include "platform/engine/render/LineRenderer.h"
#include "platform/frontend/Frontend.h"

namespace {

std::unique_ptr<frontend::Frontend> OpenOffscreen(engine::Engine*& engineOut, std::unique_ptr<engine::Engine>& owner,
                                                  const char* folder, std::string& why) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    engine::Log::SetMinimumLevel(engine::LogLevel::Error);
    app::RegisterGameTypes();
    engine::EngineConfig config;
    const auto dataDir = std::filesystem::temp_directory_path() / folder;
    std::filesystem::remove_all(dataDir);
    config.persistentDataFolder = dataDir.string();
    owner = std::make_unique<engine::Engine>(config);
    engineOut = owner.get();
    return frontend::Frontend::Open(1280, 720, why);
}

void Report(benchmark::State& state, const frontend::Frontend& screen) {
    state.counters["drawCalls"] = screen.lastFrame().drawCalls;
    state.counters["meshes"] = screen.lastFrame().meshes;
    state.counters["uiQuads"] = screen.lastFrame().uiElements;
    state.counters["culled"] = screen.lastFrame().culled;
}

void BM_RenderMenu(benchmark::State& state) {
    engine::Engine* e = nullptr;
    std::unique_ptr<engine::Engine> owner;
    std::string why;
    auto screen = OpenOffscreen(e, owner, "zelk-bench-render", why);
    if (!screen) {
        state.SkipWithError(("no offscreen GL: " + why).c_str());
        return;
    }
    engine::SceneManager::LoadScene("GamePlay");
    for (int i = 0; i < 120; ++i) {
        screen->PumpEvents(*e);
        e->Step(1.0 / 60);
        screen->Render();
    }
    for (auto _ : state) screen->Render();
    Report(state, *screen);
}
BENCHMARK(BM_RenderMenu)->Unit(benchmark::kMillisecond)->UseRealTime();

// The road of a saved level L below the number of chunk templates holds L + 1 chunks; with
// twelve playable levels and two more templates (copies of the tenth) level 11 rides a road
// of twelve.
constexpr int kZoneRoadChunks = 12;

void BM_RenderZone(benchmark::State& state) {
    engine::Engine* e = nullptr;
    std::unique_ptr<engine::Engine> owner;
    std::string why;
    auto screen = OpenOffscreen(e, owner, "zelk-bench-render-zone", why);
    if (!screen) {
        state.SkipWithError(("no offscreen GL: " + why).c_str());
        return;
    }
    app::ConfigureGame(app::Options{});
    Marlowood::Zelkora::SaveData::Instance = std::make_shared<Marlowood::Zelkora::SaveData>();
    Marlowood::Zelkora::SaveData::Instance->Level = kZoneRoadChunks - 1;
    Marlowood::Zelkora::Zelk_SaveSystem::SaveProgress();
    engine::SceneManager::LoadScene("GamePlay");
    // The menu builds the road behind itself; it is rebuilt here from a list with the
    // two extra templates, so the saved level rides twelve chunks.
    LevelSpawn* spawner = nullptr;
    for (int i = 0; i < 10 && !spawner; ++i) {
        e->Step(1.0 / 60);
        spawner = engine::FindFirst<LevelSpawn>();
    }
    if (!spawner || spawner->LevelsPrefab.empty()) {
        state.SkipWithError("the menu built no level spawner");
        return;
    }
    Marlowood::Zelkora::ZelkSettings::Instance().PlayableLevels = kZoneRoadChunks;
    while (static_cast<int>(spawner->LevelsPrefab.size()) < kZoneRoadChunks)
        spawner->LevelsPrefab.push_back(spawner->LevelsPrefab.back());
    engine::Transform& road = spawner->transform();
    if (road.childCount() > 0) {  // it has started already
        while (road.childCount() > 0) engine::DestroyAtOnce(&road.GetChild(road.childCount() - 1)->sceneObject());
        spawner->GenerateLevel();
    }
    e->Step(1.0 / 60);
    const int chunks = road.childCount();

    // The bot plays until the rider is in a zone and the arc is drawn.
    autoplay::AutoplayBot bot{autoplay::BotOptions{}};
    auto aiming = [] {
        engine::SceneObject* rider = engine::SceneObject::FindWithTag("Player");
        auto* movement = rider ? rider->GetComponent<PlayerMovement>() : nullptr;
        engine::LineRenderer* arc = movement ? movement->linerendref.Get() : nullptr;
        return movement && movement->SlowMoStart && arc && arc->enabled() && arc->sceneObject().activeInHierarchy() &&
               arc->positionCount() > 1;
    };
    int frames = 0;
    for (; frames < 60 * 300 && !aiming(); ++frames) {
        screen->PumpEvents(*e);
        bot.BeforeFrame();
        e->Step(1.0 / 60);
    }
    if (!aiming()) {
        state.SkipWithError("the bot did not reach a zone with the arc drawn");
        return;
    }
    screen->Render();
    for (auto _ : state) screen->Render();
    Report(state, *screen);
    state.counters["roadChunks"] = chunks;
    int standing = 0;
    for (LevelSpawn* s : engine::FindAll<LevelSpawn>()) standing += s->transform().childCount();
    state.counters["chunksStanding"] = standing;
}
BENCHMARK(BM_RenderZone)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
