// The whole road of one level, from the scene asset: count-in, the delivery stretch and its
// slow-motion zone, the level end; a loss on the way; and the next play after a win.
#include <gmock/gmock.h>

#include "kit/shell/Zelk_InterfaceController.h"
#include "monetisation/Tessel.h"
#include "platform/engine/core/SceneManager.h"
#include "platform/engine/core/Time.h"
#include "tests/game/rider/RiderFixture.h"

using namespace ridertest;
using gameplaytest::GameManager;
using gameplaytest::SaveData;

namespace {

class Road : public testsupport::EngineTest {
protected:
    static constexpr double kDt = 0.05;  // real seconds per frame; the zone takes ~1000 frames

    static void SetUpTestSuite() { RegisterStandIns(); }

    void SetUp() override {
        EngineTest::SetUp();
        SaveData::Instance = std::make_shared<SaveData>();
        SaveData::Instance->Level = 3;
        engine::SceneManager::LoadScene("RiderRoad");
        Step();
        for (const auto& line : engine::Log::Captured())
            ASSERT_NE(line.level, engine::LogLevel::Error) << "the scene loads cleanly: " << line.text;
        // What the main menu does before game play is shown: the road stands.
        GameManager::Instance().LevelSpawnerRef = engine::SceneObject::Find("LevelSpawner");
        // The mediation controller counts as started: no consent check holds time mid-ride.
        if (auto* tessel = Marlowood::Tessel::Tessel::Instance()) tessel->IsInitialized = true;
        gamePlay = &engine::SceneObject::Find("Canvas")->transform().Find("GamePlay")->sceneObject();
        gp = gamePlay->GetComponent<gameplaytest::Zelk_GamePlay>();
        riderObject = engine::SceneObject::Find("Rider");
        rider = riderObject->GetComponent<PlayerMovement>();
        ASSERT_TRUE(gp && rider);
    }

    // "Play" on the main menu: the interface controller swaps the screens under a fade.
    void Play() {
        Marlowood::Zelkora::Zelk_InterfaceController::Instance->StartGamePlay();
        ASSERT_TRUE(Until([&] { return gamePlay->activeSelf(); }, 200));
        EXPECT_FALSE(engine::SceneObject::Find("Canvas")->transform().Find("MainMenu")->sceneObject().activeSelf());
    }
    // Next or retry on a result dialog; the screens swap under a fade.
    void Next() {
        gp->ReloadGame();
        ASSERT_TRUE(Until([&] { return !gp->GameEnded; }, 200));
        Step(1, kDt);
    }

    // Steps until the predicate holds; true when it did within the limit.
    template <class P> bool Until(P&& predicate, int maxFrames = 4000) {
        return E().StepUntil(std::forward<P>(predicate), maxFrames, kDt);
    }
    // Rides one play to its end and reports what was seen on the way.
    struct Ride {
        bool countIn = false, stretch = false, zone = false, slowMotion = false, won = false;
    };
    Ride RideToTheEnd() {
        Ride seen;
        seen.countIn = gp->StartCounterObject->activeSelf();
        for (int frame = 0; frame < 4000 && !gp->GameWinDialogue->activeSelf(); ++frame) {
            Step(1, kDt);
            seen.stretch |= static_cast<bool>(rider->SlwMoEndRef);
            seen.zone |= rider->SlowMoStart;
            seen.slowMotion |= engine::Time::timeScale() == 0.05f;
        }
        seen.won = gp->GameWinDialogue->activeSelf();
        return seen;
    }

