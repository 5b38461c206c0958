#pragma once
// The game-play screen's controller: one play of the current level (or sub-level) from the
// count-in to the win or loss dialog, pause and resume, coin rewards, progress, result
// interstitials, the rating prompt, the revive offer, and the HUD with its delivery meters.
//
// The rider, the parcel launcher, the delivery targets and the stretch handlers reach it
// through GameManager's GC and call the HUD and meter operations below.
#include <optional>
#include <string>
#include <vector>

#include "kit/core/AdPlacements.h"
#include "kit/core/GamePlayRecords.h"
#include "platform/engine/core/CallbackList.h"
#include "platform/engine/core/Component.h"
#include "platform/engine/core/Object.h"
#include "platform/engine/core/Template.h"

namespace engine {
template <class T> class FieldList;
class Text;
class Image;
class Button;
}  // namespace engine

namespace Marlowood::Zelkora::GamePlay {

class Zelk_GamePlay : public engine::Component {
public:
    // ---- configuration and play state, in declared order ----
    bool DeactivateOnStart = false;
    std::vector<PlayerAttributes> Players;
    bool RandomSpawn = false;
    std::vector<engine::Ref<engine::Transform>> SpawnPoints;
    bool DebugStartPlayer = false;  // not read
    int StartPlayer = 0;            // not read
    int GameTime = 0;
    bool EnableStartCounter = false;
    bool EnableScoring = false;
    bool EnableSublevelSystem = false;
    int TotalSubLevels = 3;
    bool EnableRewardSystem = false;
    RewardData GameReward;
    bool firstReviewAsked = false;
    bool EnableReviveSystem = false;
    int ReviveCountdown = 0;
    int RateCounter = 0;
    int FirstRateDisplayInterval = 2;
    int AfterRatingDisplayInterval = 10;
    float GameWinDelay = 0;
    float GameLooseDelay = 0;
    int LevelWinCounter = 3;
    int LevelLooseCounter = 3;
    engine::Ref<engine::SceneObject> ScorePanel;
    engine::Ref<engine::Text> ScoreText;
    engine::Ref<engine::SceneObject> SubLevelPanel;
    engine::Ref<engine::Text> SubCurrentLevel;
    engine::Ref<engine::Text> SubNextLevel;
    engine::Ref<engine::Image> SubLevelProgress;
    engine::Ref<engine::SceneObject> StartCounterObject;
    engine::Ref<engine::Text> StartCounterText;
    engine::Ref<engine::SceneObject> PauseDialogue;
    engine::Ref<engine::SceneObject> ExitDialogue;
    engine::Ref<engine::SceneObject> RewardPanel;
    engine::Ref<engine::Text> RewardText;
    engine::Ref<engine::SceneObject> GameWinDialogue;
    engine::Ref<engine::SceneObject> GameWinTitleObject;
    engine::Ref<engine::SceneObject> SubLevelWinTitleObject;
    engine::Ref<engine::SceneObject> GameWinMenuButton;
    engine::Ref<engine::SceneObject> GameWinNextButton;
    engine::Ref<engine::SceneObject> GameLooseDialogue;
    engine::Ref<engine::Button> ReviveButton;
    engine::Ref<engine::Image> ReviveFill;
    // The revive's count-in, in real seconds, before the rider rides on.
    int ReviveCountIn = 2;
    // The level spawner template a next or retry builds the fresh road from (the main menu
    // builds it otherwise).
    engine::Template LevelSpawnerObj;

    engine::Ref<engine::SceneObject> currentPlayerObj;
    int currentPlayer = 0;
    int currentLevel = 0;
    int startCounter = 3;
    int currentSublevel = 0;
    int reviveCounter = 0;
    int rewardAmount = 0;
    int currentWinCounter = 0;  // kept while the component lives
    int currentLooseCounter = 0;
    bool GameEnded = false;
    std::optional<AdPlacements> pausePlacement;
    std::optional<AdPlacements> levelWinPlacement;
    std::optional<AdPlacements> levelFailedPlacement;

    // ---- HUD and delivery meters ----
    int TotalPackages = 0;
    int RemainingPackages = 0;
    engine::Ref<engine::Text> TotalPckgs;
    engine::Ref<engine::Text> DeliveredPackages;
    // The parcel counter's panel: shown while a stretch's counts stand, from its start until
    // the counter is reset after its zone (never a "0/0" between stretches or at the level end).
    engine::Ref<engine::SceneObject> PackagesPanel;
    // The two touch pads' objects (the pad type belongs to the rider's layer, above this one);
    // the rider takes the pad itself from each.
    engine::Ref<engine::SceneObject> LandPointTouchPad;
    engine::Ref<engine::SceneObject> PlayerControlTouchPad;
    int CruntTrgrCount = 0;
    int CruntAccDlvry = 0;
    int TotalTriggersCount = 0;
    int TotalAccDeliveries = 0;
    engine::Ref<engine::SceneObject> AccuracyFillBar;
    engine::Ref<engine::Image> AccFillBar;
    float TempAccCal = 0;
    float FillBarSpeed = 2.0f;
    bool StartFill = false;
    engine::Ref<engine::Image> PlayerDeliveryTimer;
    engine::Ref<engine::SceneObject> GoodRatioImg;
    engine::Ref<engine::SceneObject> BadRatioImg;
    // The houses served in the whole play, shown in the parcel counter's place at the level end;
    // its parent object is the panel that is shown and hidden.
    engine::Ref<engine::Text> ServedCountText;
    // The win dialog's verdict: 0 stars when no house was served, 1 for some, 2 for more
    // than half (the good accuracy verdict), 3 for every house. Its title and the colour of
    // its ribbon go with the stars; the best stars of each level are kept (Zelk_LevelStars).
    std::string LevelCompleteTitle = "Level Complete!";  // one star
    std::string NoDeliveriesTitle = "No Parcels Delivered";
    std::string TwoStarTitle = "Great Delivering!";
    std::string ThreeStarTitle = "Perfect Delivery!";
    engine::Ref<engine::Text> StarsText;
    engine::Ref<engine::Image> WinRibbon;
    std::vector<engine::Color> VerdictColors{
        {0.42f, 0.46f, 0.52f, 1}, {0.85f, 0.62f, 0.16f, 1}, {0.23f, 0.67f, 0.36f, 1}, {0.23f, 0.67f, 0.36f, 1}};
    int VerdictStars = 0;  // of the play that reached the level end
    // Real seconds the win dialog stands before the rating prompt may come over it.
    float RatePromptAfterSeconds = 2.5f;
    static int StarsFor(int served, int offered);

