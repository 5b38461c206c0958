// The rider riding by himself: speed, heading, the trigger table, slow-motion zones with the
// delivery timer, death and reset.
#include <gmock/gmock.h>

#include <cmath>

#include "platform/engine/core/Time.h"
#include "tests/game/rider/RiderFixture.h"

using namespace ridertest;
using Marlowood::Zelkora::ZelkSettings;

namespace {

class Riding : public RiderTest {};

TEST_F(Riding, SpeedGrowsByTheLerpStepAndHoldsAtTheTopSpeed) {
    Enable();
    const double dt = 1.0 / 50.0;
    for (int frame = 1; frame <= 50; ++frame) {
        Step(1, dt);
        ASSERT_NEAR(pm->ActualSpeed, 0.2f * frame, 1e-4) << "frame " << frame;
    }
    Step(3, dt);  // one frame may pass the top speed; the next sets it back
    EXPECT_FLOAT_EQ(pm->ActualSpeed, 10.0f);
    const float z = RiderZ();
    Step(1, dt);
    EXPECT_NEAR(RiderZ() - z, 10.0f * dt, 1e-4);
}

TEST_F(Riding, TheRiderWaitsForTheGameAndStopsWhilePaused) {
    Step(10);
    EXPECT_FLOAT_EQ(RiderZ(), 0);  // game play not shown yet
    Enable();
    Step(10);
    const float z = RiderZ();
    EXPECT_GT(z, 0);
    gp->PauseGame();
    Step(10);
    EXPECT_TRUE(pm->StopBike);
    const float paused = RiderZ();
    EXPECT_NEAR(paused, z, 0.05f);  // at most the frame in which the pause was noticed
    Step(10);
    EXPECT_FLOAT_EQ(RiderZ(), paused);
    gp->ResumeGame();
    Step(10);
    EXPECT_FALSE(pm->StopBike);
    EXPECT_GT(RiderZ(), paused);
}

TEST_F(Riding, TurnTriggersSetTheHeadingAndBlockFurtherTurnsForTheWait) {
    Enable();
    Trigger("Rotate90", 3);  // met when the rider's front reaches 2.5
    RideTo(2.0f);
    EXPECT_TRUE(pm->RotatePlayer90);
    EXPECT_TRUE(pm->StartRotation);
    EXPECT_TRUE(PadOff(landPad));
    EXPECT_TRUE(PadOff(controlPad));
    // After WaitBeforeRotation (2 scaled seconds) the rider pad comes back.
    Step(110);
    EXPECT_TRUE(pm->StartRotation);
    Step(15);
    EXPECT_FALSE(pm->StartRotation);
    EXPECT_TRUE(PadOff(landPad));
    EXPECT_TRUE(PadOn(controlPad));
    // The heading eases toward +90 degrees.
    Step(300);
    EXPECT_NEAR(rider->transform().eulerAngles().y, 90, 1);
}

TEST_F(Riding, TurnRulesByTag) {
    // Each row: the flags before, the tag met, the flags after (90, -90, 0, turning).
    struct Flags {
        bool p90, n90, zero, turning;
    };
    struct Case {
        const char* name;
        Flags before;
        const char* tag;
        Flags after;
    };
    const Case cases[] = {
        {"Rotate90 twice: the second is ignored", {true, false, false, false}, "Rotate90", {true, false, false, false}},
        {"Rotate90 during a turn is ignored", {false, false, false, true}, "Rotate90", {false, false, false, true}},
        {"Rotate-90 turns", {false, false, false, false}, "Rotate-90", {false, true, false, true}},
        {"Rotate0 whenever no turn runs", {true, false, false, false}, "Rotate0", {false, false, true, true}},
        {"Rotate0 again at 0 degrees", {false, false, true, false}, "Rotate0", {false, false, true, true}},
        {"Rotate0 during a turn is ignored", {false, true, false, true}, "Rotate0", {false, true, false, true}},
    };
    Enable();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pm->RotatePlayer90 = c.before.p90;
        pm->RotatePlayerInv90 = c.before.n90;
        pm->RotatePlayer0 = c.before.zero;
        pm->StartRotation = c.before.turning;
        engine::SceneObject* t = Trigger(c.tag, 100);
        pm->OnTriggerEntered(*t->GetComponent<engine::Collider>());
        EXPECT_EQ(pm->RotatePlayer90, c.after.p90);
        EXPECT_EQ(pm->RotatePlayerInv90, c.after.n90);
        EXPECT_EQ(pm->RotatePlayer0, c.after.zero);
        EXPECT_EQ(pm->StartRotation, c.after.turning);
        pm->StopAllRoutines();
    }
}

