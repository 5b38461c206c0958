#pragma once
// The single controller of the "GamePlay" scene's three screens (main menu, player
// selection, game play): moves between them by hiding one and showing another, under a
// fade when the settings ask for one. The first controller of a loaded scene is the
// Instance; a later one, while the first still exists, leaves everything alone.
#include "kit/core/ZelkEnums.h"
#include "platform/engine/core/Component.h"
#include "platform/engine/core/Object.h"

namespace engine {
template <class T> class FieldList;
}

namespace Marlowood::Zelkora {

class Zelk_InterfaceController : public engine::Component {
public:
    static inline engine::Ref<Zelk_InterfaceController> Instance;

    bool DontOverrideActivation = false;  // keep the screens as the scene has them
    engine::Ref<engine::SceneObject> MainMenu;
    engine::Ref<engine::SceneObject> PlayerSelection;
    engine::Ref<engine::SceneObject> GamePlay;

    void OnCreated() override;

    // Shows the main menu and hides the other two, unless DontOverrideActivation.
    void InitializeController();
    // Resets the time scale to the default, then hides and shows, through the fader when
    // fades are on, otherwise at once. Either object may be none.
    void ToggleGameObjects(engine::SceneObject* objToHide, engine::SceneObject* objToShow);
    // From game play or player selection back to the main menu; other screens do nothing.
    void StartMainMenu(Scenes scene);
    void StartPlayerSelection();
    void StartGamePlay();
    // Hides and shows game play again, which restarts it.
    void ReloadGamePlay();

    static void Fields(engine::FieldList<Zelk_InterfaceController>& f);

private:
    // StartMainMenu for buttons, whose bound calls take no argument.
    void StartMainMenuFromGamePlay() { StartMainMenu(Scenes::GamePlay); }
    void StartMainMenuFromPlayerSelection() { StartMainMenu(Scenes::PlayerSelection); }
};

}  // namespace Marlowood::Zelkora
