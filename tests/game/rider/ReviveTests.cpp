// A revive on the road: the rider crashes, the rewarded video is watched to its end, he
// stands up behind the crash and rides on after the count-in, within the same play.
#include <gmock/gmock.h>

#include "platform/engine/core/Time.h"
#include "tests/game/rider/RiderFixture.h"

using namespace ridertest;

namespace {

class Revive : public RiderTest {
protected:
    // A fresh play whose stretch has a zone starting at z 3 that reaches far ahead, ridden to z 2.
    void RideIntoAZone() {
        Restart();
        Enable();
        engine::SceneObject* end = Trigger("EndSlowMo", 300);
        StretchStart(-2.0f, end);
        Trigger("StartSlowMoLeft", 3);
        ASSERT_TRUE(RideTo(2.0f));
    }

    void SetUp() override {
        RiderTest::SetUp();
        Prepare();
    }
    // Revives on, a video ready, a two-second count-in.
    void Prepare() {
        StartMediation();
        gp->EnableReviveSystem = true;
        gp->ReviveCountdown = 5;
        gp->ReviveCountIn = 2;
    }
    void Restart() {
        RiderTest::Restart();
        Prepare();
    }
    // The video of the revive offer watched to its end: the count-in begins.
    void WatchTheVideo() {
        auto& mediation = sdk::SdkService::Current().mediation();
        ASSERT_TRUE(E().StepUntil([] { return sdk::SdkService::Current().mediation().IsRewardedVideoAvailable(); }, 600, kFrame));
        Step(2);
        ASSERT_TRUE(gp->ReviveOfferShown());
        gp->Revive();
        Step(2);
        ASSERT_TRUE(mediation.IsOverlayShown()) << "the rewarded video";
        Step(80);
        mediation.CloseOverlay();
        Step();
        ASSERT_FALSE(pm->IsDead);
        ASSERT_FALSE(gp->GameEnded);
    }
    void CrashAndRevive() {
        pm->PlayerDie(true);
        ASSERT_NO_FATAL_FAILURE(WatchTheVideo());
    }
};

// Leaving the play during the revive's count-in ends it: the rider reset for the menu stays
// where he is, and the count-in shows no more.
TEST_F(Revive, LeavingDuringTheCountInEndsIt) {
    enum class Leave { PauseThenMenu, Hidden };
    for (Leave leave : {Leave::PauseThenMenu, Leave::Hidden}) {
        SCOPED_TRACE(leave == Leave::PauseThenMenu ? "pause, then menu" : "game play hidden");
        Restart();
        pm->InitPosition = {0, 0, 0};
        Enable();
        RideTo(5.0f);
        ASSERT_NO_FATAL_FAILURE(CrashAndRevive());
        ASSERT_FALSE(GM().StartGame) << "still counting in";
        Step(20);
        if (leave == Leave::PauseThenMenu) {
            gp->PauseGame();
            Step(10);
            gp->LoadMainMenu();
        } else {
            root->SetActive(false);
        }
        const engine::Vector3 at = rider->transform().position();
        Step(240);  // four real seconds: past the count-in's "GO"
        EXPECT_FALSE(GM().StartGame) << "no ride under the menu";
        EXPECT_LT(engine::Vector3::Distance(rider->transform().position(), at), 1e-4f);
        EXPECT_FALSE(gp->StartCounterObject->activeSelf());
    }
}

// A revive inside a zone keeps the camera's framing where it had got to: the action offset
// that slid forward during the zone is not set back to its start, so nothing swings.
TEST_F(Revive, TheCameraKeepsTheZonesFramingAcrossTheHold) {
    cam->RotCamLerpSpeed = 120;
    cam->ZLerpSpeed = 1.5f;
    cam->LeftActionStatepos = {5, 6, -17};
    cam->LeftActionStateRot = {-9, 0, 6};
    cam->RightActionStatepos = {-5, 6, -17};
    Enable();
    engine::SceneObject* end = Trigger("EndSlowMo", 400);
    StretchStart(1.5f, end);
    Trigger("StartSlowMoLeft", 3);
    RideTo(4.0f);
    ASSERT_TRUE(pm->SlowMoStart);
    Step(300);  // five real seconds in the zone: the offset slides forward
    const float slid = cam->LeftActionStatepos.z;
    ASSERT_GT(slid, -16.0f);
    // Where the camera stands seen from the rider (he is set back a little at the revive).
    auto framing = [&] { return rider->transform().InverseTransformPoint(camera->transform().position()); };
    const engine::Vector3 atTheCrash = framing();
    pm->PlayerDie(true);
    ASSERT_NO_FATAL_FAILURE(WatchTheVideo());
    EXPECT_NEAR(cam->LeftActionStatepos.z, slid, 0.1f) << "the slid offset is kept";
    EXPECT_TRUE(cam->ActionState && cam->OnLeft);
    Step(60);  // a second of the count-in, the rider standing still
    EXPECT_LT(engine::Vector3::Distance(framing(), atTheCrash), 1.0f) << "the camera swung to another framing";
}

// A revived play is still one play: its loss is paid once and it counts once in PlayCount,
// however it ends after the revive.
TEST_F(Revive, ARevivedPlayPaysTheLossAndCountsOnce) {
    enum class Then { CrashAgain, Win };
    for (Then then : {Then::CrashAgain, Then::Win}) {
        SCOPED_TRACE(then == Then::CrashAgain ? "crashes again" : "wins");
        Restart();
        gp->EnableRewardSystem = true;
        gp->GameReward.BaseAmount = 10;
        gp->GameReward.MultiplierCondition = Marlowood::Zelkora::RewardMultipliers::Level;
        Save().Level = 3;
        gp->FirstRateDisplayInterval = 100;  // no rating prompt resets the count here
        Enable();
        RideTo(5.0f);
        pm->PlayerDie(true);
        Step(2);
        ASSERT_EQ(Save().Coins, 10) << "the loss pays";
        ASSERT_EQ(GM().PlayCount, 1);
        ASSERT_NO_FATAL_FAILURE(WatchTheVideo());
        ASSERT_TRUE(E().StepUntil([&] { return GM().StartGame; }, 600, kFrame));
        Step(30);
        if (then == Then::CrashAgain) {
            pm->PlayerDie(false);
            Step(2);
            ASSERT_TRUE(gp->GameLooseDialogue->activeSelf());
            EXPECT_EQ(Save().Coins, 10) << "the loss is paid once";
            EXPECT_TRUE(gp->RewardPanel->activeSelf());
            EXPECT_EQ(gp->RewardText->text, "10") << "the dialog shows what the loss paid";
        } else {
            gp->LevelFinished();
            Step(2);
            ASSERT_TRUE(gp->GameWinDialogue->activeSelf());
            EXPECT_EQ(Save().Coins, 10 + 30) << "the loss paid, then the win of level 3";
        }
        EXPECT_EQ(GM().PlayCount, 1) << "one play";
        // The next play counts and pays again.
        gp->ReloadGame();
        Step(2);
        pm->PlayerDie(true);
        Step(2);
        EXPECT_EQ(GM().PlayCount, 2);
    }
}

// A revive never puts the rider back into a trigger he had left: crashed a little past a
// closed zone's start, he stands up past it and the zone stays closed. Still inside the
// trigger, he goes back no further than where he first touched it.
TEST_F(Revive, NoTriggerHeHadLeftIsEnteredAgain) {
    // His box is 2 deep, the zone's start 1 deep at z 3: he touches it from z 1.5 and has
    // left it from z 4.5.
    struct Case {
        float crashAt;
        float standsFrom, standsTo;  // where he stands up
    };
    const Case cases[] = {{4.0f, 1.5f, 1.75f}, {5.0f, 4.5f, 4.6f}, {6.0f, 4.5f, 4.6f}, {7.4f, 4.5f, 4.6f}, {9.0f, 6.0f, 6.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE("crash at " + std::to_string(c.crashAt));
        ASSERT_NO_FATAL_FAILURE(RideIntoAZone());
        ASSERT_TRUE(pm->SlowMoStart);
        GM().PackagesEnd = true;  // the last parcel thrown: the zone closes
        Step();
        ASSERT_FALSE(pm->SlowMoStart);
        ASSERT_TRUE(RideTo(c.crashAt - 0.05f));
        rider->transform().SetPosition({0, 0, c.crashAt});
        pm->PlayerDie(true);
        ASSERT_NO_FATAL_FAILURE(WatchTheVideo());
        EXPECT_GE(RiderZ(), c.standsFrom);
        EXPECT_LE(RiderZ(), c.standsTo + 1e-3f);
        ASSERT_TRUE(E().StepUntil([&] { return GM().StartGame; }, 600, kFrame));
        Step(30);
        EXPECT_FALSE(pm->SlowMoStart) << "the closed zone opened again";
        EXPECT_TRUE(GM().PackagesEnd);
        EXPECT_FLOAT_EQ(engine::Time::timeScale(), 1.0f);
    }
}

// The count-in after a revive inside a zone runs at the zone's time scale, also after a pause
// and resume during it; the landing-point pad stays off until "GO" (a parcel taken into the
// hand before the ride goes on would vanish).
TEST_F(Revive, TheCountInInAZoneKeepsItsScaleAndThePadWaitsForGo) {
    for (bool pause : {false, true}) {
        SCOPED_TRACE(pause ? "paused and resumed during the count-in" : "no pause");
        ASSERT_NO_FATAL_FAILURE(RideIntoAZone());
        Step(10);
        ASSERT_TRUE(pm->SlowMoStart);
        pm->PlayerDie(true);
        ASSERT_NO_FATAL_FAILURE(WatchTheVideo());
        ASSERT_FALSE(GM().StartGame);
        EXPECT_FLOAT_EQ(engine::Time::timeScale(), pm->Timeslowdown);
        EXPECT_TRUE(PadOff(landPad) && PadOff(controlPad)) << "no pad before GO";
        if (pause) {
            Step(20);
            gp->PauseGame();
            Step(30);
            gp->ResumeGame();
        }
        Step(20);
        ASSERT_FALSE(GM().StartGame);
        EXPECT_FLOAT_EQ(engine::Time::timeScale(), pm->Timeslowdown) << "the zone's scale through the count-in";
        EXPECT_TRUE(PadOff(landPad)) << "no pad before GO";
        ASSERT_TRUE(E().StepUntil([&] { return GM().StartGame; }, 600, kFrame));
        Step();
        EXPECT_TRUE(PadOn(landPad)) << "the pad at GO";
        EXPECT_TRUE(PadOff(controlPad));
        EXPECT_FLOAT_EQ(engine::Time::timeScale(), pm->Timeslowdown);
    }
}

}  // namespace