TEST_F(Riding, HeadingRule) {
    struct Case {
        bool p90, n90;
        float yaw;
    };
    const Case cases[] = {{false, false, 0}, {true, false, 90}, {false, true, 270}, {true, true, 90}};
    for (const Case& c : cases) {
        pm->RotatePlayer90 = c.p90;
        pm->RotatePlayerInv90 = c.n90;
        EXPECT_NEAR(pm->TargetHeading().EulerAngles().y, c.yaw, 1e-3);
    }
}

TEST_F(Riding, TurnsAndZoneStartsClearTheLeans) {
    Enable();
    ik->LeanLeft();
    ik->LeanForward();
    Trigger("Rotate90", 2);
    RideTo(1.0f);
    EXPECT_FALSE(ik->LeftLean || ik->RightLean || ik->ForwardLean || ik->BackLean);
}

TEST_F(Riding, StretchStartNotesTheZoneEndAndTheTrackSide) {
    Enable();
    engine::SceneObject* end = Trigger("EndSlowMo", 50);
    engine::SceneObject* rightTrack = engine::SceneObject::Create("Track");
    rightTrack->tag = "rightsidetrack";
    StretchStart(3, end, rightTrack);
    RideTo(2.0f);
    EXPECT_EQ(pm->SlwMoEndRef.Get(), &end->transform());
    EXPECT_TRUE(pm->RightSideTrack);
    engine::SceneObject* leftTrack = engine::SceneObject::Create("Track2");
    StretchStart(6, end, leftTrack);
    RideTo(5.0f);
    EXPECT_FALSE(pm->RightSideTrack);
}

class Zones : public RiderTest {
protected:
    void SetUp() override {
        RiderTest::SetUp();
        Enable();
        // The rider's front is 1 ahead of him and a trigger 1 deep: he meets a trigger at z
        // when he reaches z - 1.5.
        zoneEnd = Trigger("EndSlowMo", 25);
        StretchStart(2, zoneEnd);
        Trigger("StartSlowMoLeft", 10);
    }
    // Rides at normal speed to just before the zone, then into it in frames of 0.05 s.
    void EnterZone() {
        RideTo(8.0f);
        ASSERT_FALSE(pm->SlowMoStart);
        RideTo(8.6f, 0.05);
        ASSERT_TRUE(pm->SlowMoStart);
    }
    void LeaveZone() {
        ASSERT_TRUE(E().StepUntil([&] { return !pm->SlowMoStart; }, 4000, 0.05));
        Step(1, 0.05);
    }
    engine::SceneObject* zoneEnd = nullptr;
};

TEST_F(Zones, ZoneStartSlowsTimeOpensThrowingAndSwapsThePads) {
    RideTo(8.0f);
    const float normalTop = pm->MaxBikeSpeed;
    EXPECT_TRUE(PadOn(controlPad));
    RideTo(8.6f, 0.05);
    EXPECT_TRUE(pm->SlowMoStart);
    EXPECT_FALSE(GM().PackagesEnd);
    EXPECT_FLOAT_EQ(engine::Time::timeScale(), 0.05f);
    EXPECT_FLOAT_EQ(pm->MaxBikeSpeed, 4);
    EXPECT_FLOAT_EQ(pm->TempBikeMaxSpeed, normalTop);
    EXPECT_TRUE(PadOn(landPad));
    EXPECT_TRUE(PadOff(controlPad));
    EXPECT_TRUE(launcher->UpdateLine);
    EXPECT_TRUE(rider->GetComponent<engine::LineRenderer>()->enabled());
    EXPECT_TRUE(marker->activeSelf());
    EXPECT_TRUE(cam->ActionState && cam->OnLeft && !cam->StopState);
    EXPECT_LT(cam->LeftActionStatepos.z, -16.5f);  // restarted behind the rider
    // The marker goes to the left landing point, keeping its height.
    const engine::Vector3 m = marker->transform().position();
    EXPECT_NEAR(m.x, -8, 1e-3);
    EXPECT_NEAR(m.y, 0.5f, 1e-3);
}

TEST_F(Zones, TheRiderCoversTheSlowSpeedTimesTheTimeScalePerRealSecond) {
    EnterZone();
    Step(40, 0.05);  // speed settles at 4 scaled units per second
    const float z = RiderZ();
    Step(20, 0.05);  // one real second
    EXPECT_NEAR(RiderZ() - z, 4 * 0.05f, 1e-3);
}

