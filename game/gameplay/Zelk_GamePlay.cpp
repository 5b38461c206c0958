/*
 * Runs one play from enable to leaving the result dialog. OnEnable starts it: once the game
 * manager reports it is initialised, the values, dialogs, rider and count-in are set up in that
 * order. A win or a loss sets GameEnded, which shuts out a second result, and a delayed routine
 * then opens the dialog and settles coins and save. The menu and retry buttons go through
 * LeaveResultThen, which shows a due ad before the action runs. A retry hides and shows this
 * object again, so reloadRequested and removedSpawner carry over from OnDisable to the next
 * OnEnable.
 */
#include "game/gameplay/Zelk_GamePlay.h"

#include <algorithm>
#include <charconv>
#include <initializer_list>
#include <string>

#include "game/gameplay/GameManager.h"
#include "game/gameplay/GamePlayOutside.h"
#include "game/gameplay/HudText.h"
#include "kit/core/Saturating.h"
#include "kit/core/SaveData.h"
#include "kit/core/SharedUtils.h"
#include "kit/core/ZelkSettings.h"
#include "kit/core/Zelk_LevelStars.h"
#include "kit/core/Zelk_SaveSystem.h"
#include "monetisation/AdsManager.h"
#include "monetisation/Tessel.h"
#include "platform/engine/core/Application.h"
#include "platform/engine/core/Engine.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/core/Random.h"
#include "platform/engine/core/Reflection.h"
#include "platform/engine/core/Time.h"
#include "platform/engine/ui/Button.h"
#include "platform/engine/ui/Image.h"
#include "platform/engine/ui/Text.h"

