#include <gmock/gmock.h>

#include "game/gameplay/GameManager.h"
#include "game/rider/CameraHandle.h"
#include "platform/engine/core/Application.h"
#include "platform/engine/render/Camera.h"
#include "tests/game/rider/RiderFixture.h"

using namespace engine;
using namespace ridertest;
using Marlowood::Zelkora::GamePlay::GameManager;

namespace {

class FollowCamera : public RiderTest {
protected:
    void SetUp() override {
        RiderTest::SetUp();
        cam->FlwCamLerpSpeed = 5;
        cam->RotCamLerpSpeed = 3;
        cam->NormalStatepos = {0, 4, -8};
        cam->LeftActionStatepos = {-6, 3, 0};
        cam->RightActionStatepos = {6, 3, 0};
        Step();
    }
    Vector3 CamPos() const { return cam->transform().position(); }
};

TEST_F(FollowCamera, WithoutAPlayerItSaysSoEveryFrameAndHolds) {
    // Both the held target and the tag are taken away, so the rider can be found neither by
    // reference nor by tag.
    rider->tag = "Untagged";
    cam->Target = nullptr;
    Vector3 before = CamPos();
    Log::StartCapture();
    Step(3);
    int lines = 0;
    for (const auto& l : Log::Captured()) lines += l.text == "No Player Tag Found";
    EXPECT_EQ(lines, 3);
    EXPECT_EQ(CamPos(), before);
}

TEST_F(FollowCamera, NormalFramingEasesTowardTheRidersOffset) {
    Step(600);
    EXPECT_NEAR(Vector3::Distance(CamPos(), {0, 4, -8}), 0, 0.01f);
    // The view must look back along the offset; a dot product above 0.999 allows about 2.6 degrees
    // of error.
    EXPECT_GT(Vector3::Dot(cam->transform().forward(), Vector3{0, -4, 8}.Normalized()), 0.999f);
}

TEST_F(FollowCamera, EachZoneRestartsTheActionOffsetsAndPauseHolds) {
    cam->SetCamState(true, true, false);
    // SetUp left z at 0, so -17 comes from entering the zone. Both sides restart, but only the
    // framed left one slides afterwards.
    EXPECT_FLOAT_EQ(cam->LeftActionStatepos.z, -17);
    Step(60);
    float slid = cam->LeftActionStatepos.z;
    EXPECT_GT(slid, -17);
    EXPECT_FLOAT_EQ(cam->RightActionStatepos.z, -17);

    GameManager::Instance().GamePaused = true;
    Vector3 held = CamPos();
    Step(30);
    EXPECT_EQ(CamPos(), held);
    EXPECT_FLOAT_EQ(cam->LeftActionStatepos.z, slid);
    GameManager::Instance().GamePaused = false;
    Step();
    EXPECT_NE(CamPos(), held);

    cam->SetCamState(false, false, false);
    // The left offset has slid away from -17 by now, so reading -17 again proves that re-entering
    // restarts it.
    cam->SetCamState(true, false, false);
    EXPECT_FLOAT_EQ(cam->LeftActionStatepos.z, -17);
    EXPECT_FLOAT_EQ(cam->RightActionStatepos.z, -17);
}

TEST_F(FollowCamera, StopStateWithoutActionFramingHoldsStill) {
    cam->SetCamState(false, false, true);
    Vector3 before = CamPos();
    Step(30);
    EXPECT_EQ(CamPos(), before);
    cam->SetCamState(true, false, true);  // action requested but stopped: normal framing
    Step(30);
    EXPECT_NE(CamPos(), before);
}

// A narrow portrait screen uses the portrait action framing and field of view when they are
// set; landscape keeps the landscape ones.
TEST_F(FollowCamera, PortraitUsesItsOwnActionFramingAndFieldOfViewAndTheRiderIsTheFocus) {
    auto* lens = cam->GetComponent<Camera>();
    lens->fieldOfView = 60;
    cam->PortraitLeftActionStatepos = {4, 10, -12};
    cam->PortraitLeftActionStateRot = {-10, -3, 6};
    cam->PortraitFieldOfView = 75;
    cam->Start();
    cam->ZLerpSpeed = 0;  // no slide: the goal stays put
    // The landscape goal has z -17 rather than SetUp's 0, because SetCamState restarts that
    // offset; the portrait offset keeps its own -12.
    struct Case {
        const char* name;
        int width, height;
        Vector3 goal;
        float fov;
    } cases[] = {
        {"portrait", 720, 1280, {4, 10, -12}, 75},
        {"landscape", 1280, 720, {-6, 3, -17}, 60},
    };
    // Landscape runs second, so it also shows the field of view going back from 75 to 60.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Screen::SetSize(c.width, c.height);
        cam->SetCamState(true, true, false);
        Step(900);
        EXPECT_LT(Vector3::Distance(CamPos(), c.goal), 0.05f) << CamPos().x << " " << CamPos().y << " " << CamPos().z;
        EXPECT_FLOAT_EQ(lens->fieldOfView, c.fov);
        EXPECT_EQ(lens->focus.Get(), &rider->transform()) << "nothing in front of the rider is drawn";
    }
}