TEST_F(Zones, TimerBarStartsNearEmptyAndFillsTowardTheZoneEnd) {
    EnterZone();
    EXPECT_TRUE(pm->StartCalTime);
    EXPECT_GT(pm->MaxDeliveryTime, 0);
    EXPECT_TRUE(timerBar->activeSelf());
    EXPECT_LT(gp->PlayerDeliveryTimer->fillAmount(), 0.05f);
    float last = gp->PlayerDeliveryTimer->fillAmount();
    for (int i = 0; i < 25; ++i) {
        Step(50, 0.05);
        const float fill = gp->PlayerDeliveryTimer->fillAmount();
        EXPECT_GE(fill, last);
        last = fill;
    }
    EXPECT_GT(last, 0.5f);
}

TEST_F(Zones, DeliveryTimeComesFromTheColliderMaximumCorner) {
    EnterZone();
    // Rebuild the first computation of the zone from where the rider stands now.
    pm->MaxDeliveryTime = 0;
    pm->CalTimeToSLowMoEnd();
    const engine::Vector3 corner = rider->GetComponent<engine::BoxCollider>()->bounds().max();
    const float distance = engine::Vector3::Distance(corner, zoneEnd->transform().position());
    EXPECT_NEAR(pm->MaxDistance, distance, 1e-4);
    EXPECT_NEAR(pm->MaxDeliveryTime, distance / 4, 1e-4);
}

TEST_F(Zones, PassingTheZoneEndRestoresNormalRidingAndClearsTheCounterLater) {
    gp->SetPackagesCount(5);
    gp->PackagesCountUpdate();
    EnterZone();
    LeaveZone();
    EXPECT_GT(RiderZ(), 23.4f);
    EXPECT_TRUE(GM().PackagesEnd);
    EXPECT_FALSE(pm->SlowMoStart);
    EXPECT_FALSE(pm->SlwMoEndRef);
    EXPECT_FLOAT_EQ(pm->MaxBikeSpeed, 10);
    EXPECT_FLOAT_EQ(engine::Time::timeScale(), 1.0f);
    EXPECT_TRUE(PadOff(landPad));
    EXPECT_TRUE(PadOn(controlPad));
    EXPECT_FALSE(launcher->UpdateLine || launcher->LaunchPackage || launcher->StartGnrtPackg);
    EXPECT_FALSE(cam->ActionState);
    EXPECT_FALSE(timerBar->activeSelf());
    EXPECT_FALSE(pm->StartCalTime);
    EXPECT_EQ(gp->DeliveredPackages->text, "1");
    Step(61);  // one scaled second later
    EXPECT_EQ(gp->DeliveredPackages->text, "0");
    EXPECT_EQ(gp->TotalPckgs->text, "0");
}

TEST_F(Zones, TheLastParcelClosesTheZoneBeforeItsEnd) {
    EnterZone();
    gp->SetPackagesCount(2);
    gp->PackagesCountUpdate();
    gp->PackagesCountUpdate();
    Step(2, 0.05);
    EXPECT_FALSE(pm->SlowMoStart);
    EXPECT_LT(RiderZ(), 10);
}

TEST_F(Zones, ASecondZoneStartAndAZoneEndOutsideAZoneAreIgnored) {
    Trigger("StartSlowMoRight", 12);
    EnterZone();
    ASSERT_TRUE(RideTo(10.7f, 0.05));
    EXPECT_TRUE(cam->OnLeft);  // still the left zone
    LeaveZone();
    // Outside a zone a zone end changes nothing, even with throwing open.
    GM().PackagesEnd = false;
    const float z = RiderZ();
    Trigger("EndSlowMo", z + 3);
    RideTo(z + 4);
    EXPECT_FALSE(GM().PackagesEnd);
    EXPECT_FALSE(pm->SlowMoStart);
    EXPECT_FLOAT_EQ(engine::Time::timeScale(), 1.0f);
}

TEST_F(Zones, LeftZonesDrawAParcelModelAndRightZonesKeepIt) {
    EnterZone();
    EXPECT_GE(launcher->ItemNumber, 0);
    EXPECT_LT(launcher->ItemNumber, 3);
    launcher->ItemNumber = 7;
    LeaveZone();
    engine::SceneObject* right = Trigger("StartSlowMoRight", RiderZ() + 3);
    pm->OnTriggerEntered(*right->GetComponent<engine::Collider>());
    EXPECT_EQ(launcher->ItemNumber, 7);
    EXPECT_FALSE(cam->OnLeft);
    EXPECT_NEAR(marker->transform().position().x, 8, 1e-3);
}