namespace Marlowood::Zelkora::GamePlay {

using Shared::PlacementNames;
using Shared::SaturatingAdd;
using Shared::SaturatingMultiply;
using Shared::SharedUtils;
using Tessel::AdsManager;

namespace {

// A reference that gives null is passed over, so a scene may leave an optional panel unassigned.
void Show(const engine::Ref<engine::SceneObject>& object, bool on) {
    if (engine::SceneObject* o = object.Get()) o->SetActive(on);
}
// Switches the whole object that carries the component, not the component alone.
template <class C> void ShowObjectOf(const engine::Ref<C>& component, bool on) {
    if (C* c = component.Get()) c->sceneObject().SetActive(on);
}
void SetFill(const engine::Ref<engine::Image>& image, float amount) {
    if (engine::Image* i = image.Get()) i->SetFillAmount(amount);
}

// An interval rule of the results: every `every`-th result starting with the first; 0 shows
// only on the first one.
bool CounterDue(int count, int every) { return every == 0 ? count == 0 : count % every == 0; }

// Creates an empty save on first use when none has been set, so callers never meet a null one. The
// instance is looked up on each call rather than kept.
SaveData& Save() {
    if (!SaveData::Instance) SaveData::Instance = std::make_shared<SaveData>();
    return *SaveData::Instance;
}

}  // namespace

void Zelk_GamePlay::Fields(engine::FieldList<Zelk_GamePlay>& f) {
    using T = Zelk_GamePlay;
    // Each string is a key separate from its member: renaming the member alone leaves the
    // registered name unchanged. The methods at the end can be called by name, as this class
    // itself does with the rider's ResetPlayer and RevivePlayer.
    f.Add("DeactivateOnStart", &T::DeactivateOnStart)
        .Add("Players", &T::Players)
        .Add("RandomSpawn", &T::RandomSpawn)
        .Add("SpawnPoints", &T::SpawnPoints)
        .Add("DebugStartPlayer", &T::DebugStartPlayer)
        .Add("StartPlayer", &T::StartPlayer)
        .Add("GameTime", &T::GameTime)
        .Add("EnableStartCounter", &T::EnableStartCounter)
        .Add("EnableScoring", &T::EnableScoring)
        .Add("EnableSublevelSystem", &T::EnableSublevelSystem)
        .Add("TotalSubLevels", &T::TotalSubLevels)
        .Add("EnableRewardSystem", &T::EnableRewardSystem)
        .Add("GameReward", &T::GameReward)
        .Add("EnableReviveSystem", &T::EnableReviveSystem)
        .Add("ReviveCountdown", &T::ReviveCountdown)
        .Add("RateCounter", &T::RateCounter)
        .Add("FirstRateDisplayInterval", &T::FirstRateDisplayInterval)
        .Add("AfterRatingDisplayInterval", &T::AfterRatingDisplayInterval)
        .Add("GameWinDelay", &T::GameWinDelay)
        .Add("GameLooseDelay", &T::GameLooseDelay)
        .Add("LevelWinCounter", &T::LevelWinCounter)
        .Add("LevelLooseCounter", &T::LevelLooseCounter)
        .Add("ScorePanel", &T::ScorePanel)
        .Add("ScoreText", &T::ScoreText)
        .Add("SubLevelPanel", &T::SubLevelPanel)
        .Add("SubCurrentLevel", &T::SubCurrentLevel)
        .Add("SubNextLevel", &T::SubNextLevel)
        .Add("SubLevelProgress", &T::SubLevelProgress)
        .Add("StartCounterObject", &T::StartCounterObject)
        .Add("StartCounterText", &T::StartCounterText)
        .Add("PauseDialogue", &T::PauseDialogue)
        .Add("ExitDialogue", &T::ExitDialogue)
        .Add("RewardPanel", &T::RewardPanel)
        .Add("RewardText", &T::RewardText)
        .Add("GameWinDialogue", &T::GameWinDialogue)
        .Add("GameWinTitleObject", &T::GameWinTitleObject)
        .Add("SubLevelWinTitleObject", &T::SubLevelWinTitleObject)
        .Add("GameWinMenuButton", &T::GameWinMenuButton)
        .Add("GameWinNextButton", &T::GameWinNextButton)
        .Add("GameLooseDialogue", &T::GameLooseDialogue)
        .Add("ReviveButton", &T::ReviveButton)
        .Add("ReviveFill", &T::ReviveFill)
        .Add("ReviveCountIn", &T::ReviveCountIn)
        .Add("LevelSpawnerObj", &T::LevelSpawnerObj)
        .Add("TotalPckgs", &T::TotalPckgs)
        .Add("DeliveredPackages", &T::DeliveredPackages)
        .Add("PackagesPanel", &T::PackagesPanel)
        .Add("LandPointTouchPad", &T::LandPointTouchPad)
        .Add("PlayerControlTouchPad", &T::PlayerControlTouchPad)
        .Add("AccuracyFillBar", &T::AccuracyFillBar)
        .Add("AccFillBar", &T::AccFillBar)
        .Add("FillBarSpeed", &T::FillBarSpeed)
        .Add("PlayerDeliveryTimer", &T::PlayerDeliveryTimer)
        .Add("GoodRatioImg", &T::GoodRatioImg)
        .Add("BadRatioImg", &T::BadRatioImg)
        .Add("ServedCountText", &T::ServedCountText)
        .Add("LevelCompleteTitle", &T::LevelCompleteTitle)
        .Add("NoDeliveriesTitle", &T::NoDeliveriesTitle)
        .Add("TwoStarTitle", &T::TwoStarTitle)
        .Add("ThreeStarTitle", &T::ThreeStarTitle)
        .Add("StarsText", &T::StarsText)
        .Add("WinRibbon", &T::WinRibbon)
        .Add("VerdictColors", &T::VerdictColors)
        .Method("PauseGame", &T::PauseGame)
        .Method("ResumeGame", &T::ResumeGame)
        .Method("LoadMainMenu", &T::LoadMainMenu)
        .Method("ReloadGame", &T::ReloadGame)
        .Method("Revive", &T::Revive)
        .Method("IncreaseTime", &T::IncreaseTime)
        .Method("SwitchInterface", &T::SwitchInterface)
        .Method("LevelFinished", &T::LevelFinished)
        .Method("ResetPackagesUI", &T::ResetPackagesUI)
        .Method("PackagesCountUpdate", &T::PackagesCountUpdate);
}

// ---- enabling and disabling ---------------------------------------------------------------

void Zelk_GamePlay::OnEnable() {
    // Set by ReloadGameNow before the hide and show. It is cleared before use, so a later plain
    // enable from the menu does not rebuild the road a second time.
    if (reloadRequested) {
        reloadRequested = false;
        RestartRoad();
    }
    InitializeAds();
    GameManager& gm = GameManager::Instance();
    // Subscribed before InitializeGame, so that a notice raised inside that call still reaches the
    // controller.
    initializeCallback = gm.OnGameInitialized.Add([this] { InitializeController(); });
    gm.InitializeGame();
    gm.InitializeGC();
    AdsManager::HideBanner();
    if (gm.IsSFXControllerAvailable()) outside::CrossFadeToGamePlayMusic();
    // currentLevel is read from the save by InitializeController, so these two events depend on
    // that callback having run already.
    AdsManager::LevelStartEvent(currentLevel);
    AdsManager::SceneLoadEvent("GamePlay", currentLevel);
    ratedCallback = outside::OnRateUsPressed([this] { UserRatedApp(); });
    // From here on Update keeps the screen awake and OnAppPaused may open the pause dialog.
    gm.StartGame = true;
}

void Zelk_GamePlay::OnDisable() {
    // Never the first access: creating the kit's service objects while objects are being
    // torn down is not safe.
    if (GameManager::HasInstance()) {
        GameManager& gm = GameManager::Instance();
        // Remembers which spawner went away with this play. RestartRoad compares it with the
        // manager's reference to tell whether another road has been built since.
        removedSpawner = gm.LevelSpawnerRef;
        if (engine::SceneObject* spawner = gm.LevelSpawnerRef.Get()) engine::Destroy(spawner);
    }
    LevelValuesReset();
    // Update makes this choice every frame while enabled; with the object disabled, nothing else
    // here would let the phone sleep again.
    engine::Screen::SetKeepAwake(false);
    outside::RemoveRateUsPressed(ratedCallback);
    ratedCallback = 0;
    EndPlayRoutines();
}

// The count-ins and the revive countdown belong to the play: one left running would start
// the rider (or end an offer) after the play has ended.
void Zelk_GamePlay::EndPlayRoutines() {
    EndCountIn();
    StopRoutine(reviveRoutine);
    reviveRoutine = 0;
}

// A count-in cut short (the rider crashed while it ran) leaves no number or "GO" over him
// and never completes.
void Zelk_GamePlay::EndCountIn() {
    StopRoutine(counterRoutine);
    counterRoutine = 0;
    Show(StartCounterObject, false);
}

// Looks the three placements up once per enable. A missing one is no error at this point: the
// warning comes when PauseGame or ShowResultAd wants to use it.
void Zelk_GamePlay::InitializeAds() {
    pausePlacement = ZelkSettings::GetPlacementByName(PlacementNames::PauseScreen);
    levelWinPlacement = ZelkSettings::GetPlacementByName(PlacementNames::LevelComplete);
    levelFailedPlacement = ZelkSettings::GetPlacementByName(PlacementNames::LevelFailed);
}

void Zelk_GamePlay::InitializeController() {
    // The subscription serves a single start. Left in place, a second notice would reset the score
    // and dialogs in the middle of a play.
    GameManager::Instance().OnGameInitialized.Remove(initializeCallback);
    initializeCallback = 0;
    // The order matters: InitializeUI reads currentSublevel, ActivatePlayer reads currentPlayer,
    // and SpawnPlayer moves the object that ActivatePlayer chose.
    InitializeVariables();
    InitializeUI();
    ActivatePlayer();
    SpawnPlayer();
}

// Clears what belongs to one play. The win and loss counters and a rating prompt still due are
// left alone, so the ad intervals and the prompt run on from play to play.
void Zelk_GamePlay::InitializeVariables() {
    GameManager& gm = GameManager::Instance();
    gm.Score = 0;
    startCounter = 3;
    rewardAmount = 0;
    GameEnded = false;
    currentSublevel = Save().SubLevel;
    currentLevel = Save().Level;
    currentPlayer = gm.CurrentPlayer;
    reviveUsed = false;
    lossPending = false;
    lossPaid = false;
    winAdDue = false;  // a dialog left some other way drops its ad
    resultLeft = false;
}

void Zelk_GamePlay::InitializeUI() {
    Show(PauseDialogue, false);
    Show(ExitDialogue, false);
    Show(GameLooseDialogue, false);
    Show(GameWinDialogue, false);
    ShowObjectOf(ReviveButton, false);
    Show(RewardPanel, false);
    Show(GameWinTitleObject, false);
    Show(SubLevelWinTitleObject, false);
    // The level-end judgement of the last play does not carry into this one.
    Show(AccuracyFillBar, false);
    Show(GoodRatioImg, false);
    Show(BadRatioImg, false);
    Show(PackagesPanel, false);
    // The served count has no reference to its panel, so the text's parent is switched.
    // LevelFinished turns the same parent on again.
    if (engine::Text* served = ServedCountText.Get())
        if (engine::SceneObject* panel = served->sceneObject().Parent()) panel->SetActive(false);
    if (EnableSublevelSystem) {
        UpdateSubLevelUI();
        Show(SubLevelPanel, true);
        Show(GameWinMenuButton, true);
        Show(GameWinNextButton, true);
    } else {
        Show(SubLevelPanel, false);
        Show(GameWinNextButton, false);
        Show(GameWinMenuButton, true);
    }
    if (EnableStartCounter) {
        Show(StartCounterObject, true);
        StopRoutine(counterRoutine);  // a count-in left over from an earlier play
        counterRoutine = StartRoutine(StartCounter());
    } else {
        Show(StartCounterObject, false);
    }
    Show(ScorePanel, EnableScoring);
}

void Zelk_GamePlay::ActivatePlayer() {
    if (Players.empty()) {
        engine::Log::Error("No Players have been assigned in the inspector !");
        return;
    }
    // Must come before the chosen rider is switched on, or he would be hidden along with the
    // others.
    if (DeactivateOnStart)
        for (const PlayerAttributes& p : Players) Show(p.PlayerObject, false);
    // The correction stays local: with three riders, an index of -1 or 3 puts rider 0 on the road
    // while currentPlayer keeps the value it was given.
    int index = currentPlayer;
    if (index < 0 || index >= static_cast<int>(Players.size())) {
        engine::Log::Error("Rider " + std::to_string(index) + " is not among the " + std::to_string(Players.size()) +
                           " riders of the game play; rider 0 rides instead");
        index = 0;
    }
    currentPlayerObj = Players[index].PlayerObject;
    // Without a model the play goes on riderless; spawning, revive and reset each test
    // currentPlayerObj before using it.
    if (!currentPlayerObj) {
        engine::Log::Error("Rider " + std::to_string(index) + " has no model assigned in the inspector");
        return;
    }
    currentPlayerObj->SetActive(true);
}

void Zelk_GamePlay::SpawnPlayer() {
    if (!RandomSpawn || !currentPlayerObj) return;
    if (SpawnPoints.empty()) {
        engine::Log::Error("Random spawn is on but no spawn points are assigned; the rider keeps his place");
        return;
    }
    // The index is used without a further check, so this relies on Range leaving out its upper
    // bound: three points give 0, 1 or 2.
    const int i = engine::Random::Range(0, static_cast<int>(SpawnPoints.size()));
    engine::Transform* point = SpawnPoints[i].Get();
    if (!point) {
        engine::Log::Error("Spawn point " + std::to_string(i) + " is missing; the rider keeps his place");
        return;
    }
    currentPlayerObj->transform().SetPositionAndRotation(point->position(), point->rotation());
}

// ---- count-in, pause --------------------------------------------------------------------

engine::Routine Zelk_GamePlay::StartCounter() {
    startCounter = 3;
    hud::ShowText(StartCounterText, "3");
    // The branches test the count as it was before the step. "3" shows at once, "2" after one
    // second, "1" after two, "GO" after three, and after four the object is hidden and the manager
    // told. The waits are in real time, so the time scale does not stretch them.
    while (true) {
        co_await engine::WaitRealtime(1.0);
        const int c = startCounter;
        startCounter = c - 1;
        if (c > 1) {
            hud::ShowNumber(StartCounterText, startCounter);
        } else if (c == 1) {
            hud::ShowText(StartCounterText, "GO");
        } else {
            Show(StartCounterObject, false);
            // Reached only when the count-in runs to its end; EndCountIn stops the routine before
            // this call.
            GameManager::Instance().StartCounterComplete();
            co_return;
        }
    }
}

void Zelk_GamePlay::PauseGame() {
    GameManager& gm = GameManager::Instance();
    // Set before the ad is shown: if the ad sends the app to the background, OnAppPaused finds the
    // game already paused and does not pause it twice.
    gm.GamePaused = true;
    if (pausePlacement) AdsManager::ShowAds(*pausePlacement);
    else SharedUtils::ShowWarning_Zelk("Placement not defined for PauseScreen in ZelkSettings !");
    ButtonPressedSFX();
    Show(PauseDialogue, true);
    if (gm.IsSFXControllerAvailable()) outside::PauseMusic();
    engine::Time::SetTimeScale(ZelkSettings::Instance().PauseTimeScale);
}

void Zelk_GamePlay::OnAppPaused(bool paused) {
    // Coming back resumes nothing by itself: the player taps resume when ready.
    if (!paused) return;
    const GameManager& gm = GameManager::Instance();
    // Pauses only a running play. Before the start, under an open pause dialog or after a result
    // there is nothing to hold.
    if (gm.StartGame && !gm.GamePaused && !GameEnded) PauseGame();
}

void Zelk_GamePlay::ResumeGame() {
    GameManager& gm = GameManager::Instance();
    gm.GamePaused = false;
    engine::Time::SetTimeScale(ZelkSettings::Instance().DefaultTimeScale);
    ButtonPressedSFX();
    Show(PauseDialogue, false);
    if (gm.IsSFXControllerAvailable()) outside::ResumeMusic();
}

void Zelk_GamePlay::ButtonPressedSFX() {
    if (GameManager::Instance().IsSFXControllerAvailable()) outside::PlayButtonSound();
}

// ---- win --------------------------------------------------------------------------------

void Zelk_GamePlay::GameWin() {
    // The first result stands: a crash after a win, or a second win, is ignored until a new play
    // starts or a revive clears GameEnded.
    if (GameEnded) return;
    GameEnded = true;
    if (EnableSublevelSystem) {
        const int n = currentSublevel + 1;
        if (n > TotalSubLevels) return;
        currentSublevel = n;
        // Changed in memory here; GameWinLogic calls SaveProgress once the dialog is up.
        Save().SubLevel = n;
        UpdateSubLevelUI();
    }
    GameManager& gm = GameManager::Instance();
    if (!gm.dontShowRateUsInSession) {
        // Must run before PlayCount is raised: the rule works with the number of plays finished
        // before this win, and its reset to -1 counts on the increment that follows.
        ApplyRatingPromptRule();
        gm.PlayCount += 1;
    }
    AdsManager::LevelCompletedEvent(currentLevel);
    ResetVals();
    StartRoutine(GameWinLogic());
}

// With an interval of 3, counts 2, 5 and 8 match, which are the third, sixth and ninth plays when
// counting from 0. An interval of 0 never matches, and the test also keeps the remainder from
// dividing by zero.
bool Zelk_GamePlay::RateIntervalMatches(int p, int interval) { return interval != 0 && p % interval == interval - 1; }

// Picks one of three intervals: the saved one after the player has rated, RateCounter once the
// first prompt has come due on this object, and otherwise the single first prompt. With
// FirstRateDisplayInterval at 3 that one comes due at a count of 2. Losses raise PlayCount too, so
// they bring the prompt nearer.
void Zelk_GamePlay::ApplyRatingPromptRule() {
    GameManager& gm = GameManager::Instance();
    const int p = gm.PlayCount;
    const int rated = Save().RateCounter;
    // The prompt itself comes once the win dialog has stood a moment (RatePromptOnceSeen).
    if (rated != 0) {
        if (RateIntervalMatches(p, rated)) ratePromptDue = true;
    } else if (firstReviewAsked) {
        if (RateIntervalMatches(p, RateCounter)) ratePromptDue = true;
    } else if (p == FirstRateDisplayInterval - 1) {
        ratePromptDue = true;
        firstReviewAsked = true;
        // GameWin adds 1 straight after this, so the next interval starts counting from 0.
        gm.PlayCount = -1;
    }
}

void Zelk_GamePlay::UserRatedApp() {
    // A nonzero value in the save does two jobs: it marks the player as having rated and gives the
    // interval for later prompts.
    Save().RateCounter = AfterRatingDisplayInterval;
    Zelk_SaveSystem::SaveProgress();
}

engine::Routine Zelk_GamePlay::GameWinLogic() {
    co_await engine::Wait(GameWinDelay);
    Show(GameWinDialogue, true);
    // With three sublevels, wins one and two show the sublevel title and leave the level alone;
    // the third shows the level title and raises the saved level by 1.
    if (IsSublevelCompleted()) {
        ShowWinTitle(SubLevelWinTitleObject);
    } else {
        Save().Level = SaturatingAdd(Save().Level, 1);
        ShowWinTitle(GameWinTitleObject);
    }
    // currentLevel was read at the start of the play and still names the level just won, so a
    // level-based reward is not paid for the next one.
    if (EnableRewardSystem) CalculateRewards(true);
    Zelk_SaveSystem::SaveProgress();
    // Its result ad waits for the player to leave the dialog, so the stars and coins are seen.
    winAdDue = CounterDue(currentWinCounter, LevelWinCounter);
    // Raised after the check, so with an interval of 3 the ad is due at counts 0, 3 and 6.
    currentWinCounter += 1;
    if (ratePromptDue) StartRoutine(RatePromptOnceSeen());
}

// The store's rating dialog would hide the stars and coins at once: it comes when the win
// dialog has stood a moment. A dialog left sooner keeps the prompt due for the next win.
engine::Routine Zelk_GamePlay::RatePromptOnceSeen() {
    co_await engine::WaitRealtime(RatePromptAfterSeconds);
    const engine::SceneObject* dialog = GameWinDialogue.Get();
    // The dialog can still be up beneath a result ad after the player has pressed a button, so
    // resultLeft is tested as well as visibility.
    if (!ratePromptDue || resultLeft || !dialog || !dialog->activeInHierarchy()) co_return;
    // Cleared before the request is handed over, so one due prompt asks once even if the request
    // has to wait for an ad to close.
    ratePromptDue = false;
    Tessel::Tessel::WhenNoAdShowing([] { outside::RequestStoreReview(); });
}

// A play that served no house reached the end of the road but completed nothing.
void Zelk_GamePlay::ShowWinTitle(const engine::Ref<engine::SceneObject>& title) {
    Show(title, true);
    engine::SceneObject* object = title.Get();
    // Only the level title takes its words from the star count; the sublevel title keeps the text
    // it has in the scene.
    engine::Text* text = object && title == GameWinTitleObject ? object->GetComponent<engine::Text>() : nullptr;
    if (!text) return;
    // Indexed by the star count, so the order of the four titles must follow 0 to 3 stars.
    const std::string* titles[] = {&NoDeliveriesTitle, &LevelCompleteTitle, &TwoStarTitle, &ThreeStarTitle};
    text->SetText(*titles[std::clamp(VerdictStars, 0, 3)]);
}

// Three stars need every house and two need more than half, in whole percent: 6 of 10 gives 60 and
// two stars, 5 of 10 gives 50 and one. The division drops the fraction, so 101 of 200 also counts
// as 50 and gets one star. Zero offered is caught before the division.
int Zelk_GamePlay::StarsFor(int served, int offered) {
    if (served <= 0 || offered <= 0) return 0;
    if (served >= offered) return 3;
    return served * 100 / offered > 50 ? 2 : 1;
}

// More than a test: when the last sublevel has been won it sets the saved sublevel back to 0, so
// the next level begins from its start.
bool Zelk_GamePlay::IsSublevelCompleted() {
    if (currentSublevel != TotalSubLevels) return true;
    Save().SubLevel = 0;
    return false;
}

void Zelk_GamePlay::ShowResultAd(const std::optional<AdPlacements>& placement, PlacementNames name) {
    if (placement) AdsManager::ShowAds(*placement);
    else SharedUtils::ShowWarning_Zelk("Placement not defined for " + engine::EnumToString(name) + " in ZelkSettings !");
}

// ---- loss -------------------------------------------------------------------------------

void Zelk_GamePlay::GameLoose() {
    if (GameEnded) return;
    GameEnded = true;
    // Marks a loss not yet settled. FinishLoss clears it when the player leaves,
    // ContinueAfterRevive when the loss is undone, and the delayed dialog does not open once it is
    // gone.
    lossPending = true;
    reviveRewarded = false;
    EndCountIn();
    StartRoutine(GameLooseLogic());
    // The offer is made once per play and only when a rewarded video is ready at the moment of the
    // crash.
    if (EnableReviveSystem && !reviveUsed && AdsManager::IsRewardVideoAvailable()) {
        ShowObjectOf(ReviveButton, true);
        StopRoutine(reviveRoutine);
        // Counts from the crash, not from the opening of the dialog, so the seconds of
        // GameLooseDelay come out of the same countdown.
        reviveRoutine = StartRoutine(StartReviveCountdown(ReviveCountdown));
    } else {
        ShowObjectOf(ReviveButton, false);
    }
    GameManager::Instance().PlayCount += 1;
    ResetVals();
    AdsManager::LevelFailedEvent(currentLevel);
}

engine::Routine Zelk_GamePlay::GameLooseLogic() {
    co_await engine::Wait(GameLooseDelay);
    if (!lossPending) co_return;  // revived or left during the delay
    Show(GameLooseDialogue, true);
    if (EnableRewardSystem) {
        // A revived play that crashes again shows what its loss paid; it pays once.
        if (!lossPaid) {
            CalculateRewards(false);
            lossPaid = true;
        } else {
            // rewardAmount still holds what the first loss paid, since only the start of a play
            // sets it to 0. No coins are added here.
            hud::ShowNumber(RewardText, rewardAmount);
            Show(RewardPanel, true);
        }
    }
    // Its result ad waits for the player to leave the dialog (LeaveResultThen), so it never
    // covers the crash, the coins or a revive offer that can still be taken.
}

void Zelk_GamePlay::FinishLoss() {
    if (!lossPending) return;
    // Cleared first, so a loss is settled once. The loss counter moves only here, which keeps a
    // revived crash out of the ad interval.
    lossPending = false;
    if (CounterDue(currentLooseCounter, LevelLooseCounter)) ShowResultAd(levelFailedPlacement, PlacementNames::LevelFailed);
    currentLooseCounter += 1;
}

bool Zelk_GamePlay::ReviveOfferShown() const {
    const engine::Button* button = ReviveButton.Get();
    // Looks at the button's own switch, so the offer counts as shown even while the dialog around
    // it is still hidden by the loss delay.
    return reviveVideoShowing || (button && button->sceneObject().activeSelf());
}

// The start value is separate from the full length, so a countdown taken up again keeps its scale:
// with ReviveCountdown at 5, going on from 3 shows a fill of 0.6, not a full ring.
engine::Routine Zelk_GamePlay::StartReviveCountdown(int from) {
    const int n = ReviveCountdown;
    // With no countdown configured the fill shows empty rather than 0 / 0.
    auto share = [n](int counter) { return n > 0 ? static_cast<float>(counter) / static_cast<float>(n) : 0.0f; };
    reviveCounter = from;
    SetFill(ReviveFill, share(reviveCounter));
    while (true) {
        co_await engine::Wait(1.0);
        reviveCounter -= 1;
        SetFill(ReviveFill, share(reviveCounter));
        // Ends one step below zero, so the empty ring stays up for a second: a countdown of 5
        // shows 0 after five seconds and takes the button away after six.
        if (reviveCounter <= -1) {
            ShowObjectOf(ReviveButton, false);
            co_return;
        }
    }
}

void Zelk_GamePlay::EndReviveOffer() {
    StopRoutine(reviveRoutine);
    reviveRoutine = 0;
    // The button's active state is the offer itself: Revive refuses once it is off.
    ShowObjectOf(ReviveButton, false);
}

void Zelk_GamePlay::Revive() {
    const engine::Button* button = ReviveButton.Get();
    if (reviveUsed || reviveVideoShowing || !GameEnded || !button || !button->sceneObject().activeSelf()) return;
    // Asked again because the video that was ready at the crash may be gone by now. Leaving here,
    // before the countdown is stopped, lets the offer run on.
    if (!AdsManager::IsRewardVideoAvailable()) {
        engine::Log::Info("Revive: no rewarded video is ready; the loss stands");
        return;
    }
    // The countdown holds while the video plays.
    StopRoutine(reviveRoutine);
    reviveRoutine = 0;
    // The callbacks hold a reference that is checked when they run, so a video ending after this
    // object is gone changes nothing.
    engine::Ref<Zelk_GamePlay> self = this;
    reviveRewarded = false;
    rewardCallback = Tessel::Tessel::OnRewardedVideoCompleted().Add([self] {
        if (Zelk_GamePlay* gp = self.Get()) gp->reviveRewarded = true;
    });
    videoClosedCallback = Tessel::Tessel::OnRewardedVideoClosed().Add([self] {
        if (Zelk_GamePlay* gp = self.Get()) gp->OnReviveVideoClosed();
    });
    // Set before the video is started: a close notice arriving inside that call clears the flag,
    // and setting it afterwards would leave it on for good.
    reviveVideoShowing = true;
    AdsManager::ShowRewardedVideo();
    if (!Tessel::Tessel::IsAdShowing()) {
        engine::Log::Warning("Revive: the rewarded video did not start; the loss stands");
        // A video that never started sends no close notice, so the same clean-up is run by hand;
        // it removes the callbacks and lets the countdown go on.
        OnReviveVideoClosed();
    }
}

void Zelk_GamePlay::OnReviveVideoClosed() {
    // Both callbacks go first, so a rewarded video shown later for another purpose cannot revive
    // this rider.
    Tessel::Tessel::OnRewardedVideoCompleted().Remove(rewardCallback);
    Tessel::Tessel::OnRewardedVideoClosed().Remove(videoClosedCallback);
    rewardCallback = videoClosedCallback = 0;
    reviveVideoShowing = false;
    // The reward notice only sets a flag; the play goes on when the video closes, so the rider
    // does not start beneath it.
    if (reviveRewarded && lossPending) {
        ContinueAfterRevive();
        return;
    }
    // Closed early: the offer goes on counting from where it stood.
    if (ReviveButton && ReviveButton->sceneObject().activeSelf())
        reviveRoutine = StartRoutine(StartReviveCountdown(reviveCounter));
}

// The same play goes on: the rider stands up just behind the crash, the hazard gone, and
// after a short count-in rides on with every delivery and counter as it was.
void Zelk_GamePlay::ContinueAfterRevive() {
    reviveUsed = true;
    lossPending = false;  // no result ad for a loss undone
    // The play has not ended after all: it counts once, when it does.
    GameManager::Instance().PlayCount -= 1;
    EndReviveOffer();
    Show(GameLooseDialogue, false);
    // Only the panel goes: the coins paid for the loss stay in the save, and lossPaid keeps a
    // second crash from paying again.
    Show(RewardPanel, false);
    // Lets the revived play end again; while it is set, GameWin and GameLoose both return at once.
    GameEnded = false;
    if (engine::SceneObject* rider = currentPlayerObj.Get()) {
        if (!rider->CallMethod("RevivePlayer")) engine::Log::Warning("Revive: the rider cannot be revived");
    }
    StopRoutine(counterRoutine);
    counterRoutine = StartRoutine(ReviveCountInRoutine());
}

engine::Routine Zelk_GamePlay::ReviveCountInRoutine() {
    Show(StartCounterObject, true);
    // With ReviveCountIn at 3 the numbers stand for three seconds, then "GO" for half a second. A
    // value of 0 or less goes straight to "GO".
    for (int c = ReviveCountIn; c > 0; --c) {
        hud::ShowNumber(StartCounterText, c);
        co_await engine::WaitRealtime(1.0);
    }
    hud::ShowText(StartCounterText, "GO");
    // The loss turned StartGame off through ResetVals. It comes back with "GO", so the rider moves
    // off before the word disappears.
    GameManager::Instance().StartGame = true;
    co_await engine::WaitRealtime(0.5);
    Show(StartCounterObject, false);
}

// Settles the result being left. True means the action has been handed on and will run once no ad
// is showing; false leaves it to the caller to run it.
bool Zelk_GamePlay::LeaveResultThen(void (Zelk_GamePlay::*action)()) {
    if (reviveVideoShowing) return false;  // the dialog's buttons wait under the video
    if (lossPending) {
        EndReviveOffer();  // leaving declines it
        FinishLoss();
    } else if (winAdDue) {
        winAdDue = false;
        ShowResultAd(levelWinPlacement, PlacementNames::LevelComplete);
    } else {
        return false;
    }
    engine::Ref<Zelk_GamePlay> self = this;
    // Waits for the ad to close, so the screens do not switch beneath it. The reference is checked
    // when the action finally runs.
    Tessel::Tessel::WhenNoAdShowing([self, action] {
        if (Zelk_GamePlay* gp = self.Get()) (gp->*action)();
    });
    return true;
}

// A loss pays the flat base amount; a win multiplies it by the level or the score. Level 7 with a
// base of 50 pays 350. The score can still be read here because it is cleared at the start of a
// play, not at its end.
void Zelk_GamePlay::CalculateRewards(bool win) {
    const RewardData& r = GameReward;
    if (win) {
        if (r.MultiplierCondition == RewardMultipliers::Level) rewardAmount = SaturatingMultiply(currentLevel, r.BaseAmount);
        else if (r.MultiplierCondition == RewardMultipliers::Score)
            rewardAmount = SaturatingMultiply(GameManager::Instance().Score, r.BaseAmount);
    } else {
        rewardAmount = r.BaseAmount;
    }
    Save().Coins = SaturatingAdd(Save().Coins, rewardAmount);
    // Saved before the amount is shown, so closing the app on the dialog does not lose the coins.
    Zelk_SaveSystem::SaveProgress();
    hud::ShowNumber(RewardText, rewardAmount);
    Show(RewardPanel, true);
}

// ---- leaving the play -------------------------------------------------------------------

void Zelk_GamePlay::LoadMainMenu() {
    // Leaving from the pause dialog keeps this false; leaving a finished play sets it and holds
    // back a rating prompt still waiting.
    resultLeft = GameEnded;
    if (!LeaveResultThen(&Zelk_GamePlay::LoadMainMenuNow)) LoadMainMenuNow();
}

void Zelk_GamePlay::LoadMainMenuNow() { ResetGame(); }

void Zelk_GamePlay::ResetGame() {
    reloadRequested = false;  // the menu instead of a next play
    EndPlayRoutines();
    ResetPackagesUI();
    ResetVals();
    // The rider's reset ends by switching to the main menu; without a rider we switch here.
    engine::SceneObject* rider = currentPlayerObj.Get();
    if (!rider || !rider->CallMethod("ResetPlayer")) {
        engine::Log::Warning("No rider to reset; returning to the main menu");
        SwitchInterface();
    }
}

void Zelk_GamePlay::SwitchInterface() {
    if (resettingForReload) return;  // the rider was reset for a next play, not for the menu
    outside::ShowMainMenuInsteadOf(sceneObject());
}

void Zelk_GamePlay::ReloadGame() {
    resultLeft = GameEnded;
    if (!LeaveResultThen(&Zelk_GamePlay::ReloadGameNow)) ReloadGameNow();
}

void Zelk_GamePlay::ReloadGameNow() {
    // Must be set before the call: the object is disabled and enabled again inside it, and
    // OnEnable reads the flag.
    reloadRequested = true;
    outside::ReshowGamePlay(sceneObject());
}

// A next or retry: hiding game play destroyed the road, so the rider goes back to his start
// and a fresh spawner builds the road of the saved level, as the main menu would.
void Zelk_GamePlay::RestartRoad() {
    ResetPackagesUI();
    if (engine::SceneObject* rider = currentPlayerObj.Get()) {
        // Held just for this call, so the menu switch at the end of the rider's reset is ignored.
        // Left on, it would block later returns to the menu as well.
        resettingForReload = true;
        rider->CallMethod("ResetPlayer");
        resettingForReload = false;
    }
    // Hiding game play sent the old spawner away; a road built since (by the main menu) stays.
    GameManager& gm = GameManager::Instance();
    if (!(gm.LevelSpawnerRef == removedSpawner)) return;
    if (!LevelSpawnerObj) {
        engine::Log::Error("No level spawner template on the game play; the next play has no road");
        return;
    }
    // Stored in the manager, where the next OnDisable finds it and destroys it.
    gm.LevelSpawnerRef = engine::Spawn(LevelSpawnerObj, engine::Vector3::Zero(), engine::Quaternion::Identity());
}

void Zelk_GamePlay::ResetVals() {
    GameManager& gm = GameManager::Instance();
    // Only the manager's flags are cleared. GameEnded is not touched, because a win and a loss
    // call this after setting it.
    gm.StartGame = false;
    gm.GamePaused = false;
}

void Zelk_GamePlay::IncreaseTime() { GameTime += 30; }

// ---- HUD and meters ---------------------------------------------------------------------

void Zelk_GamePlay::Update() {
    // The screen stays on while the rider rides; paused or over, the phone may sleep.
    const GameManager& gm = GameManager::Instance();
    engine::Screen::SetKeepAwake(gm.StartGame && !gm.GamePaused && !GameEnded);
    HidePadHintsUnderResults();
    // LevelFinished starts the fill and LevelValuesReset stops it.
    if (!StartFill) return;
    engine::Image* bar = AccFillBar.Get();
    if (!bar) return;
    // Each frame covers a share of the distance left, so the bar slows as it nears its target.
    // With a speed of 2 and a frame of 0.02 s the share is 0.04: from 0 towards 0.8 the first step
    // is 0.032. The clamp keeps a long frame from overshooting.
    const float t = engine::Scalar::Clamp01(engine::Time::deltaTime() * FillBarSpeed);
    bar->SetFillAmount(engine::Scalar::Lerp(bar->fillAmount(), TempAccCal, t));
}

// A pad's hint is a child named "Hint"; the pad itself may still show dimmed behind a
// result dialog, where its words would read through.
void Zelk_GamePlay::HidePadHintsUnderResults() {
    const auto shown = [](const engine::Ref<engine::SceneObject>& o) { return o && o->activeInHierarchy(); };
    const bool result = shown(GameWinDialogue) || shown(GameLooseDialogue);
    for (const engine::Ref<engine::SceneObject>* pad : {&LandPointTouchPad, &PlayerControlTouchPad}) {
        if (!*pad) continue;
        for (int i = 0, n = (*pad)->ChildCount(); i < n; ++i) {
            engine::SceneObject* hint = (*pad)->ChildAt(i);
            // Acts only when the hint is in the wrong state, so the switch is not thrown every
            // frame. It works both ways: without a result dialog the hint is turned on again, so
            // other code cannot keep it hidden during play.
            if (hint->name == "Hint" && hint->activeSelf() == result) hint->SetActive(!result);
        }
    }
}

void Zelk_GamePlay::UpdateScore() { hud::ShowNumber(ScoreText, GameManager::Instance().Score); }

void Zelk_GamePlay::UpdateSubLevelUI() {
    const int level = Save().Level;
    hud::ShowNumber(SubCurrentLevel, level);
    hud::ShowNumber(SubNextLevel, SaturatingAdd(level, 1));
    // Both counts become floats first: one of four sublevels gives 0.25, where whole numbers would
    // give 0 until the last.
    SetFill(SubLevelProgress, static_cast<float>(currentSublevel) / static_cast<float>(TotalSubLevels));
}

// Changes the text alone; rewardAmount and the saved coins stay as they are.
void Zelk_GamePlay::OverrideRewardsValue(int rewardVal) { hud::ShowNumber(RewardText, rewardVal); }

void Zelk_GamePlay::SetPackagesCount(int count) {
    TotalPackages = count;
    hud::ShowNumber(TotalPckgs, count);
    RemainingPackages = count;
    Show(PackagesPanel, true);
}

void Zelk_GamePlay::PackagesCountUpdate() {
    RemainingPackages -= 1;
    // Calls beyond the count are ignored: with three packages the counter shows 1, 2 and 3, and a
    // fourth call stops here.
    if (RemainingPackages < 0) return;
    const int delivered = TotalPackages - RemainingPackages;
    hud::ShowNumber(DeliveredPackages, delivered);
    // The stretch closes by what the counter shows.
    int shown = delivered;
    // Reads the number back from the text, so one written there by other code counts too. A text
    // starting with "3" gives 3; an unset text, or one that does not begin with a number, leaves
    // the count worked out above.
    if (engine::Text* t = DeliveredPackages.Get()) {
        const std::string& s = t->text;
        int parsed = 0;
        auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), parsed);
        if (ec == std::errc{}) shown = parsed;
    }
    if (shown >= TotalPackages) GameManager::Instance().PackagesEnd = true;
}

