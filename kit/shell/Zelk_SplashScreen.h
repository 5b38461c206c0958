#pragma once
// The splash screen's controller: initialises the game, plays the splash sound, waits
// WaitTime seconds and fades into the "GamePlay" scene.
#include "platform/engine/core/Component.h"
#include "platform/engine/core/Routine.h"

namespace engine {
template <class T> class FieldList;
}

namespace Marlowood::Zelkora {

class Zelk_SplashScreen : public engine::Component {
public:
    float WaitTime = 3.0f;  // scaled seconds between initialisation and leaving

    void Start() override;
    void InitializeController();
    engine::Routine StartGame();
    void LoadNextScene();

    static void Fields(engine::FieldList<Zelk_SplashScreen>& f);
};

}  // namespace Marlowood::Zelkora
