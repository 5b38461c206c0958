/*
 * Runs a scene change in two overlapping parts. Start shows the ads, prepares the widgets and
 * launches a routine that waits, then begins the load and stores it in Async. Update polls Async
 * each frame and moves the fill, whose value is the state that decides when ActivateLevel starts.
 * Only ActivateLevel lifts the activation hold set by StartLevelLoad.
 */
#include "kit/shell/Zelk_LoadingScreen.h"

#include <algorithm>

#include "kit/core/SharedUtils.h"
#include "kit/core/ZelkSettings.h"
#include "kit/shell/FadeSystem.h"
#include "kit/shell/GameManagerLink.h"
#include "kit/shell/PlacementWarning.h"
#include "kit/shell/Zelk_SFXController.h"
#include "monetisation/AdsManager.h"
#include "platform/engine/core/Reflection.h"
#include "platform/engine/core/SceneManager.h"
#include "platform/engine/core/Time.h"
#include "platform/engine/ui/Image.h"

namespace Marlowood::Zelkora {

using Tessel::AdsManager;

void Zelk_LoadingScreen::Start() {
    InitializeAds();
    InitializeController();
    StartRoutine(StartLevelLoad());
}

void Zelk_LoadingScreen::InitializeAds() {
    if (auto placement = ZelkSettings::GetPlacementByName(Shared::PlacementNames::LoadingScreen)) AdsManager::ShowAds(*placement);
    else WarnPlacementNotDefined(Shared::PlacementNames::LoadingScreen);
    AdsManager::ShowCrosspromoNativeAd();
}

void Zelk_LoadingScreen::InitializeController() {
    // Both indicators go off first, so whatever the scene had active, just the one chosen by
    // LoadingType remains.
    if (LoadingBar) LoadingBar->SetActive(false);
    if (LoadingIcon) LoadingIcon->SetActive(false);
    if (LoadingBarFill) LoadingBarFill->SetFillAmount(0);
    switch (LoadingType) {
        case LoadingTypes::Icon:
            if (LoadingIcon) LoadingIcon->SetActive(true);
            break;
        case LoadingTypes::Bar:
            if (LoadingBar) LoadingBar->SetActive(true);
            break;
    }
}

engine::Routine Zelk_LoadingScreen::StartLevelLoad() {
    co_await engine::Wait(DelayTime);
    Async = engine::SceneManager::LoadSceneInBackground(engine::EnumToString(GameManagerLink().NextSceneToLoad()));
    // The hold must be set before the routine suspends, so the scene cannot take over while the
    // bar is still moving.
    Async->activationAllowed = false;
    auto operation = Async;  // the scene switch destroys this component, not the operation
    co_await *operation;
}

void Zelk_LoadingScreen::Update() {
    if (!Async || Async->IsDone() || !LoadingBarFill) return;
    const float dt = engine::Time::deltaTime();
    const float p = Async->Progress();
    // Below 0.8 the fill trails the real progress: at 0.5 with progress 0.9 and a 0.1 s frame it
    // becomes 0.54. From 0.8 on it heads for 1 five times as fast, whatever the progress. The cap
    // of 1 on the step keeps a long frame from overshooting the target.
    float f = LoadingBarFill->fillAmount();
    if (f < 0.8f) {
        LoadingBarFill->SetFillAmount(f + (p - f) * std::min(1.0f, dt));
        return;
    }
    if (f != 1.0f) {
        f = f + (1.0f - f) * std::min(1.0f, dt * 5.0f);
        LoadingBarFill->SetFillAmount(f);
    }
    f = LoadingBarFill->fillAmount();
    // Easing only approaches 1, hence the 0.98 threshold. The flag keeps later frames from
    // starting a second switch.
    if (f >= 0.98f && p >= 0.9f && !LevelLoadComplete) {
        LevelLoadComplete = true;
        StartRoutine(ActivateLevel());
    }
}

engine::Routine Zelk_LoadingScreen::ActivateLevel() {
    if (GameManagerLink().NextSceneToLoad() == Scenes::GamePlay && IsSFXControllerAvailable())
        Zelk_SFXController::Instance->CrossFadeMusicLoop(SoundType::GamePlayMusic);
    AdsManager::HideCrosspromoNativeAd();
    AdsManager::HideBanner();
    if (FadeSystem* fade = FadeSystem::Instance.Get()) fade->LoadScene(std::string());
    // Gives the fade a scaled or unscaled second, as Wait counts it, before the new scene may
    // replace this one.
    co_await engine::Wait(1.0);
    if (Async) Async->activationAllowed = true;
    co_await engine::NextFrame();
}

void Zelk_LoadingScreen::Fields(engine::FieldList<Zelk_LoadingScreen>& f) {
    f.Add("DelayTime", &Zelk_LoadingScreen::DelayTime)
        .Add("LoadingType", &Zelk_LoadingScreen::LoadingType)
        .Add("LoadingBar", &Zelk_LoadingScreen::LoadingBar)
        .Add("LoadingBarFill", &Zelk_LoadingScreen::LoadingBarFill)
        .Add("LoadingIcon", &Zelk_LoadingScreen::LoadingIcon)
        .Add("LevelLoadComplete", &Zelk_LoadingScreen::LevelLoadComplete);
}

}  // namespace Marlowood::Zelkora
