#pragma once
// What the kit's screens need of the run-wide game manager, which lives in the game layer
// above the kit. The game layer links its manager once when it registers its types:
//
//   Marlowood::Zelkora::LinkGameManager<GamePlay::GameManager>();
//
// Every call goes through the manager's Instance, so the first one creates it (and with it
// the persistent "FadeSystem"). Until a manager is linked the kit uses a plain local state
// with the same initialisation rule (load the save once, then raise the callbacks).
#include <memory>

#include "kit/core/ZelkEnums.h"
#include "platform/engine/core/CallbackList.h"

namespace engine {
class SceneObject;
}

namespace Marlowood::Zelkora {

class GameManagerAccess {
public:
    virtual ~GameManagerAccess() = default;
    virtual engine::CallbackList<>& OnGameInitialized() = 0;
    // Loads the save record into SaveData::Instance when unset, then raises OnGameInitialized.
    virtual void InitializeGame() = 0;
    virtual int CurrentPlayer() = 0;
    virtual void SetCurrentPlayer(int index) = 0;
    virtual bool FirstLaunch() = 0;
    virtual void SetFirstLaunch(bool value) = 0;
    virtual void SetLevelSpawnerRef(engine::SceneObject* spawner) = 0;
    virtual Scenes NextSceneToLoad() = 0;
};

// The linked manager, or the local state when none is linked.
GameManagerAccess& GameManagerLink();
// Process-wide; survives the reset between runs (the manager resets itself).
void SetGameManagerLink(std::unique_ptr<GameManagerAccess> link);
// Forgets the local state's values (a fresh start of the app).
void ResetLocalGameState();

// Adds `routine` to OnGameInitialized as a callback that removes itself first when it runs,
// then calls InitializeGame: the one-shot initialisation every screen uses.
void InitializeGameOnce(std::function<void()> routine);

template <class GM> class GameManagerAdapter final : public GameManagerAccess {
public:
    engine::CallbackList<>& OnGameInitialized() override { return GM::Instance().OnGameInitialized; }
    void InitializeGame() override { GM::Instance().InitializeGame(); }
    int CurrentPlayer() override { return GM::Instance().CurrentPlayer; }
    void SetCurrentPlayer(int index) override { GM::Instance().CurrentPlayer = index; }
    bool FirstLaunch() override { return GM::Instance().FirstLaunch; }
    void SetFirstLaunch(bool value) override { GM::Instance().FirstLaunch = value; }
    void SetLevelSpawnerRef(engine::SceneObject* spawner) override { GM::Instance().LevelSpawnerRef = spawner; }
    Scenes NextSceneToLoad() override { return GM::Instance().NextSceneToLoad; }
};

template <class GM> void LinkGameManager() { SetGameManagerLink(std::make_unique<GameManagerAdapter<GM>>()); }

}  // namespace Marlowood::Zelkora