// The rider's per-frame step sets the zone's time scale; pause must hold its own across
// frames until resumed, inside a zone and out.
TEST_F(Zones, PauseHoldsItsTimeScaleUntilResumed) {
    ZelkSettings::Instance().PauseTimeScale = 0.001f;
    ZelkSettings::Instance().DefaultTimeScale = 1.0f;
    struct Case {
        bool inZone;
        float resumed;
    } cases[] = {{false, 1.0f}, {true, 0.05f}};
    for (const auto& c : cases) {
        if (c.inZone) EnterZone();
        else Step(10);
        gp->PauseGame();
        for (int frame = 1; frame <= 30; ++frame) {
            Step(1, 0.05);
            ASSERT_FLOAT_EQ(engine::Time::timeScale(), 0.001f) << "zone " << c.inZone << ", frame " << frame;
        }
        const float z = RiderZ();
        gp->ResumeGame();
        Step(2, 0.05);
        EXPECT_FLOAT_EQ(engine::Time::timeScale(), c.resumed) << "zone " << c.inZone;
        EXPECT_GT(RiderZ(), z);
    }
}

// A crash in a zone must not leave the loss screens in slow motion.
TEST_F(Zones, DeathInsideAZoneReturnsTimeToNormal) {
    EnterZone();
    pm->PlayerDie(true);
    Step(100, 0.05);
    EXPECT_FLOAT_EQ(engine::Time::timeScale(), 1.0f);
    EXPECT_TRUE(gp->GameEnded);
    EXPECT_TRUE(PadOff(landPad));
    EXPECT_TRUE(PadOff(controlPad));
}

class NoStretch : public RiderTest {};

TEST_F(NoStretch, AZoneWithoutAStretchStartKeepsTheTimerOff) {
    Enable();
    Trigger("StartSlowMoLeft", 2);
    RideTo(1.0f, 0.05);
    EXPECT_TRUE(pm->SlowMoStart);
    EXPECT_FALSE(pm->StartCalTime);
    EXPECT_FALSE(timerBar->activeSelf());
}

class Death : public RiderTest {};

TEST_F(Death, PlayerDieTwiceGivesOneLoss) {
    Enable();
    Step(5);
    pm->PlayerDie(false);
    pm->PlayerDie(true);
    Step(3);
    EXPECT_TRUE(pm->IsDead);
    EXPECT_EQ(GM().PlayCount, 1);
    EXPECT_TRUE(gp->GameLooseDialogue->activeSelf());
    const float z = RiderZ();
    Step(10);
    EXPECT_FLOAT_EQ(RiderZ(), z);
}

// The player sees the crash: the rider tips over onto his side in real time, and the camera
// holds still on him through the loss delay; the dialog comes only after it.
TEST_F(Death, TheFallPlaysAndTheCameraHoldsOnItUntilTheDialog) {
    gp->GameLooseDelay = 1.5f;
    Enable();
    Step(60);
    const engine::Vector3 cameraAt = camera->transform().position();
    const float yaw = rider->transform().eulerAngles().y;
    pm->PlayerDie(true);
    Step(45);  // 0.75 s
    const engine::Vector3 up = rider->transform().up();
    EXPECT_LT(up.y, std::cos(70.0f * 3.14159265f / 180.0f)) << "lying on his side";
    EXPECT_LT(up.x, 0) << "fallen to the left";
    EXPECT_NEAR(rider->transform().eulerAngles().y, yaw, 0.5f) << "the heading is kept";
    EXPECT_FALSE(gp->GameLooseDialogue->activeSelf());
    EXPECT_LT(engine::Vector3::Distance(camera->transform().position(), cameraAt), 1e-3f);
    Step(60);
    EXPECT_TRUE(gp->GameLooseDialogue->activeSelf());
    EXPECT_LT(engine::Vector3::Distance(camera->transform().position(), cameraAt), 1e-3f);
}

