/*
 * Passes button presses on to the game manager and the store hook, keeping no state of its own.
 * Score and result calls therefore take the same path as real play: manager first, then the
 * current controller.
 */
#include "game/gameplay/Zelk_Demo.h"

#include "game/gameplay/GameManager.h"
#include "kit/core/ServiceHooks.h"
#include "platform/engine/core/Log.h"

namespace Marlowood::Zelkora::GamePlay {

void Zelk_Demo::UpdateScore(int Score) { GameManager::Instance().UpdateScore(Score); }
void Zelk_Demo::GameWin() { GameManager::Instance().GameWin(); }
void Zelk_Demo::GameLoose() { GameManager::Instance().GameLoose(); }

void Zelk_Demo::OpenStore() {
    const auto& open = Hooks().openStore;
    // An unset hook and a hook that returns false both end in the warning.
    if (!open || !open(false)) engine::Log::Warning("StoreManager Instace not found !");
}

void Zelk_Demo::Fields(engine::FieldList<Zelk_Demo>& f) {
    f.Method("UpdateScore", &Zelk_Demo::UpdateScore)
        .Method("GameWin", &Zelk_Demo::GameWin)
        .Method("GameLoose", &Zelk_Demo::GameLoose)
        .Method("OpenStore", &Zelk_Demo::OpenStore);
}

}  // namespace Marlowood::Zelkora::GamePlay
