/*
 * Runs the menu from its activation events, its per-frame key check and its buttons. Each
 * activation initialises the game data first, then handles ads, music, the level road and the
 * rider model. Moves to other screens go through the interface controller, which hides this menu's
 * object and shows the next. Progress is read from the shared save record and the star ratings, so
 * whatever replaces them must call UpdateProgressTexts afterwards to change what is displayed.
 */
#include "kit/shell/Zelk_MainMenu.h"

#include "kit/core/SaveData.h"
#include "kit/core/SharedUtils.h"
#include "kit/core/ZelkSettings.h"
#include "kit/core/Zelk_LevelStars.h"
#include "kit/core/Zelk_SaveSystem.h"
#include "kit/shell/GameManagerLink.h"
#include "kit/shell/NativeDialogs.h"
#include "kit/shell/PlacementWarning.h"
#include "kit/shell/Zelk_InterfaceController.h"
#include "kit/shell/Zelk_SFXController.h"
#include "monetisation/AdsManager.h"
#include "monetisation/Tessel.h"
#include "platform/engine/core/Application.h"
#include "platform/engine/core/Engine.h"
#include "platform/engine/core/Input.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/core/Reflection.h"
#include "platform/engine/core/Time.h"
#include "platform/engine/ui/Text.h"

namespace Marlowood::Zelkora {

using Tessel::AdsManager;

void Zelk_MainMenu::OnEnable() {
    engine::Time::SetTimeScale(ZelkSettings::Instance().DefaultTimeScale);
    // The callback sits in the game manager's list, not in this menu, so it holds a Ref and tests
    // it before use. InitializeGameOnce removes the callback when it runs, so showing the menu
    // repeatedly does not pile up copies.
    InitializeGameOnce([self = engine::Ref<Zelk_MainMenu>(this)] {
        if (self) self->InitializeController();
    });
    InitializeAds();
    if (IsSFXControllerAvailable()) Zelk_SFXController::Instance->PlayMusicLoop(SoundType::MenusMusic);
    CreateLevelSpawner();
    const int current = GameManagerLink().CurrentPlayer();
    // The position in Players is the rider index, so an empty slot is skipped but still counts.
    // With three models and current 1, only the second is active; an index outside the list leaves
    // them all hidden.
    for (size_t i = 0; i < Players.size(); ++i)
        if (Players[i]) Players[i]->SetActive(static_cast<int>(i) == current);
}

void Zelk_MainMenu::OnDisable() {
    // Both are hidden whatever EnableIconAd and EnableVideoAd say, so changing a flag while the
    // menu is up cannot leave one behind.
    AdsManager::HideCrosspromoIcon();
    AdsManager::HideCrosspromoVideo();
}

void Zelk_MainMenu::CreateLevelSpawner() {
    if (!LevelSpawnerObj) return;
    // A return from another screen would otherwise stack a second road on the first: the
    // spawner of an earlier showing that still stands goes, by the end of this frame.
    if (SpawnerRef) engine::Destroy(SpawnerRef.Get());
    // The reference is overwritten at once, although the old spawner may stand until the frame
    // ends; from here on Spawner() returns the new one.
    SpawnerRef = engine::Spawn(LevelSpawnerObj, engine::Vector3{0, 0, 0}, engine::Quaternion::Identity());
    // The manager keeps its own reference, which has to be replaced too or it would go on naming
    // the spawner being destroyed.
    GameManagerLink().SetLevelSpawnerRef(SpawnerRef.Get());
}

// Runs as the game-initialised callback, so the texts are filled after the save record has been
// loaded. The panels are closed directly, not through their Close methods, which would play the
// button sound.
void Zelk_MainMenu::InitializeController() {
    if (SettingsScreen) SettingsScreen->SetActive(false);
    if (ExitScreen) ExitScreen->SetActive(false);
    if (ResetScreen) ResetScreen->SetActive(false);
    UpdateProgressTexts();
}

void Zelk_MainMenu::UpdateProgressTexts() {
    // Without a save record the texts keep whatever they showed before.
    if (!SaveData::Instance) return;
    if (LevelText) LevelText->SetText("Level " + std::to_string(SaveData::Instance->Level));
    if (CoinsText) CoinsText->SetText(std::to_string(SaveData::Instance->Coins));
    if (StarsText) StarsText->SetText(StarsLine(SaveData::Instance->Level));
}

// `level` is the level to be played next, so the last one won is level - 1. For level 3 the line
// starts with "Level 2" and its best stars; with a total of 5, three levels rated and a maximum of
// 3 stars each, it ends in "5 of 9 ★".
std::string Zelk_MainMenu::StarsLine(int level) {
    // With nothing rated the total would read "0 of 0", so the goal is shown instead.
    if (Zelk_LevelStars::LevelsRated() == 0) return "Serve every house for " + Zelk_LevelStars::Shown(3);
    std::string line;
    // Level 1 has no level before it, so the line then holds only the total.
    if (level > 1)
        line = "Level " + std::to_string(level - 1) + " " + Zelk_LevelStars::Shown(Zelk_LevelStars::Best(level - 1)) + "   ";
    return line + std::to_string(Zelk_LevelStars::Total()) + " of " +
           std::to_string(Zelk_LevelStars::MaxStars * Zelk_LevelStars::LevelsRated()) + " \u2605";
}

void Zelk_MainMenu::Update() {
    auto shown = [](const engine::Ref<engine::SceneObject>& panel) { return panel && panel->activeSelf(); };
    // Return acts on the reset panel alone, and it cancels. The early return keeps Escape, if
    // pressed in the same frame, from also closing a second panel or opening the exit panel.
    if (shown(ResetScreen) && engine::Input::GetKeyDown(engine::KeyCode::Return)) {
        CloseResetScreen();
        return;
    }
    if (!engine::Input::GetKeyDown(engine::KeyCode::Escape)) return;
    // One press closes one panel, in this fixed order. With reset open over settings, the first
    // Escape closes reset, the second closes settings and the third opens the exit panel.
    if (shown(ResetScreen)) CloseResetScreen();
    else if (shown(ExitScreen)) CloseExitScreen();
    else if (shown(SettingsScreen)) CloseSettingsScreen();
    else OpenExitScreen();
}

void Zelk_MainMenu::InitializeAds() {
    const auto name = Shared::PlacementNames::MainMenu;
    if (auto placement = ZelkSettings::GetPlacementByName(name)) {
        GameManagerAccess& manager = GameManagerLink();
        // The first showing after a first launch uses up the flag in place of the ShowAds call;
        // later showings make that call. The banner is requested in both cases. If the placement
        // is not defined, the flag stays set.
        if (manager.FirstLaunch()) manager.SetFirstLaunch(false);
        else AdsManager::ShowAds(*placement);
        AdsManager::ShowBanner(placement->PlacementName);
    } else {
        WarnPlacementNotDefined(name);
    }
    // The cross-promotion ads depend only on their own flags, not on the placement being defined.
    if (EnableIconAd) AdsManager::ShowCrosspromoIcon();
    if (EnableVideoAd) AdsManager::ShowCrosspromoVideo();
}

void Zelk_MainMenu::ButtonPressed() {
    if (IsSFXControllerAvailable()) Zelk_SFXController::Instance->PlaySingleSFX(SoundType::ButtonPressed);
}

namespace {
// Takes pointers to members rather than objects, so the controller's fields are read only once the
// controller is known to exist. Without one, a warning is logged and the menu stays as it is.
void Toggle(engine::Ref<engine::SceneObject> Zelk_InterfaceController::*hide,
            engine::Ref<engine::SceneObject> Zelk_InterfaceController::*show) {
    Zelk_InterfaceController* ui = Zelk_InterfaceController::Instance.Get();
    if (!ui) {
        engine::Log::Warning("Zelk_MainMenu: no Zelk_InterfaceController in the scene");
        return;
    }
    ui->ToggleGameObjects((ui->*hide).Get(), (ui->*show).Get());
}
}  // namespace

void Zelk_MainMenu::PlayGame() {
    ButtonPressed();
    Toggle(&Zelk_InterfaceController::MainMenu, &Zelk_InterfaceController::GamePlay);
}

void Zelk_MainMenu::PlayerSelection() {
    ButtonPressed();
    Toggle(&Zelk_InterfaceController::MainMenu, &Zelk_InterfaceController::PlayerSelection);
}

void Zelk_MainMenu::OpenSettingsScreen() {
    ButtonPressed();
    if (SettingsScreen) SettingsScreen->SetActive(true);
}

void Zelk_MainMenu::CloseSettingsScreen() {
    ButtonPressed();
    if (SettingsScreen) SettingsScreen->SetActive(false);
}

void Zelk_MainMenu::OpenExitScreen() {
    ButtonPressed();
    if (ExitScreen) ExitScreen->SetActive(true);
}

void Zelk_MainMenu::CloseExitScreen() {
    ButtonPressed();
    if (ExitScreen) ExitScreen->SetActive(false);
}

void Zelk_MainMenu::ExitGame() { engine::Application::Quit(); }

void Zelk_MainMenu::ShareGame() {
    // Builds the product name, " - ", the platform's enum name and " Store", then ShareMessage on
    // a new line.
    const std::string text = engine::Application::productName() + " - " +
                             engine::EnumToString(ZelkSettings::Instance().Platform) + " Store \n" + ShareMessage;
    // The sheet reports back later, when the menu may be gone, hence the Ref tested inside the
    // callback.
    native::Share(text, ZelkSettings::GetRateUsURL(), [self = engine::Ref<Zelk_MainMenu>(this)](const std::string& result) {
        if (self) self->FinishedSharing(result);
    });
}

void Zelk_MainMenu::FinishedSharing(const std::string& result) {
    if (result == "closed") return;
    native::ShowAlert("Share Successfull", "Thank you for sharing our game.", "Ok");
}

void Zelk_MainMenu::PrivacyDialogue() {
    if (auto* tessel = Tessel::Tessel::Instance()) tessel->ShowConsentDialogue();
    else engine::Log::Warning("Zelk_MainMenu: no Tessel for the privacy dialog");
}

void Zelk_MainMenu::OpenMoreGames() {
    ButtonPressed();
    // The URL is optional; when there is none the button only makes its sound.
    if (auto url = ZelkSettings::GetMoreGamesURL()) engine::Application::OpenURL(*url);
}

void Zelk_MainMenu::RateGame() {
    // The platform comes from the settings. Google and Apple ask for the review inside the app,
    // Amazon opens the rating URL and UDP does nothing.
    switch (ZelkSettings::Instance().Platform) {
        case Shared::Platforms::Google:
        case Shared::Platforms::Apple:
            native::RequestStoreReview();
            break;
        case Shared::Platforms::Amazon:
            engine::Application::OpenURL(ZelkSettings::GetRateUsURL());
            break;
        case Shared::Platforms::UDP:
            break;
    }
}

void Zelk_MainMenu::Facebook() { engine::Application::OpenURL(ZelkSettings::Instance().SocialMedia_Facebook); }

void Zelk_MainMenu::Youtube() { engine::Application::OpenURL(ZelkSettings::Instance().SocialMedia_Youtube); }

void Zelk_MainMenu::ResetGame() {
    // Order matters: the old record is let go and the file deleted before a new record is created,
    // and that record is in place when LoadProgress runs. Code that kept its own shared pointer
    // would still see the old values, so read through SaveData::Instance.
    SaveData::Instance.reset();
    Zelk_SaveSystem::DeleteProgress();
    // The star ratings are held apart from SaveData, so replacing the record does not clear them.
    Zelk_LevelStars::Forget();
    SaveData::Instance = std::make_shared<SaveData>();
    Zelk_SaveSystem::LoadProgress();
}

void Zelk_MainMenu::OpenResetScreen() {
    ButtonPressed();
    if (ResetScreen) ResetScreen->SetActive(true);
}

void Zelk_MainMenu::CloseResetScreen() {
    ButtonPressed();
    if (ResetScreen) ResetScreen->SetActive(false);
}

void Zelk_MainMenu::ConfirmResetGame() {
    if (ResetScreen) ResetScreen->SetActive(false);
    // The reset must come before the refresh, since the texts are read from the new record and the
    // cleared stars.
    ResetGame();
    UpdateProgressTexts();
}

void Zelk_MainMenu::Fields(engine::FieldList<Zelk_MainMenu>& f) {
    using T = Zelk_MainMenu;
    // Buttons reach the methods through these strings, which do not follow a rename of the C++
    // member. Helpers such as UpdateProgressTexts and FinishedSharing are left out and are called
    // from code only.
    f.Add("EnableIconAd", &T::EnableIconAd)
        .Add("EnableVideoAd", &T::EnableVideoAd)
        .Add("ShareMessage", &T::ShareMessage)
        .Add("SettingsScreen", &T::SettingsScreen)
        .Add("ExitScreen", &T::ExitScreen)
        .Add("ResetScreen", &T::ResetScreen)
        .Add("LevelText", &T::LevelText)
        .Add("CoinsText", &T::CoinsText)
        .Add("StarsText", &T::StarsText)
        .Add("LevelSpawnerObj", &T::LevelSpawnerObj)
        .Add("Players", &T::Players)
        .Method("ButtonPressed", &T::ButtonPressed)
        .Method("PlayGame", &T::PlayGame)
        .Method("PlayerSelection", &T::PlayerSelection)
        .Method("OpenSettingsScreen", &T::OpenSettingsScreen)
        .Method("CloseSettingsScreen", &T::CloseSettingsScreen)
        .Method("OpenExitScreen", &T::OpenExitScreen)
        .Method("CloseExitScreen", &T::CloseExitScreen)
        .Method("ExitGame", &T::ExitGame)
        .Method("ShareGame", &T::ShareGame)
        .Method("PrivacyDialogue", &T::PrivacyDialogue)
        .Method("OpenMoreGames", &T::OpenMoreGames)
        .Method("RateGame", &T::RateGame)
        .Method("Facebook", &T::Facebook)
        .Method("Youtube", &T::Youtube)
        .Method("ResetGame", &T::ResetGame)
        .Method("OpenResetScreen", &T::OpenResetScreen)
        .Method("CloseResetScreen", &T::CloseResetScreen)
        .Method("ConfirmResetGame", &T::ConfirmResetGame);
}

}  // namespace Marlowood::Zelkora
