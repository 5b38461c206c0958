/*
 * Runs one timed path: initialisation starts a waiting routine, and when the wait ends the next
 * scene is loaded, through the fade if one is available.
 */
#include "kit/shell/Zelk_SplashScreen.h"

#include "kit/core/ZelkEnums.h"
#include "kit/shell/FadeSystem.h"
#include "kit/shell/GameManagerLink.h"
#include "kit/shell/Zelk_SFXController.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/core/Reflection.h"
#include "platform/engine/core/SceneManager.h"

namespace Marlowood::Zelkora {

void Zelk_SplashScreen::Start() {
    InitializeGameOnce([self = engine::Ref<Zelk_SplashScreen>(this)] {
        if (self) self->InitializeController();
    });
    // Without a sound controller the splash is silent and the rest goes on.
    if (IsSFXControllerAvailable()) Zelk_SFXController::Instance->PlaySingleSFX(SoundType::GameSplash);
}

void Zelk_SplashScreen::InitializeController() { StartRoutine(StartGame()); }

engine::Routine Zelk_SplashScreen::StartGame() {
    // The wait runs on scaled time, so a time scale of zero holds the splash screen here.
    co_await engine::Wait(WaitTime);
    LoadNextScene();
}

void Zelk_SplashScreen::LoadNextScene() {
    // The scene is found by the enum entry's own name, so the two must stay spelled alike.
    const std::string next = engine::EnumToString(Scenes::GamePlay);
    if (FadeSystem* fade = FadeSystem::Instance.Get()) {
        fade->LoadScene(next);
        return;
    }
    engine::Log::Warning("Zelk_SplashScreen: no FadeSystem; loading " + next + " without a fade");
    engine::SceneManager::LoadScene(next);
}

void Zelk_SplashScreen::Fields(engine::FieldList<Zelk_SplashScreen>& f) {
    f.Add("WaitTime", &Zelk_SplashScreen::WaitTime).Method("LoadNextScene", &Zelk_SplashScreen::LoadNextScene);
}

}  // namespace Marlowood::Zelkora
