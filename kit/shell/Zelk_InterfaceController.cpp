/*
 * Switches between the main menu, player selection and gameplay by turning their scene objects on
 * and off. The Start methods and ReloadGamePlay each choose a pair to hide and show and pass it to
 * ToggleGameObjects, which switches through FadeSystem or at once. The object to hide is assumed
 * from the method called, not looked up, so a call from another screen leaves that screen on.
 */
#include "kit/shell/Zelk_InterfaceController.h"

#include "kit/core/ZelkSettings.h"
#include "kit/shell/FadeSystem.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/core/Reflection.h"
#include "platform/engine/core/Time.h"

namespace Marlowood::Zelkora {

void Zelk_InterfaceController::OnCreated() {
    // A later copy returns before touching its screens or Instance, so the first controller stays
    // in charge.
    if (Instance && Instance.Get() != this) return;
    InitializeController();
    Instance = this;
}

void Zelk_InterfaceController::InitializeController() {
    // When set, the screens keep the activation they already have.
    if (DontOverrideActivation) return;
    if (MainMenu) MainMenu->SetActive(true);
    if (PlayerSelection) PlayerSelection->SetActive(false);
    if (GamePlay) GamePlay->SetActive(false);
}

void Zelk_InterfaceController::ToggleGameObjects(engine::SceneObject* objToHide, engine::SceneObject* objToShow) {
    // Done before either kind of switch, so a time scale changed by the old screen does not carry
    // over.
    engine::Time::SetTimeScale(ZelkSettings::Instance().DefaultTimeScale);
    if (ZelkSettings::EnableFadeTransition()) {
        if (FadeSystem* fade = FadeSystem::Instance.Get()) {
            fade->LoadScene(objToHide, objToShow);
            // FadeSystem makes the switch once the fade-out completes; going on would switch the
            // screens before it.
            return;
        }
        engine::Log::Warning("Zelk_InterfaceController: no FadeSystem; switching screens without a fade");
    }
    // Hiding comes first because both may be the same object: off then on leaves it active, while
    // the reverse would leave it off.
    if (objToHide) objToHide->SetActive(false);
    if (objToShow) objToShow->SetActive(true);
}

void Zelk_InterfaceController::StartMainMenu(Scenes scene) {
    switch (scene) {
        case Scenes::GamePlay:
            ToggleGameObjects(GamePlay.Get(), MainMenu.Get());
            break;
        case Scenes::PlayerSelection:
            ToggleGameObjects(PlayerSelection.Get(), MainMenu.Get());
            break;
        // Other scenes have no screen to return from here, so nothing changes, not even the time
        // scale.
        default:
            break;
    }
}

void Zelk_InterfaceController::StartPlayerSelection() { ToggleGameObjects(MainMenu.Get(), PlayerSelection.Get()); }

void Zelk_InterfaceController::StartGamePlay() { ToggleGameObjects(MainMenu.Get(), GamePlay.Get()); }

// Passing the same object twice restarts it by an off and on cycle; no scene is loaded by this
// call.
void Zelk_InterfaceController::ReloadGamePlay() { ToggleGameObjects(GamePlay.Get(), GamePlay.Get()); }

void Zelk_InterfaceController::Fields(engine::FieldList<Zelk_InterfaceController>& f) {
    f.Add("DontOverrideActivation", &Zelk_InterfaceController::DontOverrideActivation)
        .Add("MainMenu", &Zelk_InterfaceController::MainMenu)
        .Add("PlayerSelection", &Zelk_InterfaceController::PlayerSelection)
        .Add("GamePlay", &Zelk_InterfaceController::GamePlay)
        .Method("StartMainMenuFromGamePlay", &Zelk_InterfaceController::StartMainMenuFromGamePlay)
        .Method("StartMainMenuFromPlayerSelection", &Zelk_InterfaceController::StartMainMenuFromPlayerSelection)
        .Method("StartPlayerSelection", &Zelk_InterfaceController::StartPlayerSelection)
        .Method("StartGamePlay", &Zelk_InterfaceController::StartGamePlay)
        .Method("ReloadGamePlay", &Zelk_InterfaceController::ReloadGamePlay);
}

}  // namespace Marlowood::Zelkora
