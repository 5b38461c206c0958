// What drawing the game costs the CPU on this machine's software renderer, headless through
// SDL's offscreen driver: the menu over its road, and a delivery zone of a twelve-chunk road
// with the arc drawn while the autoplay bot aims.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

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
#include "platform/engine/core/Resources.h"
#include "platform/engine/core/SceneManager.h"
#include "platform/engine/core/SceneObject.h"
#include "platform/engine/render/Camera.h"
#include "platform/engine/render/LineRenderer.h"
#include "platform/engine/render/ModelRenderer.h"
#include "platform/frontend/Frontend.h"
#include "tests/support/GlbWriter.h"

namespace {

// Returns the window, or null with the reason in why. The caller keeps the engine through owner,
// and engineOut is only a borrowed view of it. Callers declare owner before the screen, so on
// every way out the screen is destroyed first and the engine after it.
std::unique_ptr<frontend::Frontend> OpenOffscreen(engine::Engine*& engineOut, std::unique_ptr<engine::Engine>& owner,
                                                  const char* folder, std::string& why, const std::string& assets = {}) {
    // SDL picks its drivers from the environment when it starts, so both must be set before the
    // frontend is opened below. The 1 replaces a value that the shell already set.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    engine::Log::SetMinimumLevel(engine::LogLevel::Error);
    app::RegisterGameTypes();
    engine::EngineConfig config;
    const auto dataDir = std::filesystem::temp_directory_path() / folder;
    // Emptied on each run, so that a save left by an earlier run cannot change what gets drawn.
    std::filesystem::remove_all(dataDir);
    config.persistentDataFolder = dataDir.string();
    if (!assets.empty()) config.assetsDir = assets;
    owner = std::make_unique<engine::Engine>(config);
    engineOut = owner.get();
    return frontend::Frontend::Open(1280, 720, why);
}

// The counters describe the last frame drawn, not an average over the run, so at least one Render
// must come before this call.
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
    // Two seconds of game time (120 steps of 1/60 s), drawn as well as stepped, so that loading
    // and first draws fall outside the measured loop.
    for (int i = 0; i < 120; ++i) {
        screen->PumpEvents(*e);
        e->Step(1.0 / 60);
        screen->Render();
    }
    // Nothing steps here: each iteration draws the same standing moment, and the time is that of
    // drawing alone.
    for (auto _ : state) screen->Render();
    Report(state, *screen);
}
// Wall time rather than the main thread's CPU time, so that work a software renderer does on other
// threads is counted too.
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
    // Level 11, written to disk before the scene is loaded so that the save on disk already names
    // it.
    Marlowood::Zelkora::SaveData::Instance->Level = kZoneRoadChunks - 1;
    Marlowood::Zelkora::Zelk_SaveSystem::SaveProgress();
    engine::SceneManager::LoadScene("GamePlay");
    // The menu builds the road behind itself; it is rebuilt here from a list with the
    // two extra templates, so the saved level rides twelve chunks.
    LevelSpawn* spawner = nullptr;
    // The spawner is looked for after each step, ten at most, and the search stops at the first
    // one found.
    for (int i = 0; i < 10 && !spawner; ++i) {
        e->Step(1.0 / 60);
        spawner = engine::FindFirst<LevelSpawn>();
    }
    // The empty list is turned away here because the padding below copies its last element.
    if (!spawner || spawner->LevelsPrefab.empty()) {
        state.SkipWithError("the menu built no level spawner");
        return;
    }
    Marlowood::Zelkora::ZelkSettings::Instance().PlayableLevels = kZoneRoadChunks;
    // Ten templates gain two copies of the last one; a list of twelve or more stays as it is.
    while (static_cast<int>(spawner->LevelsPrefab.size()) < kZoneRoadChunks)
        spawner->LevelsPrefab.push_back(spawner->LevelsPrefab.back());
    engine::Transform& road = spawner->transform();
    // Chunks already standing came from the shorter list, so they are removed and the road is
    // generated again. The removal has to be immediate: the loop ends only when the child count
    // falls. With no children yet, nothing is done here and the step below comes first.
    if (road.childCount() > 0) {  // it has started already
        while (road.childCount() > 0) engine::DestroyAtOnce(&road.GetChild(road.childCount() - 1)->sceneObject());
        spawner->GenerateLevel();
    }
    e->Step(1.0 / 60);
    // Counted before the bot plays; chunksStanding at the end is counted after it, so the two can
    // differ.
    const int chunks = road.childCount();

    // The bot plays until the rider is in a zone and the arc is drawn.
    autoplay::AutoplayBot bot{autoplay::BotOptions{}};
    // Looks everything up anew on each call and answers false while the rider, its movement or its
    // arc is absent. More than one point is asked for because a single point draws no line.
    auto aiming = [] {
        engine::SceneObject* rider = engine::SceneObject::FindWithTag("Player");
        auto* movement = rider ? rider->GetComponent<PlayerMovement>() : nullptr;
        engine::LineRenderer* arc = movement ? movement->linerendref.Get() : nullptr;
        return movement && movement->SlowMoStart && arc && arc->enabled() && arc->sceneObject().activeInHierarchy() &&
               arc->positionCount() > 1;
    };
    int frames = 0;
    // Gives up after 18,000 frames, which is 300 s of game time. The loop can end either way, so
    // the condition is asked again below.
    for (; frames < 60 * 300 && !aiming(); ++frames) {
        screen->PumpEvents(*e);
        bot.BeforeFrame();
        e->Step(1.0 / 60);
    }
    if (!aiming()) {
        state.SkipWithError("the bot did not reach a zone with the arc drawn");
        return;
    }
    // The bot's frames were stepped but not drawn, so this unmeasured draw takes the first-time
    // costs of the zone.
    screen->Render();
    for (auto _ : state) screen->Render();
    Report(state, *screen);
    state.counters["roadChunks"] = chunks;
    int standing = 0;
    for (LevelSpawn* s : engine::FindAll<LevelSpawn>()) standing += s->transform().childCount();
    state.counters["chunksStanding"] = standing;
}
BENCHMARK(BM_RenderZone)->Unit(benchmark::kMillisecond)->UseRealTime();

