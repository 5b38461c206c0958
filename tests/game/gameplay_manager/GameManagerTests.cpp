// The game manager: its persistent service objects, the one-shot initialisation, the save
// record it loads and the forwarders to the game-play controller.
#include "game/gameplay/GameManager.h"

#include <gtest/gtest.h>

#include <vector>

#include "game/gameplay/GameplayTypes.h"
#include "game/gameplay/Zelk_Demo.h"
#include "game/gameplay/Zelk_GamePlay.h"
#include "kit/core/SaveData.h"
#include "kit/core/ServiceHooks.h"
#include "kit/core/Zelk_SaveSystem.h"
#include "platform/engine/core/Engine.h"
#include "platform/engine/core/SceneManager.h"
#include "platform/engine/ui/Text.h"
#include "platform/storage/Files.h"
#include "tests/support/EngineFixture.h"

namespace {

using Marlowood::Zelkora::Hooks;
using Marlowood::Zelkora::SaveData;
using Marlowood::Zelkora::Zelk_SaveSystem;
using Marlowood::Zelkora::GamePlay::GameManager;
using Marlowood::Zelkora::GamePlay::Zelk_Demo;

// Stand-ins for the services the layers above register.
class FakeFade : public engine::Component {};
// An empty marker: the tests and the tesselExists hook recognise the service by this component's
// type.
class FakeTessel : public engine::Component {};

// Counts exact name matches over all the engine's objects. A lookup by name gives one object and
// could not reveal a duplicate.
int CountNamed(const char* name) {
    int n = 0;
    for (engine::SceneObject* o : engine::Engine::Current().AllObjects()) n += o->name == name ? 1 : 0;
    return n;
}

// The hooks are shared by the whole process, so each test works on them between a copy taken in
// SetUp and its return in TearDown.
class GameManagerTest : public testsupport::EngineTest {
protected:
    void SetUp() override {
        RegisterGameplayTypes();
        registeredHooks = Hooks();
        EngineTest::SetUp();
    }
    // The hooks go back before the engine is torn down. Those set by the tests capture this
    // fixture or locals of the test body by reference, and the locals are already gone here, so a
    // late call would reach dead variables.
    void TearDown() override {
        Hooks() = registeredHooks;
        EngineTest::TearDown();
    }
    // Puts the fakes behind the hooks. tesselExists answers from the scene itself, so a FakeTessel
    // that a test created by hand counts as an existing service.
    void InstallServiceHooks() {
        Hooks().addFadeSystem = [this](engine::SceneObject& o) {
            o.AddComponent<FakeFade>();
            ++fadesAdded;
        };
        Hooks().tesselExists = [] { return engine::FindFirst<FakeTessel>() != nullptr; };
        Hooks().addTessel = [this](engine::SceneObject& o) {
            // Created before the instance is stored: the service must not reach back into it.
            sawInstanceWhileCreating = GameManager::HasInstance();
            o.AddComponent<FakeTessel>();
        };
    }
    // The tests read and write this file directly, past the save system, to plant damaged content
    // or see whether it was touched.
    std::string SavePath() const { return (dataDir / "SavedGame.json").string(); }