    engine::SceneObject* gamePlay = nullptr;
    engine::SceneObject* riderObject = nullptr;
    gameplaytest::Zelk_GamePlay* gp = nullptr;
    PlayerMovement* rider = nullptr;
};

TEST_F(Road, ALevelRiddenFromTheCountInToTheWin) {
    Play();
    const Ride seen = RideToTheEnd();
    EXPECT_TRUE(seen.countIn);
    EXPECT_TRUE(seen.stretch);
    EXPECT_TRUE(seen.zone);
    EXPECT_TRUE(seen.slowMotion);
    ASSERT_TRUE(seen.won);
    EXPECT_FALSE(gp->StartCounterObject->activeSelf());
    EXPECT_TRUE(gp->GameWinTitleObject->activeSelf());
    EXPECT_EQ(SaveData::Instance->Level, 4);
    EXPECT_EQ(SaveData::Instance->Coins, 30);
    EXPECT_EQ(gp->RewardText->text, "30");
    EXPECT_TRUE(gp->AccuracyFillBar->activeSelf());
    EXPECT_TRUE(gp->BadRatioImg->activeSelf());  // no targets on this road
    EXPECT_FLOAT_EQ(engine::Time::timeScale(), 1.0f);
    const float z = riderObject->transform().position().z;
    Step(20, kDt);
    EXPECT_FLOAT_EQ(riderObject->transform().position().z, z);  // the rider stopped
}

TEST_F(Road, AKnockDownInTheZoneLosesTheLevel) {
    Play();
    ASSERT_TRUE(Until([&] { return rider->SlowMoStart; }));
    rider->PlayerDie(true);
    ASSERT_TRUE(Until([&] { return gp->GameLooseDialogue->activeSelf(); }, 1000));
    EXPECT_FALSE(gp->GameWinDialogue->activeSelf());
    EXPECT_EQ(SaveData::Instance->Level, 3);
    EXPECT_EQ(SaveData::Instance->Coins, 10);
    EXPECT_FLOAT_EQ(engine::Time::timeScale(), 1.0f);  // the crash left the slow motion
}

TEST_F(Road, NextAfterAWinIsAFreshWinnablePlayOfTheSavedLevel) {
    Play();
    ASSERT_TRUE(RideToTheEnd().won);
    engine::SceneObject* firstRoad = GameManager::Instance().LevelSpawnerRef.Get();
    Next();
    EXPECT_TRUE(gamePlay->activeSelf());
    EXPECT_FALSE(gp->GameWinDialogue->activeSelf());
    engine::SceneObject* secondRoad = GameManager::Instance().LevelSpawnerRef.Get();
    ASSERT_NE(secondRoad, nullptr);
    EXPECT_NE(secondRoad, firstRoad);
    EXPECT_EQ(engine::FindAll<engine::BoxCollider>().size(), 5u);  // one road and the rider
    EXPECT_LT(riderObject->transform().position().z, 2.0f);        // back at his start
    EXPECT_FALSE(rider->IsDead);
    EXPECT_EQ(gp->currentLevel, 4);

    const Ride again = RideToTheEnd();
    EXPECT_TRUE(again.zone);
    ASSERT_TRUE(again.won);
    EXPECT_EQ(SaveData::Instance->Level, 5);
    EXPECT_EQ(SaveData::Instance->Coins, 30 + 40);
}

TEST_F(Road, RetryAfterALossRidesTheSameLevelAgain) {
    Play();
    ASSERT_TRUE(Until([&] { return rider->SlowMoStart; }));
    rider->PlayerDie(false);
    ASSERT_TRUE(Until([&] { return gp->GameLooseDialogue->activeSelf(); }, 1000));
    Next();
    EXPECT_FALSE(rider->IsDead);
    EXPECT_FALSE(gp->GameLooseDialogue->activeSelf());
    ASSERT_TRUE(RideToTheEnd().won);
    EXPECT_EQ(SaveData::Instance->Level, 4);
}

TEST_F(Road, MenuFromALossResetsTheRiderAndShowsTheMainMenu) {
    Play();
    ASSERT_TRUE(Until([&] { return rider->SlowMoStart; }));
    rider->PlayerDie(false);
    ASSERT_TRUE(Until([&] { return gp->GameLooseDialogue->activeSelf(); }, 1000));
    gp->LoadMainMenu();
    EXPECT_EQ(riderObject->transform().position(), (engine::Vector3{0, 0, 0}));
    EXPECT_FALSE(rider->IsDead);
    engine::SceneObject* menu = &engine::SceneObject::Find("Canvas")->transform().Find("MainMenu")->sceneObject();
    ASSERT_TRUE(Until([&] { return menu->activeSelf(); }, 200));
    EXPECT_FALSE(gamePlay->activeSelf());
    Step(1, kDt);
    EXPECT_FALSE(GameManager::Instance().LevelSpawnerRef);  // the road went with game play
    EXPECT_FLOAT_EQ(engine::Time::timeScale(), 1.0f);
}

}  // namespace