// A character-sized skinned tube: 3,000 triangles over a chain of 40 joints, each vertex on
// the two joints nearest it.
std::vector<uint8_t> SkinnedTube(int joints) {
    // 60 bands of 25 quads make the 3,000 triangles; the 61 x 25 = 1,525 vertices fit 16-bit
    // indices.
    constexpr int kRings = 61, kSegments = 25;
    constexpr float kHeight = 1.8f, kRadius = 0.15f;
    std::vector<float> positions, weights, binds;
    std::vector<uint8_t> jointIds;
    std::vector<uint16_t> indices;
    const float step = kHeight / static_cast<float>(joints);
    for (int r = 0; r < kRings; ++r) {
        const float y = kHeight * static_cast<float>(r) / (kRings - 1);
        // The height in joint steps. The cap keeps a next joint available: with 40 joints the top
        // ring would give 40, is held at 38.999, and so blends joints 38 and 39.
        const float at = std::min(y / step, static_cast<float>(joints) - 1.001f);
        const int j = static_cast<int>(at);
        const float t = at - static_cast<float>(j);
        for (int k = 0; k < kSegments; ++k) {
            const float a = 6.2831853f * static_cast<float>(k) / kSegments;
            positions.insert(positions.end(), {kRadius * std::cos(a), y, kRadius * std::sin(a)});
            jointIds.insert(jointIds.end(), {static_cast<uint8_t>(j), static_cast<uint8_t>(std::min(j + 1, joints - 1)), 0, 0});
            // The weights sum to 1. Ring 1 at y = 0.03 with a step of 0.045 gives t = 0.667, so
            // joint 0 gets 0.333 and joint 1 gets 0.667.
            weights.insert(weights.end(), {1 - t, t, 0, 0});
        }
    }
    for (int r = 0; r + 1 < kRings; ++r)
        for (int k = 0; k < kSegments; ++k) {
            // The modulo closes the tube without a doubled seam vertex: after segment 24 comes
            // segment 0 of the same ring.
            const auto a = static_cast<uint16_t>(r * kSegments + k),
                       b = static_cast<uint16_t>(r * kSegments + (k + 1) % kSegments);
            const auto c = static_cast<uint16_t>(a + kSegments), d = static_cast<uint16_t>(b + kSegments);
            indices.insert(indices.end(), {a, b, c, b, d, c});
        }
    testsupport::Glb g;
    const int pos = g.Floats(positions, "VEC3", 3);
    const int ids = g.Bytes4(jointIds);
    const int w = g.Floats(weights, "VEC4", 4);
    const int idx = g.Shorts(indices, "SCALAR", 1);
    nlohmann::json nodes = nlohmann::json::array(), chain = nlohmann::json::array();
    for (int j = 0; j < joints; ++j) {
        // Each translation is relative to the parent, so joint 10 stands ten steps up, at 0.45.
        // Joints are added first, which makes a joint's number its node index as well.
        nlohmann::json n = {{"name", "J" + std::to_string(j)}, {"translation", {0, j == 0 ? 0.0f : step, 0}}};
        if (j + 1 < joints) n["children"] = {j + 1};
        nodes.push_back(n);
        chain.push_back(j);
        // Column-major, with the translation in the last four values. It undoes the joint's rest
        // height: -0.45 for joint 10.
        binds.insert(binds.end(), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, -step * static_cast<float>(j), 0, 1});
    }
    const int ibm = g.Floats(binds, "MAT4", 16);
    // Added after the joints so that their indices stay 0 to 39.
    nodes.push_back({{"name", "Body"}, {"mesh", 0}, {"skin", 0}});
    g.doc["nodes"] = nodes;
    g.doc["skins"] = {{{"joints", chain}, {"inverseBindMatrices", ibm}}};
    g.doc["meshes"] = {
        {{"name", "Tube"},
         {"primitives", {{{"attributes", {{"POSITION", pos}, {"JOINTS_0", ids}, {"WEIGHTS_0", w}}}, {"indices", idx}}}}}};
    return g.Write();
}