// A revive stands the rider up just behind the crash, never back past the last trigger he
// rode through, removes what hit him and gives back the framing he had, and his pads when
// the ride goes on.
TEST_F(Death, ReviveStandsTheRiderUpBehindTheCrashWithTheHazardGone) {
    struct Case {
        const char* name;
        float triggerAt;
        bool inZone;
        float expectBack;
    };
    const Case cases[] = {
        {"open road", -50, false, 3.0f}, {"a turn trigger just behind", 0, false, 0}, {"inside a zone", -50, true, 3.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartEngine();
        Configure();
        BuildRider();
        Enable();
        engine::SceneObject* car = engine::SceneObject::Create("Car");
        car->tag = "CarAI";
        engine::SceneObject* model = engine::SceneObject::Create("Model", car);
        engine::SceneObject* hit = engine::SceneObject::Create("collibody", model);
        if (c.inZone) {
            engine::SceneObject* end = Trigger("EndSlowMo", 200);
            StretchStart(1.5f, end);
            Trigger("StartSlowMoLeft", 3);
        }
        Trigger(c.triggerAt == 0 ? "Rotate0" : "LevelEnd", c.triggerAt == 0 ? 10.5f : c.triggerAt);
        RideTo(11.5f, c.inZone ? 0.5 : kFrame);
        ASSERT_EQ(pm->SlowMoStart, c.inZone);
        const float crashZ = RiderZ();
        ik->SetCollisionState(hit->transform());
        ASSERT_TRUE(pm->IsDead);
        EXPECT_EQ(pm->KnockedDownBy.Get(), car);
        Step(40);
        pm->RevivePlayer();
        EXPECT_FALSE(pm->IsDead);
        EXPECT_FALSE(car->activeSelf());
        if (c.triggerAt == 0) {
            // Back only to where his box first touched the trigger (front face at z + 1, the
            // trigger's near face at 10): still inside it, so it is not entered again.
            EXPECT_LT(RiderZ(), crashZ - 1.0f);
            EXPECT_GT(RiderZ() + 1.0f, 10.0f);
        } else {
            EXPECT_NEAR(RiderZ(), crashZ - c.expectBack, 1e-3f);
        }
        EXPECT_GT(rider->transform().up().y, 0.999f) << "upright again";
        EXPECT_FLOAT_EQ(pm->ActualSpeed, 0.0f);
        EXPECT_FALSE(cam->StopState) << "the camera follows again";
        EXPECT_EQ(cam->ActionState, c.inZone);
        EXPECT_FLOAT_EQ(engine::Time::timeScale(), c.inZone ? pm->Timeslowdown : 1.0f) << "a zone's slow motion again";
        EXPECT_TRUE(PadOff(landPad) && PadOff(controlPad)) << "the pads wait for the ride";
        GM().StartGame = true;  // the count-in's "GO"
        Step();
        EXPECT_EQ(PadOn(landPad), c.inZone);
        if (!c.inZone && c.triggerAt != 0) {
            EXPECT_TRUE(PadOn(controlPad));
        }
    }
}

TEST_F(Death, ResetReturnsTheRiderAndShowsTheMenu) {
    pm->InitPosition = {0, 0, 0};
    pm->InitRotation = engine::Quaternion::Identity();
    Enable();
    Trigger("Rotate90", 2);
    RideTo(1.0f);
    Step(30);
    pm->PlayerDie(false);
    Step(2);
    gp->LoadMainMenu();
    EXPECT_FALSE(pm->IsDead);
    EXPECT_EQ(rider->transform().position(), (engine::Vector3{0, 0, 0}));
    EXPECT_NEAR(rider->transform().eulerAngles().y, 0, 1e-3);
    EXPECT_FALSE(pm->RotatePlayer90);
    EXPECT_TRUE(GM().PackagesEnd);
    EXPECT_TRUE(PadOff(landPad));
    EXPECT_TRUE(PadOn(controlPad));
    EXPECT_FALSE(root->activeSelf());  // game play hidden for the menu
    EXPECT_FALSE(GM().StartGame);
}

// A next play or a retry starts from the rider's framing: the camera does not swing over
// from wherever the last play left it (a zone's side view, the held view of a fall).
TEST_F(Death, ResetStandsTheCameraAtTheRidersFramingAtOnce) {
    cam->NormalStatepos = {0, 4, -8};
    cam->NormalStateRot = {0, 1, 0};
    cam->FlwCamLerpSpeed = 5;
    pm->InitPosition = {0, 0, 0};
    pm->InitRotation = engine::Quaternion::Identity();
    Enable();
    RideTo(3.0f);
    pm->PlayerDie(false);
    camera->transform().SetPosition({40, 9, 60});
    camera->transform().SetRotation(engine::Quaternion::Euler(0, 120, 0));
    gp->LoadMainMenu();
    EXPECT_LT(engine::Vector3::Distance(camera->transform().position(), {0, 4, -8}), 1e-4f);
    const engine::Vector3 aim = (engine::Vector3{0, 0, 0} - engine::Vector3{0, 4, -8} + engine::Vector3{0, 1, 0}).Normalized();
    EXPECT_GT(engine::Vector3::Dot(camera->transform().forward(), aim), 0.9999f);
    Step();
    EXPECT_LT(engine::Vector3::Distance(camera->transform().position(), {0, 4, -8}), 0.05f) << "and stays there";
}

}  // namespace
