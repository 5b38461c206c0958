// A road of 12 chunks carrying 200 pedestrians and 60 cars on waypoints, delivery stretches
// with their targets, and a rider riding through with the arc preview drawn: the cost of a
// whole frame of game logic and physics, headless, and what it allocates.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "bench/support/CountingAllocator.h"
#include "game/delivery/PackageLauncher.h"
#include "game/gameplay/GameManager.h"
#include "game/world/FollowWaypoint.h"
#include "game/world/LevelSpawn.h"
#include "game/world/WorldTypes.h"
#include "kit/core/SaveData.h"
#include "kit/core/ZelkSettings.h"
#include "platform/engine/core/Engine.h"
#include "platform/engine/core/Json.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/core/Resources.h"
#include "platform/engine/physics/Collider.h"
#include "platform/engine/physics/Rigidbody.h"
#include "platform/engine/render/LineRenderer.h"

using engine::Json;
using engine::Vector3;

namespace {

// Level 11 asks for 12 chunks, and BuildRoad writes as many templates. The per-chunk shares of
// walkers and cars and the rider's turning point all follow from this count.
constexpr int kChunks = 12;
constexpr int kPedestrians = 200;
constexpr int kCars = 60;
// The 40 is the z of the EndAnchor that Chunk places on its road, so the two have to change
// together, or the rider's turning point no longer fits the road.
constexpr float kChunkLength = 40 + LevelSpawn::kAnchorAdvance;

// Folders come first because an ofstream does not create them. The temporary stream closes at the
// end of its statement, so the text is flushed before the engine reads the file.
void Write(const std::filesystem::path& file, const Json& data) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << data.dump();
}

Json Vec(Vector3 v) { return Json::array({v.x, v.y, v.z}); }

// The two states swap on the one bool "walk": If leaves idle when it is true, IfNot returns when
// it is false. "react" and "dead" are declared as parameters but drive no transition here.
Json WalkerController() {
    Json params = Json::array();
    for (const char* b : {"walk", "react", "dead"}) params.push_back({{"name", b}, {"type", "Bool"}});
    Json idle = {{"name", "Drunk_Idle"},
                 {"length", 3},
                 {"loop", true},
                 {"transitions", {{{"to", "Walk"}, {"conditions", {{{"parameter", "walk"}, {"mode", "If"}}}}}}}};
    Json walk = {{"name", "Walk"},
                 {"length", 1},
                 {"loop", true},
                 {"transitions", {{{"to", "Drunk_Idle"}, {"conditions", {{{"parameter", "walk"}, {"mode", "IfNot"}}}}}}}};
    // Walkers and cars take no IK goals; their layer skips the IK pass.
    return {{"parameters", params}, {"layers", {{{"name", "Base"}, {"ikPass", false}, {"states", {idle, walk}}}}}};
}

// One walker or car with its own three waypoints, beside (pedestrians) or on (cars) the road.
Json Mover(const std::string& chunk, const std::string& name, Vector3 at, bool car) {
    // The path from the chunk's root to this mover. FollowWaypoint gets its waypoints through it,
    // so it has to match the names given to the chunk and to the object returned below.
    const std::string self = chunk + "/" + name;
    Json waypoints = Json::array();
    // A pedestrian at (-6, 0, 4) gets waypoints at (-2, 0), (-2, 4) and (-10, 8) in x and z, so he
    // crosses sideways. A car at (2, 0, 8) keeps x = 2 and gets z = -4, 8 and 20, which holds it
    // in its lane.
    const float spread = car ? 12.0f : 4.0f;
    for (int w = 0; w < 3; ++w)
        waypoints.push_back(
            {{"name", "WP" + std::to_string(w)},
             {"position", Vec({at.x + (w == 2 ? -1.0f : 1.0f) * (car ? 0 : spread), 0, at.z + (w - 1) * spread})}});
    Json body = {
        {"name", "Model"},
        {"children",
         {{{"name", "collibody"}, {"components", {{{"type", "BoxCollider"}, {"fields", {{"size", {0.5, 1.8, 0.5}}}}}}}}}}};
    Json ai = {
        {"name", "AI"},
        {"tag", car ? "CarAI" : "CitizenAI"},
        {"position", Vec(at)},
        {"components",
         {{{"type", car ? "BoxCollider" : "SphereCollider"}, {"fields", {{"isTrigger", true}}}},
          {{"type", "Animator"}, {"fields", {{"animatorController", "Bench/Walker"}}}},
          {{"type", "FollowWaypoint"}, {"fields", {{"WaypointsHolder", self + "/Waypoints"}, {"MoveSpeed", car ? 0.2 : 0.03}}}}}},
        {"children", {body}}};
    // Waypoints is a sibling of AI, not a child, so the points stay put when the AI object moves.
    return {{"name", name}, {"children", {{{"name", "Waypoints"}, {"children", waypoints}}, ai}}};
}

