#pragma once
// A test component that exposes the game manager's forwarders to buttons.
#include "platform/engine/core/Component.h"
#include "platform/engine/core/Reflection.h"

namespace Marlowood::Zelkora::GamePlay {

class Zelk_Demo : public engine::Component {
public:
    void UpdateScore(int Score);
    void GameWin();
    void GameLoose();
    // Opens the coin store without stopping time; warns when there is no store.
    void OpenStore();

    static void Fields(engine::FieldList<Zelk_Demo>& f);
};

}  // namespace Marlowood::Zelkora::GamePlay
