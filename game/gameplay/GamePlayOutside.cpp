/*
 * Adapts the controller's requests to the sound controller, the interface controller and the
 * native services, looking each one up at the time of the call. Sound requests are dropped when no
 * controller is present, while the screen switches fall back to toggling the game-play object
 * directly.
 */
#include "game/gameplay/GamePlayOutside.h"

#include "kit/core/ZelkEnums.h"
#include "kit/shell/NativeDialogs.h"
#include "kit/shell/Zelk_InterfaceController.h"
#include "kit/shell/Zelk_SFXController.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/core/SceneObject.h"
#include "platform/sdk/NativeServices.h"

namespace Marlowood::Zelkora::GamePlay::outside {

namespace {
Zelk_SFXController* Sound() { return Zelk_SFXController::Instance.Get(); }
}  // namespace

void CrossFadeToGamePlayMusic() {
    if (Zelk_SFXController* s = Sound()) s->CrossFadeMusicLoop(SoundType::GamePlayMusic);
}
void PauseMusic() {
    if (Zelk_SFXController* s = Sound()) s->PauseMusicLoop();
}
void ResumeMusic() {
    if (Zelk_SFXController* s = Sound()) s->ResumMusicLoop();
}
void PlayButtonSound() {
    if (Zelk_SFXController* s = Sound()) s->PlaySingleSFX(SoundType::ButtonPressed);
}

void RequestStoreReview() { native::RequestStoreReview(); }

engine::CallbackId OnRateUsPressed(std::function<void()> callback) {
    return sdk::NativeServices::Instance().RatePressed.Add(std::move(callback));
}
void RemoveRateUsPressed(engine::CallbackId id) {
    // Id 0 means no subscription, so a caller that zeroes its id after removal can call this again
    // without effect.
    if (id != 0) sdk::NativeServices::Instance().RatePressed.Remove(id);
}

void ShowMainMenuInsteadOf(engine::SceneObject& gamePlay) {
    if (Zelk_InterfaceController* flow = Zelk_InterfaceController::Instance.Get()) {
        flow->ToggleGameObjects(&gamePlay, flow->MainMenu.Get());
        return;
    }
    engine::Log::Warning("No interface controller in the scene; game play is hidden without a menu to show");
    gamePlay.SetActive(false);
}

void ReshowGamePlay(engine::SceneObject& gamePlay) {
    if (Zelk_InterfaceController* flow = Zelk_InterfaceController::Instance.Get()) {
        flow->ToggleGameObjects(&gamePlay, &gamePlay);
        return;
    }
    // Off then on makes the controller's OnDisable run before its OnEnable. A reload relies on
    // that order: the first destroys the road and the second builds the next one.
    gamePlay.SetActive(false);
    gamePlay.SetActive(true);
}

}  // namespace Marlowood::Zelkora::GamePlay::outside