void Zelk_GamePlay::ResetPackagesUI() {
    hud::ShowText(TotalPckgs, "0");
    hud::ShowText(DeliveredPackages, "0");
    // Clears the deliveries of the current stretch only; the level totals that the stars are
    // worked out from wait for LevelValuesReset.
    CruntAccDlvry = 0;
    Show(PackagesPanel, false);
}

// The two flags choose which count a call reports. The Crunt values belong to the current stretch
// and the Total values add up over the level for LevelFinished, so a stretch's house count must be
// reported before its deliveries.
void Zelk_GamePlay::SetTotalActlPcksDlvrs(int trigcount, int pckgcnt, bool trigcnt, bool packgcnt) {
    if (trigcnt) {
        CruntTrgrCount = trigcount;
        TotalTriggersCount += trigcount;
    }
    if (packgcnt) {
        CruntAccDlvry += pckgcnt;
        TotalAccDeliveries += pckgcnt;
        // A whole-number division: with four houses, three deliveries give 0 and the fourth gives
        // 1, which closes the stretch. Setting the house count to 0 then keeps further deliveries
        // from closing it again.
        if (CruntTrgrCount > 0 && CruntAccDlvry / CruntTrgrCount == 1) {
            GameManager::Instance().PackagesEnd = true;
            CruntTrgrCount = 0;
            CruntAccDlvry = 0;
        }
    }
}

