/*
 * Follows the moves between screens and between scenes, with and without a fade. The interface
 * controller switches screen objects on and off. When fades are on, it hands that switch to the
 * FadeSystem, which runs it once the cover is complete and then fades back in. Tests therefore
 * step frames until a condition holds, with an upper limit so that a stuck fade fails instead of
 * hanging. A probe on the game play screen notes each enable and disable with its frame number,
 * which shows their order. The last tests load small scenes written to disk to cover the splash
 * and loading screens.
 */
#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "kit/core/ZelkSettings.h"
#include "kit/shell/FadeSystem.h"
#include "kit/shell/Zelk_InterfaceController.h"
#include "kit/shell/Zelk_LoadingScreen.h"
#include "kit/shell/Zelk_SplashScreen.h"
#include "platform/engine/animation/Animator.h"
#include "platform/engine/core/Application.h"
#include "platform/engine/core/ComponentType.h"
#include "platform/engine/core/SceneManager.h"
#include "platform/engine/core/Time.h"
#include "platform/engine/ui/CanvasGroup.h"
#include "platform/engine/ui/Image.h"
#include "tests/kit/shell/ShellFixture.h"

using namespace Marlowood::Zelkora;
using engine::SceneObject;

namespace {

// Writes "enable@frame" / "disable@frame" into a shared journal.
struct ScreenProbe : engine::Component {
    // Shared by all probes, because a component is made by its type and cannot be handed a target.
    // While it is null, probes note nothing.
    static inline std::vector<std::string>* journal = nullptr;
    void OnEnable() override { Note("enable"); }
    void OnDisable() override { Note("disable"); }
    void Note(const char* what) {
        if (journal) journal->push_back(std::string(what) + "@" + std::to_string(engine::Time::frameCount()));
    }
};

class SceneFlow : public shelltest::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        ScreenProbe::journal = &journal;
    }
    void TearDown() override {
        // The static pointer outlives the fixture, so it is cleared before the vector it points to
        // goes away. A probe disabled later then writes nowhere.
        ScreenProbe::journal = nullptr;
        ShellTest::TearDown();
    }

    FadeSystem* MakeFadeSystem() {
        SceneObject* o = SceneObject::Create("FadeSystem");
        return o->AddComponent<FadeSystem>();
    }
    // The three screens under one interface controller, as the "GamePlay" scene holds them.
    Zelk_InterfaceController* MakeScreens() {
        SceneObject* root = SceneObject::Create("Screens");
        menu = SceneObject::Create("MainMenu", root);
        selection = SceneObject::Create("PlayerSelection", root);
        play = SceneObject::Create("GamePlay", root);
        play->AddComponent<ScreenProbe>();
        // Fields are set before the controller wakes, as scene data would set them.
        root->SetActive(false);
        auto* ui = root->AddComponent<Zelk_InterfaceController>();
        ui->MainMenu = menu;
        ui->PlayerSelection = selection;
        ui->GamePlay = play;
        root->SetActive(true);
        // Waking the controller already switches the screens, and the probe may note that.
        // Clearing here lets the tests count only the changes they cause.
        journal.clear();
        return ui;
    }
    // True once the animator rests in its "Clear" state, with the cover gone. A system without a
    // fader never counts as faded in.
    bool FadedIn(FadeSystem& fade) { return fade.fadeAnim && fade.fadeAnim->currentStateName() == "Clear"; }

    std::vector<std::string> journal;
    SceneObject* menu = nullptr;
    SceneObject* selection = nullptr;
    SceneObject* play = nullptr;
};

TEST_F(SceneFlow, ControllerShowsTheMenuAndASecondControllerChangesNothing) {
    Zelk_InterfaceController* ui = MakeScreens();
    EXPECT_TRUE(menu->activeSelf());
    EXPECT_FALSE(selection->activeSelf());
    EXPECT_FALSE(play->activeSelf());
    EXPECT_EQ(Zelk_InterfaceController::Instance.Get(), ui);

    // Puts the screens in a state that a fresh controller would undo. If the second one ran the
    // normal start, it would hide this screen again.
    selection->SetActive(true);
    SceneObject* other = SceneObject::Create("Other", nullptr);
    other->SetActive(false);
    auto* second = other->AddComponent<Zelk_InterfaceController>();
    second->PlayerSelection = selection;
    other->SetActive(true);
    EXPECT_TRUE(selection->activeSelf());
    EXPECT_EQ(Zelk_InterfaceController::Instance.Get(), ui);
}

