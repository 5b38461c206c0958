#pragma once
// The run-wide game object every scene component shares: creates the kit's persistent
// service objects at the first access, loads the save record once and tells the waiting
// components (OnGameInitialized), holds the game-state flags the rider, launcher, camera
// and level world read each frame, and forwards score, win, loss and reward calls to the
// game-play controller GC.
//
// One-shot initialisation: a component adds its own routine to OnGameInitialized, then
// calls InitializeGame(); the routine first removes itself when it runs.
// InitializeGameOnce(fn) does both steps.
#include <functional>
#include <memory>

#include "kit/core/ZelkEnums.h"
#include "platform/engine/core/CallbackList.h"
#include "platform/engine/core/Object.h"
#include "platform/engine/core/SceneObject.h"

namespace Marlowood::Zelkora::GamePlay {

// The game-play controller; include its header to test or use GC.
class Zelk_GamePlay;

class GameManager {
public:
    engine::CallbackList<> OnGameInitialized;
    engine::CallbackList<> OnStartCounterCompleted;  // the count-in of a level ended
    int CurrentLevel = 1;                            // not read; the level is SaveData's
    int CurrentPlayer = 0;                           // index of the selected rider
    int Score = 0;
    bool FirstLaunch = true;
    int PlayCount = 0;  // levels ended in this run
    bool dontShowRateUsInSession = false;
    bool StartGame = false;
    bool GamePaused = false;
    bool PackagesEnd = true;  // true while no parcel throwing is open
    engine::Ref<engine::SceneObject> LevelSpawnerRef;
    Scenes NextSceneToLoad = Scenes::SplashScreen;
    engine::Ref<Zelk_GamePlay> GC;

    // The one instance; the first access creates "FadeSystem" and, when the scenes hold no
    // mediation controller, "Tessel".
    static GameManager& Instance();
    // Whether the instance exists yet (does not create it).
    static bool HasInstance();

    // Loads the save record into SaveData::Instance when it is unset, then raises
    // OnGameInitialized.
    void InitializeGame();
    // Adds `onInitialized` as a self-removing callback, then InitializeGame().
    void InitializeGameOnce(std::function<void()> onInitialized);
    void CreateGameObjects();
    bool IsSFXControllerAvailable() const;
    // GC = the first active game-play controller in the loaded scenes, or unset.
    void InitializeGC();
    void StartCounterComplete();
    // The forwarders ignore the call while GC is unset (UpdateScore still adds to Score).
    void UpdateScore(int ScoreValue);
    void GameWin();
    void GameLoose();
    void UpdateRewards(int RewardAmount);

    // Forgets the instance (a fresh start of the app).
    static void ResetInstance();

private:
    GameManager() = default;
};

}  // namespace Marlowood::Zelkora::GamePlay