    static void Fields(engine::FieldList<Zelk_GamePlay>& f);

    void OnEnable() override;
    void OnDisable() override;
    void Update() override;
    // Sent away mid-ride (the home screen, a call, a hidden tab): the play waits paused.
    void OnAppPaused(bool paused) override;

    // ---- the play ----
    void InitializeController();  // one-shot on GameManager.OnGameInitialized
    void InitializeAds();
    void InitializeVariables();
    void InitializeUI();
    void ActivatePlayer();
    void SpawnPlayer();

    void GameWin();
    void GameLoose();
    // The revive button: a rewarded video; its reward continues this play from just behind
    // the crash (once per play). No video ready, or one closed early, changes nothing.
    void Revive();
    bool ReviveOfferShown() const;
    bool reviveUsed = false;  // this play was revived already
    void CalculateRewards(bool win);
    // True when a sub-level, not the whole level, was completed; false resets the sub-level.
    bool IsSublevelCompleted();
    void UserRatedApp();

    void PauseGame();
    void ResumeGame();
    void LoadMainMenu();
    // Next or retry from a result dialog: a fresh play of the saved level on a fresh road.
    void ReloadGame();
    void IncreaseTime();
    void ResetGame();
    void SwitchInterface();  // called at the end of the rider's reset
    void ResetVals();
    void ButtonPressedSFX();
    bool IsRewardsEnabled() const { return EnableRewardSystem; }

    // ---- HUD and meters ----
    void UpdateScore();
    void UpdateSubLevelUI();
    void OverrideRewardsValue(int rewardVal);
    void SetPackagesCount(int count);
    void PackagesCountUpdate();
    void ResetPackagesUI();
    void SetTotalActlPcksDlvrs(int trigcount, int pckgcnt, bool trigcnt = false, bool packgcnt = false);
    void UpdateDlvryTimerBar(bool TurnBarOnnOff, float timeval);
    void LevelFinished();
    void LevelValuesReset();

    // Whether the rating-prompt rule asks for the store's dialog after a play ending with
    // PlayCount p, with the interval `interval` (0 never matches).
    static bool RateIntervalMatches(int p, int interval);

private:
    engine::Routine StartCounter();
    engine::Routine StartReviveCountdown(int from);
    engine::Routine ReviveCountInRoutine();
    void EndReviveOffer();
    void EndPlayRoutines();
    void EndCountIn();
    void OnReviveVideoClosed();
    void ContinueAfterRevive();
    // The loss's result ad (when due), once, as its dialog is left.
    void FinishLoss();
    // Next, Retry or Menu on a result dialog: the result's ad (when due) shows only now, never
    // over the result or a revive offer that can still be taken (leaving declines it), and
    // the button's action follows once the ad has closed. False when no result is pending.
    bool LeaveResultThen(void (Zelk_GamePlay::*action)());
    void ReloadGameNow();
    void LoadMainMenuNow();
    engine::Routine GameWinLogic();
    engine::Routine RatePromptOnceSeen();
    engine::Routine GameLooseLogic();
    void ApplyRatingPromptRule();
    void ShowWinTitle(const engine::Ref<engine::SceneObject>& title);
    void HidePadHintsUnderResults();
    void ShowResultAd(const std::optional<AdPlacements>& placement, Shared::PlacementNames name);
    void RestartRoad();

    engine::CallbackId initializeCallback = 0;
    engine::RoutineId counterRoutine = 0;
    engine::RoutineId reviveRoutine = 0;
    engine::CallbackId ratedCallback = 0;
    engine::CallbackId rewardCallback = 0;
    engine::CallbackId videoClosedCallback = 0;
    bool reviveVideoShowing = false;  // the revive's video is up
    bool reviveRewarded = false;
    bool lossPending = false;                         // a loss whose result ad is still to be decided
    bool lossPaid = false;                            // this play's loss has paid its coins
    bool winAdDue = false;                            // the win's result ad, shown as its dialog is left
    bool ratePromptDue = false;                       // the rating prompt, asked for over a win dialog
    bool resultLeft = false;                          // Next, Retry or Menu was pressed on this play's result
    bool reloadRequested = false;                     // ReloadGame asked for a restart on the next enable
    engine::Ref<engine::SceneObject> removedSpawner;  // the spawner the last disable destroyed
    bool resettingForReload = false;
};

}  // namespace Marlowood::Zelkora::GamePlay