// Thirty posed characters in view, each frame new joint matrices for each (the animation
// system's hand-over) and one draw: what the skinning upload and the skinned vertex shader
// cost on this machine's software renderer.
void BM_RenderSkinned(benchmark::State& state) {
    engine::Engine* e = nullptr;
    std::unique_ptr<engine::Engine> owner;
    std::string why;
    constexpr int kJoints = 40, kCharacters = 30;
    const auto assets = std::filesystem::temp_directory_path() / "zelk-bench-skinned-assets";
    std::filesystem::create_directories(assets);
    // The file's stem must match the model name given to the renderers below.
    const auto file = assets / "Tube.glb";
    const std::vector<uint8_t> bytes = SkinnedTube(kJoints);
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // engine opens on this folder.
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    auto screen = OpenOffscreen(e, owner, "zelk-bench-render-skinned", why, assets.string());
    if (!screen) {
        state.SkipWithError(("no offscreen GL: " + why).c_str());
        return;
    }
    engine::SceneObject* cam = engine::SceneObject::Create("Camera");
    cam->tag = "MainCamera";
    cam->AddComponent<engine::Camera>();
    cam->transform().SetPosition({0, 1, -9});
    std::vector<engine::ModelRenderer*> characters;
    std::vector<engine::Matrix4> pose(kJoints);
    for (int i = 0; i < kCharacters; ++i) {
        engine::SceneObject* o = engine::SceneObject::Create("Character");
        auto* m = o->AddComponent<engine::ModelRenderer>();
        m->model = "Tube";
        characters.push_back(m);
    }
    // One check serves for all thirty, which share the model. Without it a tube loaded as a plain
    // mesh would be timed as if it were skinned.
    if (!characters[0]->skinned()) {
        state.SkipWithError("the tube did not load as a skinned mesh");
        return;
    }
    int frame = 0;
    for (auto _ : state) {
        ++frame;
        for (int i = 0; i < kCharacters; ++i) {
            // Six columns and five rows: character 29 stands at x = 3, z = 6.
            const float x = static_cast<float>(i % 6) * 1.2f - 3, z = static_cast<float>(i / 6) * 1.5f;
            for (int j = 0; j < kJoints; ++j) {
                // The phase moves with frame, character and joint, so poses differ between
                // neighbours and from one frame to the next.
                const float bend = 0.02f * std::sin(0.1f * static_cast<float>(frame + i + j));
                // The matrices carry the grid place too, since the objects' own transforms are
                // never set. Joint 0 stays at x, while joint 39 sways by up to 0.78. Filling these
                // 1,200 matrices is part of the measured time.
                pose[static_cast<size_t>(j)] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x + bend * static_cast<float>(j), 0, z, 1};
            }
            characters[static_cast<size_t>(i)]->SetSkinMatrices(pose);
        }
        screen->Render();
    }
    Report(state, *screen);
}
BENCHMARK(BM_RenderSkinned)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// Defines main, so it has to stand outside the unnamed namespace.
BENCHMARK_MAIN();
