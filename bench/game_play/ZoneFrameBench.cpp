// One frame of a play inside a slow-motion delivery zone: the rider riding toward the zone
// end with the delivery timer running, the controller and its HUD, on the road scene.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "bench/support/CountingAllocator.h"
#include "game/gameplay/GameManager.h"
#include "game/gameplay/Zelk_GamePlay.h"
#include "game/rider/PlayerMovement.h"
#include "game/rider/RiderTypes.h"
#include "kit/core/SaveData.h"
#include "kit/shell/Zelk_InterfaceController.h"
#include "monetisation/Tessel.h"
#include "platform/engine/core/ComponentType.h"
#include "platform/engine/core/Engine.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/core/Reflection.h"
#include "platform/engine/core/SceneManager.h"

using namespace engine;
using Marlowood::Zelkora::SaveData;
using Marlowood::Zelkora::GamePlay::GameManager;
using Marlowood::Zelkora::GamePlay::Zelk_GamePlay;

namespace {

// The road's stretch start carries the zone end through the stretch handler; until the
// level world registers it, a stand-in with that one field does.
class StretchStandIn : public Component {
public:
    Ref<Transform> EndSlowMoTrigger;
    static void Fields(FieldList<StretchStandIn>& f) { f.Add("EndSlowMoTrigger", &StretchStandIn::EndSlowMoTrigger); }
};

struct ZonePlay {
    std::unique_ptr<Engine> engine;
    Zelk_GamePlay* gp = nullptr;
    PlayerMovement* rider = nullptr;
};

// Loads the road, shows game play and rides into the zone, whose end is then moved far
// ahead so that the zone lasts as long as the benchmark runs.
ZonePlay EnterZone() {
    Log::SetMinimumLevel(LogLevel::Error);
    RegisterRiderTypes();
    if (!FindComponentType("LevelEasyMediumHandle")) RegisterComponent<StretchStandIn>("LevelEasyMediumHandle");
    ZonePlay p;
    EngineConfig c;
    c.assetsDir = ZELK_ASSETS_DIR;
    c.persistentDataFolder = (std::filesystem::temp_directory_path() / "zelk-bench-gameplay").string();
    p.engine = std::make_unique<Engine>(c);
    SaveData::Instance = std::make_shared<SaveData>();
    SceneManager::LoadScene("RiderRoad");
    p.engine->Step(1.0 / 60);
    GameManager::Instance().LevelSpawnerRef = SceneObject::Find("LevelSpawner");
    if (auto* tessel = Marlowood::Tessel::Tessel::Instance()) tessel->IsInitialized = true;
    SceneObject* gamePlay = &SceneObject::Find("Canvas")->transform().Find("GamePlay")->sceneObject();
    p.gp = gamePlay->GetComponent<Zelk_GamePlay>();
    p.rider = SceneObject::Find("Rider")->GetComponent<PlayerMovement>();
    Marlowood::Zelkora::Zelk_InterfaceController::Instance->StartGamePlay();
    p.engine->StepUntil([&] { return p.rider->SlowMoStart; }, 10000, 1.0 / 20);
    if (!p.rider->SlowMoStart || !p.rider->StartCalTime) return {};
    SceneObject::Find("LevelSpawner")->transform().Find("ZoneEnd")->SetPosition({0, 1, 1.0e5f});
    p.engine->StepFrames(60, 1.0 / 60);  // the count-in is over and the speed settled
    return p;
}

void BM_ZoneFrame(benchmark::State& state) {
    ZonePlay p = EnterZone();
    if (!p.engine) {
        state.SkipWithError("the rider did not reach the zone with its timer running");
        return;
    }
    {
        benchsupport::AllocationScope allocs(state);
        for (auto _ : state) p.engine->Step(1.0 / 60);
    }
    if (!p.rider->SlowMoStart) state.SkipWithError("the zone ended during the run");
}
BENCHMARK(BM_ZoneFrame)->Unit(benchmark::kMicrosecond);

// The game's own share of that frame: the rider's update and the controller's.
void BM_RiderAndControllerUpdate(benchmark::State& state) {
    ZonePlay p = EnterZone();
    if (!p.engine) {
        state.SkipWithError("the rider did not reach the zone with its timer running");
        return;
    }
    {
        benchsupport::AllocationScope allocs(state);
        for (auto _ : state) {
            p.rider->Update();
            p.gp->Update();
        }
    }
}
BENCHMARK(BM_RiderAndControllerUpdate)->Unit(benchmark::kNanosecond);

}  // namespace
