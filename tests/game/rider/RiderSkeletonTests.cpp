// The rider's pose pass on real bones, checked in joint space on a hand-made rider on his
// bike: feet on the pedals as the crank turns, hands on the grips, the left foot on its rest
// point when he does not ride, the hips' lean, and the right hand off its grip in a throw.
#include <gtest/gtest.h>

#include <algorithm>

#include "game/rider/PlayerIK.h"
#include "platform/engine/animation/Animator.h"
#include "platform/engine/animation/AnimatorController.h"
#include "platform/engine/animation/JointAnchor.h"
#include "platform/engine/core/Transform.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/HandMadeSkeleton.h"

using namespace engine;

namespace {

// One turn of the crank takes this long, so the nine keys of the clip lie 0.1 s apart. The tests
// seek by a share of the clip, not by seconds, so they don't depend on the value.
constexpr float kRideSeconds = 0.8f;

// Root, the bike's joints, and the humanoid sitting on the bike.
std::shared_ptr<ModelData> RiderModel() {
    // Order matters: the ride clip addresses joints by index in this list, Crank being 2 and the
    // pedals 3 and 4. A joint inserted before them would put the turning on the wrong bones. The
    // humanoid's joints are appended behind, so they don't shift these.
    std::vector<testsupport::HandMadeJoint> joints = {
        {"Root", "", {}},
        {"Bike", "Root", {}},
        {"Crank", "Bike", {0, 0.35f, 0}},
        {"LeftPedal", "Crank", {-0.12f, 0, 0.17f}},
        {"RightPedal", "Crank", {0.12f, 0, -0.17f}},
        {"Handlebar", "Bike", {0, 1.15f, 0.05f}},
        {"LeftGrip", "Handlebar", {-0.25f, 0, 0}},
        {"RightGrip", "Handlebar", {0.25f, 0, 0}},
        {"LeftFootRest", "Bike", {-0.3f, 0.1f, -0.2f}},
    };
    // The humanoid's own root has no parent. It is hung on the bike here, at seat height and a
    // little behind the crank, so that rider and bike form one skeleton; the other joints keep
    // their parents.
    for (auto j : testsupport::HumanoidJoints()) {
        if (j.parent.empty()) j = {j.name, "Bike", {0, 0.95f, -0.3f}};
        joints.push_back(j);
    }
    auto model = std::make_shared<ModelData>();
    model->skins.push_back(testsupport::MakeSkin(joints, "Rider"));
    // The hips' rest pitch is the pose pass's -40 degrees; the spine leans the body forward
    // from there, 30 degrees from upright.
    SkinData& skin = model->skins[0];
    // A name that is not in the skin gives the size of the list, which is past the end of
    // restPose, so ask only for joints that exist.
    auto joint = [&](const char* name) {
        return static_cast<size_t>(std::find(skin.jointNames.begin(), skin.jointNames.end(), name) - skin.jointNames.begin());
    };
    skin.restPose[joint("Hips")].rotation = Quaternion::Euler(-40, 0, 0);
    skin.restPose[joint("Spine")].rotation = Quaternion::Euler(70, 0, 0);
    // Comes after both rest rotations are set, so that the binding is made from the bent pose and
    // not from the upright one.
    testsupport::Rebind(skin);
    // "ride": one crank turn; the pedals turn back against it and stay level.
    AnimationData ride;
    ride.name = "ride";
    ride.length = kRideSeconds;
    std::vector<float> times, crank, pedals;
    // Nine keys for eight steps: the last one, at 360 degrees, is the same orientation as the
    // first, so the loop closes without a jump. For k = 3 the time is 0.3 s, the crank stands at
    // 135 degrees and the pedals at -135, which cancel out.
    for (int k = 0; k <= 8; ++k) {
        times.push_back(kRideSeconds * static_cast<float>(k) / 8);
        for (float v : testsupport::RotationKey(45.0f * static_cast<float>(k), {1, 0, 0})) crank.push_back(v);
        for (float v : testsupport::RotationKey(-45.0f * static_cast<float>(k), {1, 0, 0})) pedals.push_back(v);
    }
    ride.channels.push_back(testsupport::Channel(2, ChannelPath::Rotation, ChannelInterpolation::Linear, times, crank));
    for (int pedal : {3, 4})
        ride.channels.push_back(testsupport::Channel(pedal, ChannelPath::Rotation, ChannelInterpolation::Linear, times, pedals));
    model->animations.push_back(ride);
    return model;
}

// Riding is a bool that holds its state, a throw is a trigger on a second layer that runs beside
// it. Throw leaves by exit time 1, that is after its full 0.5 s, without any further input.
const char* kRiderController = R"({
  "parameters": [{"name": "ride", "type": "Bool"}, {"name": "throw", "type": "Trigger"}],
  "layers": [
    {"name": "Base", "defaultState": "Idle", "states": [
      {"name": "Idle", "length": 1, "loop": true,
       "transitions": [{"to": "Ride", "conditions": [{"parameter": "ride", "mode": "If"}]}]},
      {"name": "Ride", "clip": "ride", "loop": true,
       "transitions": [{"to": "Idle", "conditions": [{"parameter": "ride", "mode": "IfNot"}]}]}]},
    {"name": "Arms", "defaultState": "Empty", "ikPass": false, "states": [
      {"name": "Empty", "length": 1, "loop": true,
       "transitions": [{"to": "Throw", "conditions": [{"parameter": "throw", "mode": "If"}]}]},
      {"name": "Throw", "length": 0.5,
       "transitions": [{"to": "Empty", "hasExitTime": true, "exitTime": 1}]}]}]})";

