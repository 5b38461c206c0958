/*
 * Builds the shared manager on first access and serves as the hub between the scene components and
 * the active game-play controller. Instance() fills a function-local slot, creating the service
 * objects on the way. InitializeGame() makes sure a save record exists and then raises
 * OnGameInitialized, on repeat calls too, so listeners that want a single run must remove
 * themselves. InitializeGC() has to find a controller before the result and reward forwarders have
 * any effect.
 */
#include "game/gameplay/GameManager.h"

#include <memory>

#include "game/gameplay/Zelk_GamePlay.h"
#include "kit/core/SaveData.h"
#include "kit/core/ServiceHooks.h"
#include "kit/core/Zelk_SaveSystem.h"
#include "platform/engine/core/Engine.h"

namespace Marlowood::Zelkora::GamePlay {

namespace {
std::unique_ptr<GameManager>& Slot() {
    static std::unique_ptr<GameManager> instance;
    return instance;
}

// Keeps a freshly made service object across scene loads unless its component already
// removed it as a second copy.
void KeepAlive(engine::SceneObject& object) {
    if (!object.isDestroying()) engine::KeepAcrossScenes(object);
}
}  // namespace

GameManager& GameManager::Instance() {
    auto& slot = Slot();
    if (!slot) {
        // The constructor is private, so std::make_unique could not reach it; a plain new inside
        // the class can.
        std::unique_ptr<GameManager> created(new GameManager());
        // The slot is still empty while the hooks run, so a hook that called Instance() would
        // start building another manager.
        created->CreateGameObjects();
        slot = std::move(created);  // stored only once its service objects exist
    }
    return *slot;
}

bool GameManager::HasInstance() { return Slot() != nullptr; }

void GameManager::ResetInstance() { Slot().reset(); }

void GameManager::CreateGameObjects() {
    ServiceHooks& hooks = Hooks();
    engine::SceneObject* fade = engine::SceneObject::Create("FadeSystem");
    if (hooks.addFadeSystem) hooks.addFadeSystem(*fade);
    KeepAlive(*fade);

    // The hook's answer wins when one is installed; the search by name is only the fallback.
    const bool tesselPresent = hooks.tesselExists ? hooks.tesselExists() : engine::SceneObject::Find("Tessel") != nullptr;
    if (tesselPresent) return;
    engine::SceneObject* tessel = engine::SceneObject::Create("Tessel");
    if (hooks.addTessel) hooks.addTessel(*tessel);
    KeepAlive(*tessel);
}

void GameManager::InitializeGame() {
    if (!SaveData::Instance) {
        SaveData::Instance = std::make_shared<SaveData>();
        Zelk_SaveSystem::LoadProgress();
    }
    if (!OnGameInitialized.Empty()) OnGameInitialized.Raise();
}

void GameManager::InitializeGameOnce(std::function<void()> onInitialized) {
    // Add() returns the id only after the lambda is built, so both share a heap cell that is
    // filled in afterwards.
    auto id = std::make_shared<engine::CallbackId>(0);
    *id = OnGameInitialized.Add([this, id, fn = std::move(onInitialized)] {
        // Removal comes before fn, so a raise started inside fn does not run this callback again.
        OnGameInitialized.Remove(*id);
        if (fn) fn();
    });
    InitializeGame();
}

bool GameManager::IsSFXControllerAvailable() const {
    const auto& available = Hooks().sfxControllerAvailable;
    return available && available();
}

void GameManager::InitializeGC() { GC = engine::FindFirst<Zelk_GamePlay>(); }

void GameManager::StartCounterComplete() {
    if (!OnStartCounterCompleted.Empty()) OnStartCounterCompleted.Raise();
}

void GameManager::UpdateScore(int ScoreValue) {
    // Added before the controller is told, because its UpdateScore() reads the total back from
    // here.
    Score += ScoreValue;
    if (Zelk_GamePlay* gc = GC.Get()) gc->UpdateScore();
}

void GameManager::GameWin() {
    if (Zelk_GamePlay* gc = GC.Get()) gc->GameWin();
}

void GameManager::GameLoose() {
    if (Zelk_GamePlay* gc = GC.Get()) gc->GameLoose();
}

void GameManager::UpdateRewards(int RewardAmount) {
    if (Zelk_GamePlay* gc = GC.Get()) gc->OverrideRewardsValue(RewardAmount);
}

}  // namespace Marlowood::Zelkora::GamePlay