TEST_F(SceneFlow, WithoutFadesTheScreensSwitchInTheSameFrameAndTheTimeScaleIsReset) {
    ZelkSettings::Instance().FadeTransition = false;
    ZelkSettings::Instance().DefaultTimeScale = 0.75f;
    // A fade system is present on purpose, so the immediate switch comes from the setting and not
    // from the lack of a fader.
    MakeFadeSystem();
    Zelk_InterfaceController* ui = MakeScreens();
    engine::Time::SetTimeScale(0.05f);
    ui->StartGamePlay();
    // No frame is stepped after the call, so the screens must have changed inside StartGamePlay
    // itself.
    EXPECT_FALSE(menu->activeSelf());
    EXPECT_TRUE(play->activeSelf());
    EXPECT_FLOAT_EQ(engine::Time::timeScale(), 0.75f);

    ui->StartMainMenu(Scenes::GamePlay);
    EXPECT_TRUE(menu->activeSelf());
    EXPECT_FALSE(play->activeSelf());
    ui->StartMainMenu(Scenes::LoadingScreen);  // not a screen it returns from
    EXPECT_TRUE(menu->activeSelf());

    // Buttons reach the same operations by name.
    ui->StartPlayerSelection();
    // The lookup goes by text, so renaming the method without changing the name used here, or the
    // one stored with a button, breaks the call.
    ASSERT_TRUE(ui->CallMethod("StartMainMenuFromPlayerSelection"));
    EXPECT_TRUE(menu->activeSelf());
    EXPECT_FALSE(selection->activeSelf());
}

TEST_F(SceneFlow, UnderAFadeTheSwitchWaitsForTheEndOfTheFadeOutThenFadesIn) {
    FadeSystem* fade = MakeFadeSystem();
    ASSERT_TRUE(fade->fadeAnim);
    auto* group = fade->fadeAnim->GetComponent<engine::CanvasGroup>();
    ASSERT_NE(group, nullptr);
    Zelk_InterfaceController* ui = MakeScreens();
    // One frame lets the animator apply its first state, which leaves the cover fully transparent.
    Step();
    EXPECT_FLOAT_EQ(group->alpha, 0.0f);

    ui->StartPlayerSelection();
    Step(5);
    EXPECT_TRUE(menu->activeSelf()) << "the screens change only once the cover is complete";
    EXPECT_GT(group->alpha, 0.0f);
    ASSERT_TRUE(E().StepUntil([&] { return selection->activeSelf(); }, 120, kFrame));
    EXPECT_FALSE(menu->activeSelf());
    EXPECT_NEAR(group->alpha, 1.0f, 0.05f);
    // The pending switch must be removed once it has run, or the next fade would carry it out
    // again.
    EXPECT_TRUE(fade->OnSceneLoaded.Empty());
    ASSERT_TRUE(E().StepUntil([&] { return FadedIn(*fade); }, 120, kFrame));
    EXPECT_FLOAT_EQ(group->alpha, 0.0f);
}

TEST_F(SceneFlow, ReloadingGamePlayRunsItsDisableThenEnableInOneFrame) {
    MakeFadeSystem();
    Zelk_InterfaceController* ui = MakeScreens();
    ui->StartGamePlay();
    ASSERT_TRUE(E().StepUntil([&] { return play->activeSelf(); }, 120, kFrame));
    // The first move to game play has left its own note. Dropping it leaves just the two entries
    // of the reload.
    journal.clear();
    ui->ReloadGamePlay();
    ASSERT_TRUE(E().StepUntil([&] { return !journal.empty(); }, 120, kFrame));
    ASSERT_EQ(journal.size(), 2u);
    // Takes the part from the "@" on, for example "@57" out of "disable@57". Building both
    // expected entries from it checks that the two happened in the same frame.
    const std::string frame = journal[0].substr(journal[0].find('@'));
    EXPECT_EQ(journal[0], "disable" + frame);
    EXPECT_EQ(journal[1], "enable" + frame);
    EXPECT_TRUE(play->activeSelf());
}