class RiderSkeletonTest : public testsupport::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        body = SceneObject::Create("PlayerChild");
        // Away from the origin, so that a mix-up of model space and world space in the pose pass
        // shows as a gap.
        body->transform().SetPosition({2, 0, 7});
        animator = body->AddComponent<Animator>();
        std::string error;
        animator->animatorController = AnimatorController::FromJson(Json::parse(kRiderController), &error);
        ASSERT_TRUE(animator->animatorController) << error;
        ASSERT_TRUE(animator->BindModel(RiderModel()));
        ik = body->AddComponent<PlayerIK>();
        ik->ikActive = true;
        // The same pitch as the rest pose of the hips, so the pass starts without bending the
        // body.
        ik->HipRotation = {-40, 0, 0};
        ik->NewLeftHandPosRot = Anchor("LeftGrip");
        ik->NewRightHandPosRot = Anchor("RightGrip");
        ik->NewLeftFootPosRot = Anchor("LeftPedal");
        ik->NewRightFootPosRot = Anchor("RightPedal");
        ik->NewLeftFootRestPosRot = Anchor("LeftFootRest");
        // One frame runs before each test, so a pose has been computed by the time the joints are
        // read.
        Step();
    }
    // Gives the pose pass a target that goes with a joint of the bike: an object under the body
    // whose JointAnchor names the joint. The limb then has to follow the bike as it is animated,
    // not a fixed point.
    Transform* Anchor(const char* joint) {
        SceneObject* o = SceneObject::Create(std::string(joint) + "Target", body);
        o->AddComponent<JointAnchor>()->joint = joint;
        return &o->transform();
    }
    // The joint must exist in the skeleton, as the result of the search is used unchecked. Both
    // ends of a Gap come from the same pose, so they are comparable whatever the body's place.
    Vector3 At(const char* joint) const {
        const CharacterPose& p = animator->characterPose();
        return p.JointPosition(p.FindJoint(joint));
    }
    float Gap(const char* a, const char* b) const { return Vector3::Distance(At(a), At(b)); }

    SceneObject* body = nullptr;
    Animator* animator = nullptr;
    PlayerIK* ik = nullptr;
};

