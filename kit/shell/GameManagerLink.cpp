/*
 * Gives the kit's screens one access point to the game manager: calls go to the linked manager
 * when there is one, otherwise to a local state. Both are held in function-local statics, so they
 * are built on first use whatever the order of static initialisation.
 */
#include "kit/shell/GameManagerLink.h"

#include <memory>

#include "kit/core/SaveData.h"
#include "kit/core/Zelk_SaveSystem.h"
#include "platform/engine/core/SceneObject.h"

namespace Marlowood::Zelkora {

namespace {

class LocalGameState final : public GameManagerAccess {
public:
    engine::CallbackList<>& OnGameInitialized() override { return onGameInitialized; }
    void InitializeGame() override {
        // The record is created before the load because LoadProgress overlays the file onto an
        // existing instance. When a record is already set the file is not read again, but the
        // callbacks are still raised.
        if (!SaveData::Instance) {
            SaveData::Instance = std::make_shared<SaveData>();
            Zelk_SaveSystem::LoadProgress();
        }
        if (!onGameInitialized.Empty()) onGameInitialized.Raise();
    }
    int CurrentPlayer() override { return currentPlayer; }
    void SetCurrentPlayer(int index) override { currentPlayer = index; }
    bool FirstLaunch() override { return firstLaunch; }
    void SetFirstLaunch(bool value) override { firstLaunch = value; }
    void SetLevelSpawnerRef(engine::SceneObject* spawner) override { levelSpawner = spawner; }
    Scenes NextSceneToLoad() override { return Scenes::SplashScreen; }

    engine::CallbackList<> onGameInitialized;
    int currentPlayer = 0;
    bool firstLaunch = true;
    engine::Ref<engine::SceneObject> levelSpawner;
};

std::unique_ptr<LocalGameState>& Local() {
    static std::unique_ptr<LocalGameState> state = std::make_unique<LocalGameState>();
    return state;
}

std::unique_ptr<GameManagerAccess>& Linked() {
    static std::unique_ptr<GameManagerAccess> link;
    return link;
}

}  // namespace

GameManagerAccess& GameManagerLink() {
    if (auto& linked = Linked()) return *linked;
    return *Local();
}

void SetGameManagerLink(std::unique_ptr<GameManagerAccess> link) { Linked() = std::move(link); }

void ResetLocalGameState() { Local() = std::make_unique<LocalGameState>(); }

void InitializeGameOnce(std::function<void()> routine) {
    // Add returns the id only after the callback is built, so the two share it through this cell.
    // The 0 is replaced before InitializeGame below can raise the callback.
    auto id = std::make_shared<engine::CallbackId>(0);
    *id = GameManagerLink().OnGameInitialized().Add([id, routine = std::move(routine)] {
        GameManagerLink().OnGameInitialized().Remove(*id);
        routine();
    });
    GameManagerLink().InitializeGame();
}

}  // namespace Marlowood::Zelkora