TEST_F(SceneFlow, TwoRequestsInOneFadeCompleteTwiceAndFadeOutOnce) {
    FadeSystem* fade = MakeFadeSystem();
    Zelk_InterfaceController* ui = MakeScreens();
    ui->StartGamePlay();
    // Three frames are too few to finish the cover, so both requests wait on the same fade.
    Step(3);
    ui->ReloadGamePlay();  // same objects again before the cover is complete
    ASSERT_TRUE(E().StepUntil([&] { return !journal.empty(); }, 120, kFrame));
    // The first completion shows game play, the second hides and shows it again.
    EXPECT_EQ(journal.size(), 3u);
    EXPECT_TRUE(play->activeSelf());
    EXPECT_TRUE(fade->OnSceneLoaded.Empty());
    ASSERT_TRUE(E().StepUntil([&] { return FadedIn(*fade); }, 120, kFrame));
    // Sixty further frames give a second fade-out, if one were still queued, time to leave the
    // "Clear" state.
    Step(60);
    EXPECT_EQ(fade->fadeAnim->currentStateName(), "Clear") << "no stale second fade-out";
}

TEST_F(SceneFlow, ASecondFadeSystemDestroysItselfAtOnce) {
    FadeSystem* first = MakeFadeSystem();
    SceneObject* copy = SceneObject::Create("FadeSystem");
    engine::Ref<SceneObject> copyRef(copy);
    copy->AddComponent<FadeSystem>();
    ASSERT_TRUE(copyRef);
    EXPECT_FALSE(copyRef->activeSelf()) << "switched off at once";
    Step();
    EXPECT_FALSE(copyRef) << "gone by the end of the frame";
    EXPECT_EQ(FadeSystem::Instance.Get(), first);
    // The single child is the first system's own fader. The duplicate went away without adding
    // another to it.
    EXPECT_EQ(first->sceneObject().transform().childCount(), 1);
}

TEST_F(SceneFlow, TheFaderFollowsTheScreenOrientation) {
    // Higher than wide, which means portrait. The size is set before the system is made because
    // the fader is picked when it wakes.
    engine::Screen::SetSize(720, 1280);
    FadeSystem* fade = MakeFadeSystem();
    ASSERT_EQ(fade->sceneObject().transform().childCount(), 1);
    EXPECT_EQ(fade->sceneObject().transform().GetChild(0)->sceneObject().name, "Fader (Portrait)");
    EXPECT_TRUE(fade->fadeAnim);
}

TEST_F(SceneFlow, WithoutAFaderTheSwitchHappensAtOnceWithAnError) {
    // Takes away the folder the fader is loaded from. The removal has to come before the system is
    // created, or the fader would already be loaded.
    std::filesystem::remove_all(assets / "Marlowood/FadeSystem");
    FadeSystem* fade = MakeFadeSystem();
    EXPECT_FALSE(fade->fadeAnim);
    EXPECT_GE(CountLog("no animated fader"), 1);
    Zelk_InterfaceController* ui = MakeScreens();
    ui->StartGamePlay();
    EXPECT_TRUE(play->activeSelf());
    EXPECT_FALSE(menu->activeSelf());
}

// Adds three small scenes to the asset folder: a splash screen that waits one second, a game play
// scene with just a road, and a loading screen set to show its icon.
class SceneFlowWithScenes : public SceneFlow {
protected:
    void SetUp() override {
        testsupport::WriteText(
            assets / "Scenes/Splash.json",
            R"({"objects": [{"name": "Splash", "components": [{"type": "Zelk_SplashScreen", "fields": {"WaitTime": 1.0}}]}]})");
        testsupport::WriteText(assets / "Scenes/GamePlay.json", R"({"objects": [{"name": "Road"}]})");
        // The loader finds its widgets by path from the scene root, such as "Canvas/Bar/Fill", so
        // renaming an object here also means changing the matching field below.
        testsupport::WriteText(assets / "Scenes/Loading.json", R"({"objects": [
            {"name": "Canvas", "rect": {}, "components": [{"type": "Canvas"}], "children": [
                {"name": "Bar", "rect": {}, "children": [{"name": "Fill", "rect": {}, "components": [
                    {"type": "Image", "fields": {"type": "Filled"}}]}]},
                {"name": "Icon", "rect": {}}]},
            {"name": "Loader", "components": [{"type": "Zelk_LoadingScreen", "fields": {
                "DelayTime": 0.5, "LoadingType": "Icon", "LoadingBar": "Canvas/Bar",
                "LoadingBarFill": "Canvas/Bar/Fill", "LoadingIcon": "Canvas/Icon"}}]}]})");
        SceneFlow::SetUp();
    }
};