    Marlowood::Zelkora::ServiceHooks registeredHooks;  // the layers' own, put back after each test
    int fadesAdded = 0;
    bool sawInstanceWhileCreating = false;
};

TEST_F(GameManagerTest, TheFirstAccessCreatesTheServiceObjectsOnce) {
    InstallServiceHooks();
    // Asking whether there is an instance must not create one.
    EXPECT_FALSE(GameManager::HasInstance());
    GameManager& gm = GameManager::Instance();
    EXPECT_EQ(&GameManager::Instance(), &gm);
    EXPECT_EQ(CountNamed("FadeSystem"), 1);
    EXPECT_EQ(CountNamed("Tessel"), 1);
    EXPECT_EQ(fadesAdded, 1);
    // False is also the starting value, so this counts together with the FakeTessel check below,
    // which shows that the hook did run.
    EXPECT_FALSE(sawInstanceWhileCreating);
    ASSERT_NE(engine::SceneObject::Find("Tessel"), nullptr);
    EXPECT_NE(engine::SceneObject::Find("Tessel")->GetComponent<FakeTessel>(), nullptr);
    EXPECT_TRUE(engine::SceneObject::Find("FadeSystem")->keptAcrossLoads());

    // Neither passing frames nor a further access may add a second set of service objects.
    Step(2);
    GameManager::Instance();
    EXPECT_EQ(CountNamed("FadeSystem"), 1);
    EXPECT_EQ(CountNamed("Tessel"), 1);

    // The initial state of a run.
    EXPECT_EQ(gm.CurrentLevel, 1);
    EXPECT_TRUE(gm.FirstLaunch);
    EXPECT_TRUE(gm.PackagesEnd);
    EXPECT_FALSE(gm.StartGame);
    EXPECT_FALSE(gm.GamePaused);
    EXPECT_EQ(gm.Score, 0);
    EXPECT_FALSE(gm.GC);
}

TEST_F(GameManagerTest, AnExistingMediationControllerIsKept) {
    struct Case {
        const char* what;
        bool hooks;
    };
    for (const Case& c : {Case{"with the monetisation layer", true}, Case{"without it", false}}) {
        SCOPED_TRACE(c.what);
        // Emptying the hooks matters for the second row: with no tesselExists to ask, the manager
        // must still leave a single object named Tessel.
        Hooks() = {};
        if (c.hooks) InstallServiceHooks();
        engine::SceneObject* existing = engine::SceneObject::Create("Tessel");
        existing->AddComponent<FakeTessel>();
        GameManager::Instance();
        EXPECT_EQ(CountNamed("FadeSystem"), 1);
        EXPECT_EQ(CountNamed("Tessel"), 1);
        // Drops the manager and the objects of this row, so the next one begins with its own first
        // access.
        StartEngine();
    }
}

TEST_F(GameManagerTest, EachStartOfTheAppBeginsWithAFreshManager) {
    // Both values are moved off their initial state, or a manager that survived the restart would
    // look like a fresh one.
    GameManager::Instance().Score = 40;
    GameManager::Instance().FirstLaunch = false;
    StartEngine();
    EXPECT_FALSE(GameManager::HasInstance());
    EXPECT_EQ(GameManager::Instance().Score, 0);
    EXPECT_TRUE(GameManager::Instance().FirstLaunch);
    EXPECT_EQ(CountNamed("FadeSystem"), 1);
}

TEST_F(GameManagerTest, TwoSubscribersEachInitialiseOnceInTheirOwnCall) {
    GameManager& gm = GameManager::Instance();
    std::vector<std::string> runs;
    // The callback runs inside this call and is then unsubscribed: the two later InitializeGame
    // calls must not add "first" again.
    gm.InitializeGameOnce([&] { runs.push_back("first"); });
    EXPECT_EQ(runs, (std::vector<std::string>{"first"}));
    ASSERT_TRUE(SaveData::Instance);
    EXPECT_TRUE(storage::Exists(SavePath()));

    // The pattern written out, as a component does it.
    engine::CallbackId id = 0;
    // Add returns the id after the lambda is built, so the lambda must capture it by reference; a
    // copy would hold 0 and remove nothing of its own. The removal happens while the event is
    // being raised, which the event has to allow.
    id = gm.OnGameInitialized.Add([&] {
        gm.OnGameInitialized.Remove(id);
        runs.push_back("second");
    });
    gm.InitializeGame();
    EXPECT_EQ(runs, (std::vector<std::string>{"first", "second"}));
    gm.InitializeGame();
    EXPECT_EQ(runs.size(), 2u);
    EXPECT_TRUE(gm.OnGameInitialized.Empty());
}

TEST_F(GameManagerTest, ALoadedRecordIsNotReadAgainButCallbacksStillRun) {
    GameManager& gm = GameManager::Instance();
    gm.InitializeGame();  // no callbacks: only the load
    ASSERT_TRUE(SaveData::Instance);
    SaveData::Instance->Coins = 75;
    ASSERT_TRUE(Zelk_SaveSystem::SaveProgress());
    SaveData::Instance->Coins = 80;  // in memory, not saved
    // Three states are now distinct: 75 was saved, 80 is in memory and the file is unreadable.
    // Reading the file again would lose the 80, and saving would replace the text, so the checks
    // below rule out both.
    storage::WriteFileAtomic(SavePath(), "not json at all");

    int raised = 0;
    gm.InitializeGameOnce([&] { ++raised; });
    EXPECT_EQ(raised, 1);
    EXPECT_EQ(SaveData::Instance->Coins, 80);
    EXPECT_EQ(storage::ReadFile(SavePath()), "not json at all");
}

TEST_F(GameManagerTest, ADamagedSaveStillGivesAUsableRecordAndTheCallbacks) {
    storage::CreateFolders(dataDir.string());
    // The JSON breaks off after Coins. The record is reset as a whole: the callback must see 0
    // coins, not the 5000 that could still be read.
    storage::WriteFileAtomic(SavePath(), "{\"Coins\": 5000, \"Level\": ");
    int raised = 0;
    // -1 marks a callback that never ran or found no record, which keeps both apart from a record
    // with 0 coins.
    int coinsSeen = -1;
    GameManager::Instance().InitializeGameOnce([&] {
        ++raised;
        coinsSeen = SaveData::Instance ? SaveData::Instance->Coins : -1;
    });
    EXPECT_EQ(raised, 1);
    EXPECT_EQ(coinsSeen, 0);
    EXPECT_TRUE(engine::Log::CapturedContains("Save file modification detected, Resetting your progress !"));
}

TEST_F(GameManagerTest, TheStartCounterHookIsRaisedOnlyWhenSubscribed) {
    GameManager& gm = GameManager::Instance();
    gm.StartCounterComplete();  // empty: nothing happens
    // The call made before anyone subscribed is not kept for later, so the count ends at 1, not 2.
    int raised = 0;
    gm.OnStartCounterCompleted.Add([&] { ++raised; });
    gm.StartCounterComplete();
    EXPECT_EQ(raised, 1);
}

// With no controller to find, InitializeGC leaves GC empty. The score lives in the manager and
// still adds up, 5 + 7 = 12, while the win, loss and reward calls must return without harm.
TEST_F(GameManagerTest, ForwardersWithoutAControllerOnlyKeepTheScore) {
    GameManager& gm = GameManager::Instance();
    gm.InitializeGC();
    EXPECT_FALSE(gm.GC);
    gm.UpdateScore(5);
    gm.UpdateScore(7);
    gm.GameWin();
    gm.GameLoose();
    gm.UpdateRewards(500);
    EXPECT_EQ(gm.Score, 12);
}

TEST_F(GameManagerTest, ForwardersReachTheControllerWhileItLives) {
    using Marlowood::Zelkora::GamePlay::Zelk_GamePlay;
    engine::SceneObject* screen = engine::SceneObject::Create("GamePlay", nullptr, true);
    auto* scoreText = engine::SceneObject::Create("Score", screen, true)->AddComponent<engine::Text>();
    auto* rewardText = engine::SceneObject::Create("Reward", screen, true)->AddComponent<engine::Text>();
    // The screen is switched off before the controller is added, so that enabling waits until its
    // text fields are set.
    screen->SetActive(false);
    auto* controller = screen->AddComponent<Zelk_GamePlay>();
    controller->ScoreText = scoreText;
    controller->RewardText = rewardText;
    screen->SetActive(true);  // the controller registers itself as GC when enabled

    GameManager& gm = GameManager::Instance();
    ASSERT_EQ(gm.GC.Get(), controller);
    ASSERT_TRUE(SaveData::Instance);
    // UpdateRewards shows the reward and does not pay it: the label reads 500 while the saved
    // coins stay as they were.
    const int coins = SaveData::Instance->Coins;
    gm.UpdateScore(4);
    EXPECT_EQ(scoreText->text, "4");
    gm.UpdateRewards(500);
    EXPECT_EQ(rewardText->text, "500");
    EXPECT_EQ(SaveData::Instance->Coins, coins);

    // GC does not keep the controller alive. Once the frame has removed the screen it tests as
    // empty, and the score goes on in the manager: 4 + 1 = 5.
    engine::Destroy(screen);
    Step();
    EXPECT_FALSE(gm.GC);
    gm.UpdateScore(1);  // ignored by the gone controller
    gm.GameWin();
    EXPECT_EQ(gm.Score, 5);
}

TEST_F(GameManagerTest, TheSoundControllerIsAvailableOnlyWhenItsLayerSaysSo) {
    GameManager& gm = GameManager::Instance();
    EXPECT_FALSE(gm.IsSFXControllerAvailable());
    bool alive = true;
    // The hook reads the local variable at each call, so the manager must ask again every time; a
    // remembered answer would fail the last check. With no hook set the answer is false.
    Hooks().sfxControllerAvailable = [&] { return alive; };
    EXPECT_TRUE(gm.IsSFXControllerAvailable());
    alive = false;
    EXPECT_FALSE(gm.IsSFXControllerAvailable());
}

TEST_F(GameManagerTest, TheDemoForwardsAndWarnsWithoutAStore) {
    auto* demo = engine::SceneObject::Create("Demo")->AddComponent<Zelk_Demo>();
    demo->UpdateScore(3);
    EXPECT_EQ(GameManager::Instance().Score, 3);
    // The method is looked up by its name as text, so a rename that still compiles would fail
    // here.
    EXPECT_TRUE(demo->CallMethod("GameWin"));

    demo->OpenStore();
    EXPECT_TRUE(engine::Log::CapturedContains("StoreManager Instace not found !"));

    // The capture starts afresh, or the warning from the first OpenStore would still be found by
    // the last check.
    engine::Log::StartCapture(false);
    std::vector<bool> opened;
    // Returning true reports that a store was opened, which must suppress the warning. The list
    // records that the demo asks for the store once and passes false for stopTime.
    Hooks().openStore = [&](bool stopTime) {
        opened.push_back(stopTime);
        return true;
    };
    demo->OpenStore();
    EXPECT_EQ(opened, (std::vector<bool>{false}));
    EXPECT_FALSE(engine::Log::CapturedContains("StoreManager Instace not found !"));
}

}  // namespace