// A delivery target: trigger capsule, sound, markers and two effects.
Json House(const std::string& name, Vector3 at) {
    // Neither the sound nor the effects play on enable, so switching a group of houses on does not
    // start them by itself. "Delivered" begins hidden and "Waiting" shown.
    return {{"name", name},
            {"position", Vec(at)},
            {"components",
             {{{"type", "CapsuleCollider"}, {"fields", {{"isTrigger", true}, {"radius", 1.5}}}},
              {{"type", "AudioSource"}, {"fields", {{"playOnEnable", false}}}},
              {{"type", "DetectPackage"}}}},
            {"children",
             {{{"name", "Waiting"}},
              {{"name", "Delivered"}, {"active", false}},
              {{"name", "Fx"}, {"components", {{{"type", "ParticleSystem"}, {"fields", {{"playOnEnable", false}}}}}}},
              {{"name", "Fx2"}, {"components", {{{"type", "ParticleSystem"}, {"fields", {{"playOnEnable", false}}}}}}}}}};
}

Json Chunk(int index, int pedestrians, int cars) {
    const std::string name = "Chunk" + std::to_string(index);
    Json children = Json::array();
    // EndAnchor lies 40 along z from the chunk's origin, the same 40 that kChunkLength starts
    // from.
    children.push_back({{"name", "Road"}, {"children", {{{"name", "EndAnchor"}, {"position", {0, 0, 40}}}}}});
    Json groups = Json::array();
    // Three groups of two houses, at x = -9 and 9, with z = 20, 30 and 40 for groups 0, 1 and 2.
    // Each group starts inactive, as does Extra, and the handle on LevelStart is given the paths
    // of both parents.
    for (int g = 0; g < 3; ++g) {
        Json houses = Json::array();
        for (int h = 0; h < 2; ++h) houses.push_back(House("House" + std::to_string(h), {h ? 9.0f : -9.0f, 0, 20.0f + 10 * g}));
        groups.push_back({{"name", "Group" + std::to_string(g)}, {"active", false}, {"children", houses}});
    }
    children.push_back({{"name", "Targets"}, {"children", groups}});
    children.push_back({{"name", "Extra"}, {"active", false}});
    children.push_back({{"name", "ZoneEnd"},
                        {"tag", "EndSlowMo"},
                        {"position", {0, 1, 60}},
                        {"components", {{{"type", "BoxCollider"}, {"fields", {{"isTrigger", true}, {"size", {8, 4, 1}}}}}}}});
    // The handle's three fields are paths built from the chunk's name, so renaming Targets, Extra
    // or ZoneEnd above means changing them here too.
    children.push_back({{"name", "LevelStart"},
                        {"tag", "LevelStart"},
                        {"position", {0, 1, 5}},
                        {"components",
                         {{{"type", "BoxCollider"}, {"fields", {{"isTrigger", true}, {"size", {8, 4, 1}}}}},
                          {{"type", "LevelEasyMediumHandle"},
                           {"fields",
                            {{"ObjectTriggersParent", name + "/Targets"},
                             {"ExtraTriggers", name + "/Extra"},
                             {"EndSlowMoTrigger", name + "/ZoneEnd"}}}}}}});
    // Walkers alternate between the two sides and spread evenly along z. With 17 of them the step
    // is 4, so they stand at z = 4, 8 and so on up to 68. A count of zero skips the loop and so
    // never reaches the division.
    for (int p = 0; p < pedestrians; ++p) {
        const float side = p % 2 ? 6.0f : -6.0f;
        children.push_back(Mover(name, "Ped" + std::to_string(p), {side, 0, 4.0f + 68.0f * p / pedestrians}, false));
    }
    for (int c = 0; c < cars; ++c)
        children.push_back(Mover(name, "Car" + std::to_string(c), {c % 2 ? 2.0f : -2.0f, 0, 8.0f + 60.0f * c / cars}, true));
    return {{"object", {{"name", name}, {"children", children}}}};
}

