#pragma once
// The main menu: each time it is shown it resets the time scale, initialises the game data,
// shows its ads, starts the menu music, builds a fresh level road behind it and shows the
// selected rider. Its buttons start play, open player selection, settings and exit, share,
// rate, open the maker's pages and the privacy dialog, quit and reset the progress.
#include <string>
#include <vector>

#include "platform/engine/core/Component.h"
#include "platform/engine/core/Object.h"
#include "platform/engine/core/Template.h"

namespace engine {
template <class T> class FieldList;
class Text;
}  // namespace engine

namespace Marlowood::Zelkora {

class Zelk_MainMenu : public engine::Component {
public:
    bool EnableIconAd = true;
    bool EnableVideoAd = true;
    std::string ShareMessage;  // last part of the share text
    engine::Ref<engine::SceneObject> SettingsScreen;
    engine::Ref<engine::SceneObject> ExitScreen;
    // Asks before the progress is wiped; Cancel is its default (Return and Escape).
    engine::Ref<engine::SceneObject> ResetScreen;
    // The saved level and the coin balance, refreshed at each showing and after a reset.
    engine::Ref<engine::Text> LevelText;
    engine::Ref<engine::Text> CoinsText;
    // The best stars of the last level won and the stars earned over all levels.
    engine::Ref<engine::Text> StarsText;
    engine::Template LevelSpawnerObj;                       // the level spawner template
    std::vector<engine::Ref<engine::SceneObject>> Players;  // rider models, by rider index

    void OnEnable() override;
    void OnDisable() override;
    // Escape is the back key: it closes the open panel, else opens the exit panel.
    void Update() override;

    void InitializeController();
    void InitializeAds();
    void ButtonPressed();
    void PlayGame();
    void PlayerSelection();
    void OpenSettingsScreen();
    void CloseSettingsScreen();
    void OpenExitScreen();
    void CloseExitScreen();
    void ExitGame();
    void ShareGame();
    // The share sheet's completion: anything but "closed" thanks the player.
    void FinishedSharing(const std::string& result);
    void PrivacyDialogue();
    void OpenMoreGames();
    void RateGame();
    void Facebook();
    void Youtube();
    // Deletes the save file and starts a fresh record; the menu's display is not refreshed.
    void ResetGame();
    void OpenResetScreen();
    void CloseResetScreen();
    // The reset panel's confirmation: wipes the progress and shows the fresh level and coins.
    void ConfirmResetGame();
    void UpdateProgressTexts();
    // "Level 2 ★★☆   5 of 9 ★": the last level won (the one before `level`) and the total.
    static std::string StarsLine(int level);

    // The spawner made at the last showing (none before the first).
    engine::SceneObject* Spawner() const { return SpawnerRef.Get(); }

    static void Fields(engine::FieldList<Zelk_MainMenu>& f);

private:
    void CreateLevelSpawner();
    engine::Ref<engine::SceneObject> SpawnerRef;
};

}  // namespace Marlowood::Zelkora