TEST_F(RiderSkeletonTest, FeetStayOnThePedalsAndHandsOnTheGripsAsTheCrankTurns) {
    animator->SetBool("ride", true);
    Step();
    ASSERT_EQ(animator->currentStateName(), "Ride");
    std::vector<Vector3> pedals;
    for (int k = 0; k < 8; ++k) {
        // Seeks layer 0 to k eighths of the clip, which falls on its keys: k = 2 is 0.2 s, a crank
        // angle of 90 degrees. The Step after it is needed to work out the pose.
        animator->Play("Ride", 0, static_cast<float>(k) / 8);
        Step();
        SCOPED_TRACE(k);
        EXPECT_LT(Gap("LeftFoot", "LeftPedal"), 0.01f);
        EXPECT_LT(Gap("RightFoot", "RightPedal"), 0.01f);
        EXPECT_LT(Gap("LeftHand", "LeftGrip"), 0.01f);
        EXPECT_LT(Gap("RightHand", "RightGrip"), 0.01f);
        // Neighbouring places are 45 degrees apart on a circle of radius 0.17, so about 2 * 0.17 *
        // sin(22.5) = 0.13 from each other, above the 0.1 asked for below. Without that check a
        // crank that never turned would pass.
        pedals.push_back(At("LeftPedal"));
    }
    // The eight poses are eight places of the pedal round the crank.
    for (int k = 1; k < 8; ++k) EXPECT_GT(Vector3::Distance(pedals[k], pedals[k - 1]), 0.1f);
}

TEST_F(RiderSkeletonTest, NotRidingTheLeftFootStandsOnItsRestPoint) {
    ASSERT_EQ(animator->currentStateName(), "Idle");
    Step();
    EXPECT_LT(Gap("LeftFoot", "LeftFootRest"), 0.01f);
    // Rest point and pedal are about 0.48 apart in the rest pose, so the foot cannot be near both.
    // Only the left foot changes its target; the right one stays on its pedal.
    EXPECT_GT(Gap("LeftFoot", "LeftPedal"), 0.1f);
    EXPECT_LT(Gap("RightFoot", "RightPedal"), 0.01f);
}

TEST_F(RiderSkeletonTest, TheForwardLeanSetsTheHipsBone) {
    ik->LeanForward();
    Step(60);
    // The lean eases from -40 to -10 over the frames, hence the 60 steps before the check.
    EXPECT_NEAR(ik->HipRotation.x, -10, 0.01f);
    const JointPose& hips = animator->characterPose().localPose()[animator->characterPose().FindJoint("Hips")];
    // Compares the bone with the HipRotation of the component, in the hips' local space, to prove
    // that the eased value really reaches the skeleton.
    EXPECT_NEAR(Quaternion::Angle(hips.rotation, Quaternion::Euler(ik->HipRotation)), 0, 0.05f);
    // The hands and feet stay pinned however the body bends.
    EXPECT_LT(Gap("LeftHand", "LeftGrip"), 0.01f);
    EXPECT_LT(Gap("RightFoot", "RightPedal"), 0.01f);
}

TEST_F(RiderSkeletonTest, AThrowTakesTheRightHandOffItsGripAndBack) {
    animator->SetTrigger("throw");
    Step();
    // Layer 1 is "Arms"; the trigger is taken up within a single frame.
    ASSERT_EQ(animator->currentStateName(1), "Throw");
    Step(14);  // half of the half-second throw
    EXPECT_NEAR(PlayerIK::ThrowShare(*animator), 1, 0.01f);
    EXPECT_GT(Gap("RightHand", "RightGrip"), 0.1f);
    EXPECT_LT(Gap("LeftHand", "LeftGrip"), 0.01f);  // the other hand keeps the bar
    // Together with the frames above this makes some 35, about 0.58 s at 60 a second, which is
    // past the 0.5 s of the throw, so the layer is back in Empty and the hand has its full hold
    // again.
    Step(20);
    EXPECT_EQ(animator->currentStateName(1), "Empty");
    EXPECT_FLOAT_EQ(PlayerIK::ThrowShare(*animator), 0);
    EXPECT_LT(Gap("RightHand", "RightGrip"), 0.01f);
}

}  // namespace

