#include "game/gameplay/GamePlayOutside.h"

#include "platform/engine/GameObject.h"
#include "platform/engine/Log.h"

namespace Marlowood::Zelkora::GamePlay::outside {

namespace {
engine::CallbackList<>& RatePressed() {
    static engine::CallbackList<> list;
    return list;
}
}  // namespace

void CrossFadeToGamePlayMusic() {}
void PauseMusic() {}
void ResumeMusic() {}
void PlayButtonSound() {}

void RequestStoreReview() { engine::Log::Info("store rating prompt requested"); }

engine::CallbackId OnRateUsPressed(std::function<void()> callback) { return RatePressed().Add(std::move(callback)); }
void RemoveRateUsPressed(engine::CallbackId id) { RatePressed().Remove(id); }

void ShowMainMenuInsteadOf(engine::GameObject& gamePlay) { gamePlay.SetActive(false); }

void ReshowGamePlay(engine::GameObject& gamePlay) {
    gamePlay.SetActive(false);
    gamePlay.SetActive(true);
}

}  // namespace Marlowood::Zelkora::GamePlay::outside
