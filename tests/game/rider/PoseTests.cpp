/*
 * Checks how PlayerIK leans the body, reacts to what the rider hits and poses his limbs and hips.
 * Hits are not produced by moving bodies: a test builds a collider and hands it to
 * OnTriggerEntered, so its name, tag and parents decide the outcome. Steps then let the easing,
 * the animator and the bump window advance before the result is read.
 */
#include <gmock/gmock.h>

#include "platform/engine/core/Time.h"
#include "platform/engine/physics/Collider.h"
#include "tests/game/rider/RiderFixture.h"

using namespace engine;
using namespace ridertest;

namespace {

class Pose : public RiderTest {
protected:
    // Set in the constructor so that it already holds when RiderTest::SetUp runs.
    Pose() { withAnimator = true; }
    void SetUp() override {
        RiderTest::SetUp();
        Step();
    }
    // Without a parent the object is a root, so a search upwards from it finds nothing.
    Collider* Hitter(const std::string& name, const std::string& tag, SceneObject* parent = nullptr) {
        SceneObject* o = SceneObject::Create(name, parent);
        o->tag = tag;
        auto* c = o->AddComponent<BoxCollider>();
        c->isTrigger = true;
        return c;
    }
};

TEST_F(Pose, LeansAreExclusiveAndTheRollEasesThirtyPercentAFrame) {
    ik->LeanLeft();
    ik->LeanRight();
    EXPECT_TRUE(ik->RightLean);
    EXPECT_FALSE(ik->LeftLean);
    ik->LeanLeft();
    // A left lean aims at a roll of +25 degrees. The gap shrinks to 17.5, then 12.25, so the roll
    // reads 7.5, then 12.75, and about 20.8 after five frames.
    float expectedRemaining = 25;
    for (int frame = 0; frame < 5; ++frame) {
        Step();
        expectedRemaining *= 0.7f;
        float roll = Scalar::DeltaAngle(0, body->transform().localEulerAngles().z);
        EXPECT_NEAR(25 - roll, expectedRemaining, 0.3f) << "frame " << frame;
    }
    // The tilt does not depend on the time scale.
    Time::SetTimeScale(0.05f);
    // The gap is now about 46 degrees, and forty frames at 0.7 close it. Were the easing scaled by
    // 0.05, they would count as two and leave about half of it.
    ik->LeanRight();
    Step(40);
    EXPECT_NEAR(Scalar::DeltaAngle(0, body->transform().localEulerAngles().z), -25, 0.1f);
}

TEST_F(Pose, CarsAndHitBodiesKnockTheRiderTowardHisLean) {
    // The second case does not lean at all, so falling right is also the outcome for an upright
    // rider. The third has no car tag and kills by its name alone.
    struct Case {
        bool leanLeft;
        const char* name;
        const char* tag;
        const char* expectedState;
    } cases[] = {
        {true, "Car", "CarAI", "DeadLeft"},
        {false, "Car", "CarAI", "DeadRight"},
        {true, "collibody", "Untagged", "DeadLeft"},
    };
    for (const auto& c : cases) {
        // Each case needs a living, upright rider, since the one before ended in death.
        Restart();
        Step();
        if (c.leanLeft) ik->LeanLeft();
        ik->OnTriggerEntered(*Hitter(c.name, c.tag));
        Step(2);
        EXPECT_TRUE(pm->IsDead) << c.name;
        EXPECT_EQ(animator->currentStateName(), c.expectedState) << c.name;
        EXPECT_FALSE(ik->LeftLean || ik->RightLean);
    }
}

TEST_F(Pose, AHitBodyWithoutAPedestrianAboveStillKills) {
    SceneObject* holder = SceneObject::Create("Holder");
    SceneObject* middle = SceneObject::Create("Middle", holder);
    // Two parents exist above the hit body but neither is a pedestrian, so the kill must not
    // depend on finding one.
    ik->OnTriggerEntered(*Hitter("collibody", "Untagged", middle));
    EXPECT_TRUE(pm->IsDead);
}

TEST_F(Pose, PedestrianBumpsCountOncePerWindow) {
    Collider* walker = Hitter("Walker", "CitizenAI");
    ik->OnTriggerEntered(*walker);
    // The second bump falls in the same frame and must not raise the counter.
    ik->OnTriggerEntered(*walker);
    EXPECT_EQ(ik->CollisionCounter, 1);
    EXPECT_FALSE(pm->IsDead);
    Step(119);
    EXPECT_EQ(ik->CollisionCounter, 1);
    // The window closes between 119 and 121 frames after the bump; the counter drops to 0 and
    // FirstCollision is true again, ready for the next one.
    Step(2);
    EXPECT_EQ(ik->CollisionCounter, 0);
    EXPECT_TRUE(ik->FirstCollision);
}

TEST_F(Pose, LimbGoalsOnlyWithIkActive) {
    SceneObject* hand = SceneObject::Create("HandTarget", rider);
    hand->transform().SetLocalPosition({0.4f, 1.2f, 0.6f});
    ik->NewRightHandPosRot = &hand->transform();
    ik->HipRotation = {-40, 0, 0};
    Step(2);
    // The hand target is already assigned here, so the zero weight is due to ikActive alone.
    EXPECT_EQ(animator->ikPose().goal(AvatarIKGoal::RightHand).positionWeight, 0);
    ik->ikActive = true;
    Step(2);
    const auto& goal = animator->ikPose().goal(AvatarIKGoal::RightHand);
    EXPECT_EQ(goal.positionWeight, 1);
    EXPECT_NEAR(goal.position.y, 1.2f, 1e-4);
    Transform* hips = animator->GetBoneTransform(HumanBodyBones::Hips);
    ASSERT_NE(hips, nullptr);
    EXPECT_NEAR(hips->localEulerAngles().x, 320, 0.5f);  // -40 degrees
}

// The shipped riders are primitive models without an animator: their "Hips" child takes the
// hip pose straight from the lean, so a forward lean bends the upper body on screen.
TEST_F(Pose, WithoutAnAnimatorTheModelsHipsChildTakesTheHipPose) {
    SceneObject* plain = SceneObject::Create("PlainBody", rider);
    SceneObject* hips = SceneObject::Create("Hips", plain);
    auto* pose = plain->AddComponent<PlayerIK>();
    pose->HipRotation = {-40, 0, 0};
    Step(2);
    EXPECT_NEAR(hips->transform().localEulerAngles().x, 0, 1e-3) << "ikActive off: no hip pose";
    pose->ikActive = true;
    // One frame is enough: switching on puts the hips at the set rotation without easing in from
    // 0.
    Step();
    EXPECT_NEAR(Scalar::DeltaAngle(0, hips->transform().localEulerAngles().x), -40, 0.1f);
    pose->LeanForward();
    // Leaning forward moves the hips 30 degrees, from -40 to -10. At the roll's thirty percent a
    // frame, 20 frames would leave about 0.02 degrees, well inside the tolerance.
    Step(20);
    EXPECT_NEAR(Scalar::DeltaAngle(0, hips->transform().localEulerAngles().x), -10, 0.1f);
    pose->ResetLean();
    Step(20);
    EXPECT_NEAR(Scalar::DeltaAngle(0, hips->transform().localEulerAngles().x), -40, 0.1f);
}

}  // namespace