// Rides the rider forward at a steady speed and brings him back to the start of the road
// before he leaves it, so every frame of the run looks alike.
class BenchRide : public engine::Component {
public:
    // At 12 units a second and a fixed 1/60 s step the rider advances 0.2 units a frame. The step
    // is written into Update, so it has to agree with the step the benchmarks pass to the engine.
    float speed = 12;
    // Ten chunk lengths, two short of the whole road.
    float loopAt = (kChunks - 2) * kChunkLength;
    void Update() override {
        Vector3 p = transform().position();
        p.z += speed * (1.0f / 60);
        if (p.z > loopAt) p.z = 0;
        transform().SetPosition(p);
    }
};

// The engine is owned here, while spawner and launcher are plain pointers into its scene and must
// not be used once the engine is gone.
struct Road {
    std::filesystem::path assets;
    std::unique_ptr<engine::Engine> engine;
    engine::SceneObject* spawner = nullptr;
    PackageLauncher* launcher = nullptr;
};

// The order matters: asset files first, then the engine that reads them, then the component types
// and the game's global state, and only then the spawner, which depends on all of these.
std::unique_ptr<Road> BuildRoad() {
    auto road = std::make_unique<Road>();
    // The process id keeps two runs at the same time from sharing, and then deleting, one folder.
    road->assets = std::filesystem::temp_directory_path() / ("zelk-world-bench-" + std::to_string(::getpid()));
    Write(road->assets / "Bench/Walker.controller.json", WalkerController());
    Json levels = Json::array();
    // 200 over 12 gives 16 each with 8 left over, which go to templates 1 to 8. Each of those
    // stands on the road once, so the total is exact: 16 for the extra template 10, 8 x 17, and 3
    // x 16 for templates 9 to 11, together 200. An extra walker in unused template 0 would be
    // lost.
    for (int i = 0; i < kChunks; ++i) {
        // 200 pedestrians and 60 cars over the twelve chunks of level 11: templates 10, 1 ... 11
        // (template 10 twice, template 0 unused).
        const int pedestrians = kPedestrians / kChunks + (i >= 1 && i <= kPedestrians % kChunks ? 1 : 0);
        // 60 divides evenly into 5 a chunk. A car count that is no multiple of 12 would come out
        // short, since no remainder is handed out here.
        const int cars = kCars / kChunks;
        Write(road->assets / ("Bench/Chunk" + std::to_string(i) + ".json"), Chunk(i, pedestrians, cars));
        levels.push_back("Bench/Chunk" + std::to_string(i));
    }
    Write(road->assets / "Bench/LevelSpawner.json",
          {{"object",
            {{"name", "LevelSpawner"}, {"components", {{{"type", "LevelSpawn"}, {"fields", {{"LevelsPrefab", levels}}}}}}}}});

    engine::EngineConfig config;
    config.assetsDir = road->assets.string();
    // The data folder lies inside the assets folder, so TearDown removes both at once.
    config.persistentDataFolder = (road->assets / "data").string();
    road->engine = std::make_unique<engine::Engine>(config);
    // The templates name their components by string, so the types are registered before the first
    // template is loaded.
    RegisterWorldTypes();

    using Marlowood::Zelkora::SaveData;
    using Marlowood::Zelkora::ZelkSettings;
    using Marlowood::Zelkora::GamePlay::GameManager;
    // These singletons outlive a single benchmark, so each BuildRoad sets the fields it relies on
    // afresh.
    ZelkSettings::Instance().PlayableLevels = kChunks;
    SaveData::Instance = std::make_shared<SaveData>();
    SaveData::Instance->Level = kChunks - 1;  // L + 1 = 12 chunks
    GameManager& gm = GameManager::Instance();
    gm.StartGame = true;
    gm.PackagesEnd = false;

    road->spawner =
        engine::Spawn(engine::Resources::LoadTemplate("Bench/LevelSpawner"), Vector3{}, engine::Quaternion::Identity());

    engine::SceneObject* rider = engine::SceneObject::Create("Rider");
    rider->tag = "Player";
    rider->AddComponent<engine::BoxCollider>()->size = {0.6f, 1.6f, 1.8f};
    // Kinematic because BenchRide writes the position itself; gravity and contacts must not move
    // the rider as well.
    auto* body = rider->AddComponent<engine::Rigidbody>();
    body->isKinematic = true;
    rider->AddComponent<BenchRide>();
    engine::SceneObject* hand = engine::SceneObject::Create("LaunchPoint", rider);
    hand->transform().SetLocalPosition({0, 1.5f, 0});
    // As a child of the rider the landing point keeps its offset of 8 sideways and 20 ahead, so
    // the arc has the same shape wherever he is.
    engine::SceneObject* marker = engine::SceneObject::Create("LandPoint", rider);
    marker->transform().SetLocalPosition({8, 0, 20});
    road->launcher = rider->AddComponent<PackageLauncher>();
    road->launcher->InitialPoint = &hand->transform();
    road->launcher->PackgLandPoint = &marker->transform();
    road->launcher->PrabLine = rider->AddComponent<engine::LineRenderer>();
    road->launcher->UpdateLine = true;

    // Past start-up: the road stands, walkers are on their way, the allocator has warmed up.
    road->engine->StepFrames(600, 1.0 / 60);
    return road;
}