void Zelk_GamePlay::UpdateDlvryTimerBar(bool TurnBarOnnOff, float timeval) {
    engine::Image* fill = PlayerDeliveryTimer.Get();
    if (!fill) return;
    engine::SceneObject* bar = fill->sceneObject().Parent();
    if (!TurnBarOnnOff) {
        // The state is tested first, so repeated calls with the same flag do not switch the object
        // again.
        if (bar && bar->activeSelf()) bar->SetActive(false);
        return;
    }
    if (bar && !bar->activeSelf()) bar->SetActive(true);
    // The bar runs down as the time value goes up: 0 is full, 0.25 leaves 0.75, and 1 is empty.
    fill->SetFillAmount(1.0f - timeval);
}

void Zelk_GamePlay::LevelFinished() {
    Show(AccuracyFillBar, true);
    Show(PackagesPanel, false);  // the houses served take its place
    // Whole percent with the fraction dropped: 2 of 3 houses gives 66 and a target fill of 0.66. A
    // level without houses counts as 0 rather than dividing by zero.
    const int p = TotalTriggersCount == 0 ? 0 : TotalAccDeliveries * 100 / TotalTriggersCount;
    TempAccCal = static_cast<float>(p) / 100.0f;
    StartFill = true;
    if (engine::Text* served = ServedCountText.Get()) {
        served->SetText(std::to_string(TotalAccDeliveries) + " of " + std::to_string(TotalTriggersCount) +
                        (TotalTriggersCount == 1 ? " house served" : " houses served"));
        if (engine::SceneObject* panel = served->sceneObject().Parent()) panel->SetActive(true);
    }
    // Set before the win is reported, because the win dialog later chooses its title by this
    // value.
    VerdictStars = StarsFor(TotalAccDeliveries, TotalTriggersCount);
    if (engine::Text* stars = StarsText.Get()) stars->SetText(Zelk_LevelStars::Shown(VerdictStars));
    // With fewer colours than verdicts the last one is used again: two colours and three stars
    // give index 1.
    if (engine::Image* ribbon = WinRibbon.Get(); ribbon && !VerdictColors.empty())
        ribbon->color = VerdictColors[std::min<size_t>(static_cast<size_t>(VerdictStars), VerdictColors.size() - 1)];
    Zelk_LevelStars::Record(Save().Level, VerdictStars);  // the level played, before the win moves on
    GameManager::Instance().GameWin();
    // Agrees with the stars: exactly half is not good and earns one star, and from 51 percent up
    // both the good mark and the second star appear.
    const bool good = TempAccCal > 0.5f;
    Show(BadRatioImg, !good);
    Show(GoodRatioImg, good);
}

// Runs when play is hidden, so the next level adds up from nothing and its accuracy bar grows from
// empty instead of from the last result.
void Zelk_GamePlay::LevelValuesReset() {
    TotalPackages = 0;
    RemainingPackages = 0;
    TotalTriggersCount = 0;
    TotalAccDeliveries = 0;
    StartFill = false;
    SetFill(AccFillBar, 0);
}

}  // namespace Marlowood::Zelkora::GamePlay