// A zone after a turn frames the rider as one before it: the action framing's look offset is
// taken in his heading, not the world's (a world offset swung the view off him after a turn).
TEST_F(FollowCamera, TheActionFramingLooksTheSameWayRelativeToTheRiderWhateverHisHeading) {
    cam->LeftActionStateRot = {-6, 1, 4};
    cam->ZLerpSpeed = 0;  // no slide: the goal stays put
    Vector3 seen[2];
    for (int turned = 0; turned < 2; ++turned) {
        SCOPED_TRACE(turned ? "turned" : "straight");
        pm->RotatePlayer90 = turned == 1;
        rider->transform().SetRotation(Quaternion::Euler(0, turned ? 90.0f : 0.0f, 0));
        cam->SetCamState(true, true, false);
        Step(900);
        seen[turned] = rider->transform().InverseTransformDirection(cam->transform().forward());
    }
    EXPECT_LT(Vector3::Distance(seen[0], seen[1]), 0.01f)
        << "(" << seen[0].x << ", " << seen[0].y << ", " << seen[0].z << ") against (" << seen[1].x << ", " << seen[1].y << ", "
        << seen[1].z << ")";
}

// The landscape action framing's narrower lens eases in with the swing into a zone and out
// with the swing back, holds while paused, and gives way to the portrait lens on a turned
// screen at once.
TEST_F(FollowCamera, TheActionLensEasesWithItsFramingAndHoldsWhilePaused) {
    auto* lens = cam->GetComponent<Camera>();
    lens->fieldOfView = 60;
    cam->ActionFieldOfView = 40;
    cam->PortraitFieldOfView = 75;
    cam->Start();
    Screen::SetSize(1280, 720);
    cam->SetCamState(true, true, false);
    Step();
    const float first = lens->fieldOfView;
    EXPECT_LT(first, 60);
    EXPECT_GT(first, 40) << "eased, not cut";
    GameManager::Instance().GamePaused = true;
    Step(30);
    EXPECT_FLOAT_EQ(lens->fieldOfView, first);
    GameManager::Instance().GamePaused = false;
    Step(600);
    EXPECT_FLOAT_EQ(lens->fieldOfView, 40);

    Screen::SetSize(720, 1280);
    Step();
    EXPECT_FLOAT_EQ(lens->fieldOfView, 75) << "portrait keeps its own lens in a zone";
    Screen::SetSize(1280, 720);
    Step();
    EXPECT_FLOAT_EQ(lens->fieldOfView, 40);

    cam->SetCamState(false, false, false);
    Step();
    EXPECT_GT(lens->fieldOfView, 40);
    EXPECT_LT(lens->fieldOfView, 60);
    Step(600);
    EXPECT_FLOAT_EQ(lens->fieldOfView, 60);
}

}  // namespace