void TearDown(std::unique_ptr<Road> road) {
    // The path is copied out first because reset destroys the Road that holds it. The engine goes
    // before its folder does, so nothing is deleted under a running engine.
    const auto assets = road->assets;
    road.reset();
    std::error_code ec;
    // The error_code overload reports a failed removal without throwing, so leftover files cannot
    // end the benchmark run.
    std::filesystem::remove_all(assets, ec);
}

// Whatever lacks the CarAI tag counts as a pedestrian. It searches the live scene, so it has to
// run before TearDown.
void CountMovers(benchmark::State& state) {
    int pedestrians = 0, cars = 0;
    for (FollowWaypoint* w : engine::FindAll<FollowWaypoint>(true))
        (w->sceneObject().CompareTag("CarAI") ? cars : pedestrians) += 1;
    state.counters["pedestrians"] = pedestrians;
    state.counters["cars"] = cars;
}

// Brings the rider to just short of the front chunk's origin.
void RideToTheFront(Road& road) {
    engine::Transform& rider = road.launcher->transform();
    // Takes the spawner's last child as the front chunk, which relies on the children being in
    // road order.
    const engine::Transform* front = road.spawner->transform().GetChild(road.spawner->ChildCount() - 1);
    rider.SetPosition({0, 0, front->position().z - 5});
}