TEST_F(SceneFlowWithScenes, SplashWaitsThenFadesIntoGamePlay) {
    MakeFadeSystem();
    Zelk_SFXController* sound = MakeController();
    engine::SceneManager::LoadScene("Splash");
    Step(2);  // the switch, then the first frame of the scene
    ASSERT_NE(SceneObject::Find("Splash"), nullptr);
    EXPECT_GE(gm->initializeCalls, 1);
    ASSERT_TRUE(sound->SFXAudioSource->clip);
    EXPECT_EQ(sound->SFXAudioSource->clip->name, "splash");
    // Together with the two frames above, 57 frames have passed and the wait of one second is not
    // over, so the splash scene must still be active.
    Step(55);  // under one second of scaled time
    EXPECT_EQ(engine::SceneManager::GetActiveScene().name, "Splash");
    ASSERT_TRUE(E().StepUntil([] { return engine::SceneManager::GetActiveScene().name == "GamePlay"; }, 120, kFrame));
    EXPECT_NE(SceneObject::Find("Road"), nullptr);
    EXPECT_NE(SceneObject::Find("FadeSystem"), nullptr) << "kept across the load";
    // The target name is cleared after the load, so a later fade between screens does not load the
    // scene again.
    EXPECT_TRUE(FadeSystem::Instance->SceneName.empty());
}

TEST_F(SceneFlowWithScenes, IconLoadingScreenKeepsTheBarHiddenYetItsFillGatesTheSwitch) {
    MakeFadeSystem();
    Zelk_SFXController* sound = MakeController();
    // Menu music has to be playing already, as the last check watches it give way to the game play
    // track.
    sound->PlayMusicLoop(SoundType::MenusMusic);
    gm->nextScene = Scenes::GamePlay;
    // Stretches the background load over half a second, so the loop below can watch the progress
    // over many frames.
    engine::SceneManager::SetBackgroundLoadSeconds(0.5);
    engine::SceneManager::LoadScene("Loading");
    Step(2);
    auto* loader = engine::FindFirst<Zelk_LoadingScreen>();
    ASSERT_NE(loader, nullptr);
    EXPECT_TRUE(SceneObject::Find("Canvas/Icon")->activeSelf());
    EXPECT_FALSE(loader->LoadingBar->activeSelf());
    auto* fill = loader->LoadingBarFill.Get();
    ASSERT_NE(fill, nullptr);
    EXPECT_FLOAT_EQ(fill->fillAmount(), 0.0f);

    float lastFill = 0;
    bool switchStarted = false;
    bool sawHeldLoad = false;
    for (int i = 0; i < 1200 && engine::SceneManager::GetActiveScene().name == "Loading"; ++i) {
        Step();
        // Looked up again in every round, since the loader goes away with its scene and the
        // pointer from above would then be invalid.
        auto* l = engine::FindFirst<Zelk_LoadingScreen>();
        if (!l) break;
        // At 0.9 the data is loaded and only the activation is held back. Seeing this before
        // LevelLoadComplete proves that the loader waits for the bar and not for the disk.
        if (l->Async && !l->LevelLoadComplete && l->Async->Progress() >= 0.9f) sawHeldLoad = true;
        if (l->LevelLoadComplete && !switchStarted) {
            switchStarted = true;
            EXPECT_GE(l->LoadingBarFill->fillAmount(), 0.98f) << "the switch starts only once the fill is nearly full";
        }
        // The fill may pause but never run backwards, even though the bar is hidden and only
        // serves as the gate here.
        EXPECT_GE(l->LoadingBarFill->fillAmount(), lastFill);
        lastFill = l->LoadingBarFill->fillAmount();
    }
    EXPECT_TRUE(sawHeldLoad) << "the load waits at 0.9 while the bar catches up";
    EXPECT_TRUE(switchStarted);
    EXPECT_EQ(engine::SceneManager::GetActiveScene().name, "GamePlay");
    // Activating the game-play scene cross-fades to its music.
    EXPECT_FALSE(sound->Initialized);
    // The new clip comes in only after the old one has faded, so up to 240 frames are allowed for
    // the change.
    ASSERT_TRUE(E().StepUntil([&] { return sound->BGAudioSource->clip->name == "play"; }, 240, kFrame));
}

}  // namespace
