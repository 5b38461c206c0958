#include <gmock/gmock.h>

#include "game/gameplay/GameManager.h"
#include "game/rider/CameraHandle.h"
#include "tests/game/rider/RiderPoseFixture.h"

using namespace engine;
using Marlowood::Zelkora::GamePlay::GameManager;

namespace {

class FollowCamera : public RiderFixture {
protected:
    void SetUp() override {
        RiderFixture::SetUp();
        cam = SceneObject::Create("Main Camera")->AddComponent<CameraHandle>();
        cam->FlwCamLerpSpeed = 5;
        cam->RotCamLerpSpeed = 3;
        cam->NormalStatepos = {0, 4, -8};
        cam->LeftActionStatepos = {-6, 3, 0};
        cam->RightActionStatepos = {6, 3, 0};
        Step();
    }
    Vector3 CamPos() const { return cam->transform().position(); }
    CameraHandle* cam = nullptr;
};

TEST_F(FollowCamera, WithoutAPlayerItSaysSoEveryFrameAndHolds) {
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
    EXPECT_GT(Vector3::Dot(cam->transform().forward(), Vector3{0, -4, 8}.Normalized()), 0.999f);
}

TEST_F(FollowCamera, EachZoneRestartsTheActionOffsetsAndPauseHolds) {
    cam->SetCamState(true, true, false);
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

}  // namespace