void BM_RoadFrame(benchmark::State& state) {
    engine::Log::SetMinimumLevel(engine::LogLevel::Error);
    auto road = BuildRoad();
    {
        // The inner block ends the scope before the movers are counted and the road torn down, so
        // their allocations stay out of the figures.
        benchsupport::AllocationScope allocs(state);
        for (auto _ : state) road->engine->Step(1.0 / 60);
    }
    state.counters["chunks"] = road->spawner->ChildCount();
    CountMovers(state);
    TearDown(std::move(road));
}
// A fixed count spares the library its trial runs, each of which would build the road again. 3000
// frames are 50 simulated seconds.
BENCHMARK(BM_RoadFrame)->Unit(benchmark::kMicrosecond)->Iterations(3000);

}  // namespace

namespace {
// The frame in which the rider nears the front chunk: two chunks built (with their walkers,
// cars and targets) and the removal of the oldest scheduled. Only that frame is timed.
void BM_RoadExtensionFrame(benchmark::State& state) {
    engine::Log::SetMinimumLevel(engine::LogLevel::Error);
    auto road = BuildRoad();
    // With the ride switched off the rider stays where the loop puts him.
    road->launcher->GetComponent<BenchRide>()->SetEnabled(false);
    uint64_t allocations = 0;
    for (auto _ : state) {
        RideToTheFront(*road);
        // Read after the rider has been moved and again right after the step, so the count covers
        // that one step and none of the paused ones.
        const uint64_t before = benchsupport::AllocationCount();
        road->engine->Step(1.0 / 60);
        allocations += benchsupport::AllocationCount() - before;
        state.PauseTiming();
        // Back at the start, the rider is away from the front and does not call for more road
        // while the paused steps run. 70 steps are about 1.2 simulated seconds.
        road->launcher->transform().SetPosition({0, 0, 0});
        road->engine->StepFrames(70, 1.0 / 60);  // the oldest chunk goes
        state.ResumeTiming();
    }
    // The sum over all iterations goes in, and kAvgIterations divides it by their number.
    state.counters["allocs/iter"] = benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
    state.counters["chunks"] = road->spawner->ChildCount();
    TearDown(std::move(road));
}
BENCHMARK(BM_RoadExtensionFrame)->Unit(benchmark::kMicrosecond)->Iterations(20);
}  // namespace

namespace {
// The arc preview on its own: one solve and 31 points into the line's kept buffer.
void BM_ArcPreview(benchmark::State& state) {
    engine::Log::SetMinimumLevel(engine::LogLevel::Error);
    engine::EngineConfig config;
    config.persistentDataFolder = (std::filesystem::temp_directory_path() / "zelk-world-bench-arc").string();
    // No assets folder is needed, since the scene is built in code. The engine is never stepped,
    // so DrawPath is called directly.
    engine::Engine engine(config);
    engine::SceneObject* rider = engine::SceneObject::Create("Rider");
    engine::SceneObject* hand = engine::SceneObject::Create("LaunchPoint", rider);
    engine::SceneObject* marker = engine::SceneObject::Create("LandPoint");
    marker->transform().SetPosition({10, -2, 20});
    auto* launcher = rider->AddComponent<PackageLauncher>();
    launcher->InitialPoint = &hand->transform();
    launcher->PackgLandPoint = &marker->transform();
    launcher->PrabLine = rider->AddComponent<engine::LineRenderer>();
    // One call ahead of the scope lets the line's buffer grow to its size, so the loop measures
    // only the repeated case.
    launcher->DrawPath();
    {
        benchsupport::AllocationScope allocs(state);
        for (auto _ : state) {
            launcher->DrawPath();
            // Index 30 is the last of the 31 points; reading it keeps the compiler from dropping
            // the result.
            benchmark::DoNotOptimize(launcher->PrabLine->GetPosition(30));
        }
    }
}
BENCHMARK(BM_ArcPreview)->Unit(benchmark::kNanosecond);
}  // namespace
