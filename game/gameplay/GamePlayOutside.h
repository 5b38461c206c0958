#pragma once
// What the game-play controller asks of the screens, the sound and the native services,
// gathered in one place. Each call is safe without the service behind it: no sound
// controller means silence, no interface controller means the screens switch at once.
#include <functional>

#include "platform/engine/core/CallbackList.h"

namespace engine {
class SceneObject;
}

namespace Marlowood::Zelkora::GamePlay::outside {

void CrossFadeToGamePlayMusic();
void PauseMusic();
void ResumeMusic();
void PlayButtonSound();

// The store's rating dialog, and the list raised when the player presses rate in it.
void RequestStoreReview();
engine::CallbackId OnRateUsPressed(std::function<void()> callback);
void RemoveRateUsPressed(engine::CallbackId id);

// Hides game play and shows the main menu.
void ShowMainMenuInsteadOf(engine::SceneObject& gamePlay);
// Hides game play and shows it again (its disable and enable handling run in that order).
void ReshowGamePlay(engine::SceneObject& gamePlay);

}  // namespace Marlowood::Zelkora::GamePlay::outside