namespace {

// The shipped riders' file, its "ride" and "Idle" clips and the joints the pose pass names.
const char* kShippedController = R"({
  "parameters": [{"name": "ride", "type": "Bool"}],
  "layers": [{"name": "Base", "defaultState": "Idle", "states": [
    {"name": "Idle", "clip": "Idle", "loop": true,
     "transitions": [{"to": "Ride", "conditions": [{"parameter": "ride", "mode": "If"}]}]},
    {"name": "Ride", "clip": "ride", "loop": true,
     "transitions": [{"to": "Idle", "conditions": [{"parameter": "ride", "mode": "IfNot"}]}]}]}]})";

// Derives from the hand-made rider's fixture for Anchor, At and Gap, but its SetUp goes straight
// to EngineTest so that the hand-made model is not built.
class ShippedRiderTest : public RiderSkeletonTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        body = SceneObject::Create("PlayerChild");
        body->transform().SetPosition({-3, 0, 12});
        // Turned as well as moved, so that targets which ignore the body's rotation would miss the
        // joints.
        body->transform().SetRotation(Quaternion::Euler(0, 90, 0));
        animator = body->AddComponent<Animator>();
        animator->animatorController = AnimatorController::FromJson(Json::parse(kShippedController));
        // Here the Animator gets its skeleton from the named model and skin instead of a BindModel
        // call. The assertion after the first frame ends the test early if none was found.
        animator->model = "Models/Riders";
        animator->skin = "Rider";
        ik = body->AddComponent<PlayerIK>();
        ik->ikActive = true;
        ik->HipRotation = {-40, 0, 0};
        ik->NewLeftHandPosRot = Anchor("LeftGrip");
        ik->NewRightHandPosRot = Anchor("RightGrip");
        ik->NewLeftFootPosRot = Anchor("LeftPedal");
        ik->NewRightFootPosRot = Anchor("RightPedal");
        ik->NewLeftFootRestPosRot = Anchor("LeftFootRest");
        Step();
        ASSERT_TRUE(animator->hasSkeleton());
    }
};

TEST_F(ShippedRiderTest, FeetOnThePedalsAtEightCrankAnglesAndHandsOnTheGrips) {
    animator->SetBool("ride", true);
    ik->LeanForward();  // the hips bend 30 degrees off the clip's pose: the limbs must follow the bike
    Step(30);
    // A wider tolerance than in the hand-made test, since the lean has had 30 frames to ease and
    // not 60.
    ASSERT_NEAR(ik->HipRotation.x, -10, 0.5f);
    ASSERT_EQ(animator->currentStateName(), "Ride");
    std::vector<Quaternion> cranks;
    for (int k = 0; k < 8; ++k) {
        animator->Play("Ride", 0, static_cast<float>(k) / 8);
        Step();
        SCOPED_TRACE(k);
        EXPECT_LT(Gap("LeftFoot", "LeftPedal"), 0.01f);
        EXPECT_LT(Gap("RightFoot", "RightPedal"), 0.01f);
        EXPECT_LT(Gap("LeftHand", "LeftGrip"), 0.01f);
        EXPECT_LT(Gap("RightHand", "RightGrip"), 0.01f);
        // Takes the crank's rotation and not the pedal's place, so the check needs no knowledge of
        // the crank's size in the model. An even single turn gives 45 degrees between neighbours;
        // more than 30 is required.
        cranks.push_back(animator->characterPose().JointRotation(animator->characterPose().FindJoint("Crank")));
    }
    for (int k = 1; k < 8; ++k) EXPECT_GT(Quaternion::Angle(cranks[k], cranks[k - 1]), 30) << k;  // the crank turns
}

TEST_F(ShippedRiderTest, StandingTheLeftFootIsOnItsRestPoint) {
    ASSERT_EQ(animator->currentStateName(), "Idle");
    // Unlike the hand-made Idle, this one plays a clip, so the limbs are checked after some frames
    // of it.
    Step(10);
    EXPECT_LT(Gap("LeftFoot", "LeftFootRest"), 0.01f);
    EXPECT_LT(Gap("RightFoot", "RightPedal"), 0.01f);
    EXPECT_LT(Gap("LeftHand", "LeftGrip"), 0.01f);
}

}  // namespace
