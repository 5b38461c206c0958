/*
 * Checks character posing in two layers. The lower tests call the pose functions directly: a clip
 * is sampled into joint-local poses, these are composed into world poses parent by parent, and the
 * limb and aim solvers then change both arrays in place. The upper tests drive an Animator through
 * engine frames, with a small JSON state machine choosing the clips and a helper component
 * supplying IK goals. Both use the same hand-made humanoid, so heights and bone lengths are known
 * numbers. Since solving overwrites the world pose, a test has to take its reference positions
 * before it solves.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/engine/animation/Animator.h"
#include "platform/engine/animation/AnimatorController.h"
#include "platform/engine/animation/PoseStages.h"
#include "platform/engine/core/ComponentType.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/core/Transform.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/HandMadeSkeleton.h"

using namespace engine;
using testsupport::Channel;
using testsupport::RotationKey;

namespace {

// The dot product of two unit quaternions is the cosine of half the angle between them, hence the
// factor 2. The absolute value is there because q and -q are the same rotation, and the min keeps
// rounding from pushing acos out of its domain, which would give NaN.
float DegreesBetween(Quaternion a, Quaternion b) {
    return 2 * std::acos(std::min(1.0f, std::fabs(Quaternion::Dot(a.Normalized(), b.Normalized())))) * Scalar::Rad2Deg;
}

// ---- sampling -------------------------------------------------------------------------------

// Joint 0: translation linear, scale step, rotation linear (slerp); joint 1: translation cubic.
AnimationData HandMadeClip() {
    // Each channel has its own key times, so one sample time can fall between keys in one channel
    // and past the last key in another. At 1.5 s translation is still moving while scale and
    // rotation already hold their last key.
    AnimationData clip;
    clip.name = "probe";
    clip.length = 2;
    // Three floats per key: x goes 0 to 2 in the first second, then y goes 0 to 4 in the second.
    // At 1.5 s that gives (2, 2, 0).
    clip.channels.push_back(
        Channel(0, ChannelPath::Translation, ChannelInterpolation::Linear, {0, 1, 2}, {0, 0, 0, 2, 0, 0, 2, 4, 0}));
    clip.channels.push_back(Channel(0, ChannelPath::Scale, ChannelInterpolation::Step, {0, 1}, {1, 1, 1, 3, 3, 3}));
    auto r0 = RotationKey(0, {0, 1, 0}), r1 = RotationKey(90, {0, 1, 0});
    // Rotation values are four floats per key in one flat array, so the second key is appended
    // straight after the first.
    std::vector<float> rotations(r0);
    rotations.insert(rotations.end(), r1.begin(), r1.end());
    clip.channels.push_back(Channel(0, ChannelPath::Rotation, ChannelInterpolation::Linear, {0, 1}, rotations));
    // in, value, out per key: from 0 (leaving with slope 2) to 1 (arriving flat) over one second.
    clip.channels.push_back(Channel(1, ChannelPath::Translation, ChannelInterpolation::CubicSpline, {0, 1},
                                    {0, 0, 0, 0, 0, 0, 2, 0, 0, /**/ 0, 0, 0, 1, 0, 0, 0, 0, 0}));
    return clip;
}

TEST(PoseSampling, KeysAndTheTimesBetweenThem) {
    const AnimationData clip = HandMadeClip();
    // The 2 is the joint count the clip is checked against; the clip drives joints 0 and 1, so it
    // just fits.
    ASSERT_TRUE(pose::ClipFits(clip, 2));
    struct Case {
        float time;
        Vector3 translation;
        float scale;
        float yawDegrees;
        float cubicX;
    } cases[] = {
        {-1, {0, 0, 0}, 1, 0, 0},                  // before the first key: the first
        {0, {0, 0, 0}, 1, 0, 0},                   // on a key
        {0.25f, {0.5f, 0, 0}, 1, 22.5f, 0.4375f},  // between: linear, step holds, slerp, hermite
        {0.5f, {1, 0, 0}, 1, 45, 0.75f},
        {1, {2, 0, 0}, 3, 90, 1},  // on the next key: step takes it
        {1.5f, {2, 2, 0}, 3, 90, 1},
        {2, {2, 4, 0}, 3, 90, 1},
        {5, {2, 4, 0}, 3, 90, 1},  // after the last key: the last
    };
    for (const Case& c : cases) {
        std::vector<JointPose> pose(2);
        pose::SampleClip(clip, c.time, pose);
        SCOPED_TRACE(c.time);
        EXPECT_NEAR(pose[0].translation.x, c.translation.x, 1e-5f);
        EXPECT_NEAR(pose[0].translation.y, c.translation.y, 1e-5f);
        EXPECT_NEAR(pose[0].scale.x, c.scale, 1e-6f);
        EXPECT_NEAR(DegreesBetween(pose[0].rotation, Quaternion::AngleAxis(c.yawDegrees, {0, 1, 0})), 0, 0.05f);
        EXPECT_NEAR(pose[1].translation.x, c.cubicX, 1e-5f);
    }
}

// The two "fewer values" cases come from different sizes: two linear rotation keys need 8 floats
// and get 4, while one cubic scale key needs 9 (in, value, out) and gets 3. Joint 5 is out of
// range for a skin of two joints.
TEST(PoseSampling, AClipThatDoesNotFitItsSkinIsNamed) {
    struct Case {
        const char* fault;
        AnimationChannelData channel;
    } cases[] = {
        {"names a joint", Channel(5, ChannelPath::Translation, ChannelInterpolation::Linear, {0}, {0, 0, 0})},
        {"no keys", Channel(0, ChannelPath::Translation, ChannelInterpolation::Linear, {}, {})},
        {"fewer values", Channel(0, ChannelPath::Rotation, ChannelInterpolation::Linear, {0, 1}, {0, 0, 0, 1})},
        {"fewer values", Channel(0, ChannelPath::Scale, ChannelInterpolation::CubicSpline, {0}, {1, 1, 1})},
        {"out of order", Channel(0, ChannelPath::Scale, ChannelInterpolation::Step, {1, 0}, {1, 1, 1, 1, 1, 1})},
    };
    for (const Case& c : cases) {
        AnimationData clip;
        clip.channels.push_back(c.channel);
        std::string why;
        EXPECT_FALSE(pose::ClipFits(clip, 2, &why));
        // Only a fragment of the message is matched, so its wording can change around that
        // fragment.
        EXPECT_NE(why.find(c.fault), std::string::npos) << why;
        // Sampling it anyway reads nothing out of range and leaves the pose as it was (keys out of
        // order still sample, to some value).
        std::vector<JointPose> pose(2);
        pose::SampleClip(clip, 0.5f, pose);
        if (std::string(c.fault) != "out of order") {
            EXPECT_EQ(pose[0].translation, Vector3{}) << c.fault;
        }
    }
}

// ---- world poses, skin matrices and the solvers on the hand-made humanoid --------------------

class PoseStagesTest : public ::testing::Test {
protected:
    // Starts from the rest pose, copied so that solving never changes the skin itself. One test
    // also calls this again between its cases to undo the previous solve.
    void SetUp() override {
        model = testsupport::HumanoidModel();
        skin = &model->skins[0];
        local = skin->restPose;
        world.resize(local.size());
        pose::ComposeWorld(skin->parents, local, root, world);
    }
    // Callers index with the result without checking it, so the name has to be one of the
    // skeleton's joints.
    int Joint(const char* name) const {
        for (size_t i = 0; i < skin->jointNames.size(); ++i)
            if (skin->jointNames[i] == name) return static_cast<int>(i);
        return -1;
    }
    // Takes the limb from its end: the middle joint is the end's parent and the root joint its
    // grandparent, so the end needs at least two ancestors. For "LeftFoot" these are the lower and
    // the upper leg. The results are left in local and world.
    void Solve(const char* end, const pose::LimbGoal& goal) {
        const int e = Joint(end), m = skin->parents[e], r = skin->parents[m];
        pose::SolveTwoBone(skin->parents, local, root, world, r, m, e, goal);
    }

    std::shared_ptr<ModelData> model;
    // Points into the model's skin list, so it is valid only while model holds the same object and
    // that list is not resized.
    const SkinData* skin = nullptr;
    // Off the origin and turned by 30 degrees, so that mixing up character space and world space
    // shows as a miss.
    pose::JointWorld root{{3, 0, -2}, Quaternion::AngleAxis(30, {0, 1, 0}), {1, 1, 1}};
    std::vector<JointPose> local;
    std::vector<pose::JointWorld> world;
};

// At rest a joint's pose and its inverse bind matrix cancel out, which leaves just the character's
// own placement, the same for the whole skeleton.
TEST_F(PoseStagesTest, SkinMatricesAreTheCharactersMatrixAtRest) {
    std::vector<Matrix4> skinning(world.size());
    pose::SkinMatrices(world, skin->inverseBind, skinning);
    const Matrix4 character = pose::ToMatrix(root);
    for (const Matrix4& m : skinning)
        for (int k = 0; k < 16; ++k) EXPECT_NEAR(m[k], character[k], 1e-5f);
}

TEST_F(PoseStagesTest, TwoBoneReachesAReachableGoalWithinAMillimetre) {
    const int foot = Joint("LeftFoot"), hand = Joint("RightHand");
    // Bone lengths are measured before solving, because Solve overwrites the positions they are
    // taken from.
    const float thigh = Vector3::Distance(world[Joint("LeftUpperLeg")].position, world[Joint("LeftLowerLeg")].position);
    const float shin = Vector3::Distance(world[Joint("LeftLowerLeg")].position, world[foot].position);
    // The offsets are written in the character's own axes and turned into world space, so z stays
    // the character's forward under the 30 degree turn.
    const Vector3 footGoal = world[foot].position + root.rotation * Vector3{0.05f, 0.3f, 0.25f};
    const Vector3 handGoal = world[hand].position + root.rotation * Vector3{-0.3f, -0.2f, 0.35f};
    const Quaternion handTurn = Quaternion::AngleAxis(40, {1, 0, 0}) * root.rotation;
    // The last two numbers are the position weight and the rotation weight. The foot has rotation
    // weight 0, so its empty rotation does not matter; the hand must meet both its goals.
    Solve("LeftFoot", {footGoal, {}, 1, 0});
    Solve("RightHand", {handGoal, handTurn, 1, 1});
    EXPECT_LT(Vector3::Distance(world[foot].position, footGoal), 1e-3f);
    EXPECT_LT(Vector3::Distance(world[hand].position, handGoal), 1e-3f);
    EXPECT_LT(DegreesBetween(world[hand].rotation, handTurn), 0.1f);
    // The bones keep their lengths; the knee goes forward.
    const Vector3 knee = world[Joint("LeftLowerLeg")].position;
    EXPECT_NEAR(Vector3::Distance(world[Joint("LeftUpperLeg")].position, knee), thigh, 1e-4f);
    EXPECT_NEAR(Vector3::Distance(knee, world[foot].position), shin, 1e-4f);
    // A two-bone limb can reach the same goal with its middle joint bent to either side, so
    // reaching it proves nothing about the bend. The knee must lie more than 5 cm ahead of the hip
    // along the character's forward.
    EXPECT_GT(Vector3::Dot(knee - world[Joint("LeftUpperLeg")].position, root.rotation * Vector3::Forward()), 0.05f);
}

TEST_F(PoseStagesTest, AnUnreachableGoalStraightensTheLimbTowardsIt) {
    const int hip = Joint("RightUpperLeg"), foot = Joint("RightFoot");
    const Vector3 start = world[hip].position;
    // The two bones are 0.45 and about 0.4504 long, so the straight leg measures about 0.9004. The
    // goal is 2.5 away from the hip, well out of reach.
    const float length = 0.45f + Vector3{0, -0.45f, 0.02f}.Magnitude();
    const Vector3 goal = start + root.rotation * Vector3{0, -2, 1.5f};
    Solve("RightFoot", {goal, {}, 1, 0});
    const Vector3 reach = world[foot].position - start;
    EXPECT_NEAR(reach.Magnitude(), length, 1e-3f);                                      // straight
    EXPECT_GT(Vector3::Dot(reach.Normalized(), (goal - start).Normalized()), 0.9999f);  // towards the goal
}

TEST_F(PoseStagesTest, WeightZeroLeavesTheClipsPose) {
    pose::SampleClip(model->animations[0], 0.3f, local);
    // Sampling changes only the local poses; the world poses must be composed again before a
    // solver may rely on them.
    pose::ComposeWorld(skin->parents, local, root, world);
    const auto clipLocal = local;
    const auto clipWorld = world;
    Solve("LeftHand", {{9, 9, 9}, Quaternion::AngleAxis(90, {0, 0, 1}), 0, 0});
    pose::AimJoint(skin->parents, local, root, world, Joint("Head"), {0, 0, 1}, {9, 9, 9}, 0, 180);
    // Compared exactly, not within a tolerance: at weight 0 a solver must not even add rounding
    // error to the clip's pose.
    for (size_t i = 0; i < local.size(); ++i) {
        EXPECT_EQ(local[i].rotation, clipLocal[i].rotation) << i;
        EXPECT_EQ(world[i].position, clipWorld[i].position) << i;
    }
    // Half the weight goes half the way.
    const int hand = Joint("LeftHand"), shoulder = Joint("LeftUpperArm");
    // The goal is pulled in to 60% of the way from shoulder to hand, then shifted a little, to
    // keep it within reach. Both points are worked out here because Solve moves the hand.
    const Vector3 goal = Vector3::LerpUnclamped(world[shoulder].position, world[hand].position, 0.6f) + Vector3{0, 0.1f, 0.15f};
    const Vector3 halfway = Vector3::LerpUnclamped(world[hand].position, goal, 0.5f);
    // At half weight the hand has to land on the midpoint of the straight line to the goal, so the
    // weight blends the target position, not the joint angles.
    Solve("LeftHand", {goal, {}, 0.5f, 0});
    EXPECT_LT(Vector3::Distance(world[hand].position, halfway), 1e-3f);
}

// The expected value is the angle still left between the gaze and the target. The last target is
// 135 degrees away, and a turn stopped at 90 leaves 45.
TEST_F(PoseStagesTest, AimTurnsAJointAtItsTargetWithinItsLimit) {
    const int head = Joint("Head");
    const Vector3 forward = root.rotation * Vector3::Forward();
    const Vector3 side = root.rotation * Vector3::Right();
    struct Case {
        Vector3 direction;
        float weight, limit, expectedDegrees;
    } cases[] = {
        {side, 1, 180, 0},                 // all the way: looks at it
        {side, 0.5f, 180, 45},             // half the weight: half the turn
        {forward * -1 + side, 1, 90, 45},  // behind, 135 degrees away: stops at 90
    };
    for (const Case& c : cases) {
        // AimJoint leaves its turn in the pose, so without a fresh rest pose the next case would
        // start from a turned head.
        SetUp();
        const Vector3 target = world[head].position + c.direction * 3;
        pose::AimJoint(skin->parents, local, root, world, head, {0, 0, 1}, target, c.weight, c.limit);
        const Vector3 looking = world[head].rotation * Vector3::Forward();
        // Rounding can take the dot product of two unit vectors slightly past 1, where acos gives
        // NaN, hence the clamp.
        const float off = std::acos(std::clamp(Vector3::Dot(looking, c.direction.Normalized()), -1.0f, 1.0f)) * Scalar::Rad2Deg;
        EXPECT_NEAR(off, c.expectedDegrees, 0.1f);
    }
}

// ---- the animator plays clips and runs the IK pass on the bones ------------------------------

// Sets the goals of its fields in the IK pass.
class GoalSetter : public Component {
public:
    IKGoalPose leftHand{};
    LookAtPose look{};
    bool hips = false;
    int halfway = 0;
    void Halfway() { ++halfway; }
    // Registers the method under the name that the "Stand" state's event uses in the JSON, which
    // is how the event finds it.
    static void Fields(FieldList<GoalSetter>& f) { f.Method("Halfway", &GoalSetter::Halfway); }
    // Copies the current fields to the animator on each pass, so a test changes a goal by writing
    // the field and stepping a frame.
    void OnIKPass(int) override {
        auto* a = GetComponent<Animator>();
        a->SetIKPositionWeight(AvatarIKGoal::LeftHand, leftHand.positionWeight);
        a->SetIKRotationWeight(AvatarIKGoal::LeftHand, leftHand.rotationWeight);
        a->SetIKPosition(AvatarIKGoal::LeftHand, leftHand.position);
        a->SetIKRotation(AvatarIKGoal::LeftHand, leftHand.rotation);
        a->SetLookAtWeight(look.weight, look.bodyWeight, look.headWeight, look.eyesWeight, look.clampWeight);
        a->SetLookAtPosition(look.position);
        if (hips) a->SetBoneLocalRotation(HumanBodyBones::Hips, Quaternion::Euler(-40, 0, 0));
    }
};

// "Stand" (the swing clip, 1 s, but said to be 4 s long) cross-fades into "Lie" over 0.5 s.
const char* kTwoStates = R"({
  "parameters": [{"name": "down", "type": "Bool"}, {"name": "phase", "type": "Float"}],
  "layers": [{"name": "Base", "states": [
    {"name": "Stand", "clip": "swing", "length": 4, "loop": true,
     "events": [{"time": 0.5, "function": "Halfway"}],
     "transitions": [{"to": "Lie", "duration": 0.5, "conditions": [{"parameter": "down", "mode": "If"}]}]},
    {"name": "Lie", "clip": "lie", "loop": true,
     "transitions": [{"to": "Walk", "conditions": [{"parameter": "down", "mode": "IfNot"}]}]},
    {"name": "Walk", "clip": "swing", "loop": true, "timeParameter": "phase"}]}]})";

class AnimatorPoseTest : public testsupport::EngineTest {
protected:
    // The engine has to be up before types are registered or objects made, and GoalSetter is
    // registered before it is added. The extra clip joins the model before binding, so that the
    // "Lie" state can find it.
    void SetUp() override {
        EngineTest::SetUp();
        RegisterComponent<GoalSetter>("GoalSetter");
        model = testsupport::HumanoidModel();
        AnimationData lie;  // the hips a metre lower, held
        lie.name = "lie";
        lie.length = 1;
        lie.channels.push_back(Channel(0, ChannelPath::Translation, ChannelInterpolation::Step, {0}, {0, 0, 0}));
        model->animations.push_back(lie);
        object = SceneObject::Create("Character");
        object->transform().SetLocalPosition({1, 0, 5});
        goals = object->AddComponent<GoalSetter>();
        animator = object->AddComponent<Animator>();
        std::string error;
        animator->animatorController = AnimatorController::FromJson(Json::parse(kTwoStates), &error);
        ASSERT_TRUE(animator->animatorController) << error;
        ASSERT_TRUE(animator->BindModel(model));
    }
    const CharacterPose& Pose() const { return animator->characterPose(); }
    Vector3 At(const char* joint) const { return Pose().JointPosition(Pose().FindJoint(joint)); }

    std::shared_ptr<ModelData> model;
    SceneObject* object = nullptr;
    GoalSetter* goals = nullptr;
    Animator* animator = nullptr;
};

// Frames are 1/60 s, so 30 steps make half a second. Were the JSON length of 4 used, the
// normalized time would be 0.125 and the event would not have fired yet.
TEST_F(AnimatorPoseTest, TheStateTakesItsLengthFromItsClipAndLoopsIt) {
    Step(29);
    EXPECT_EQ(goals->halfway, 0);
    Step();  // half a second: half the swing clip's one second, not an eighth of four
    EXPECT_NEAR(animator->normalizedTime(), 0.5f, 1e-3f);
    EXPECT_EQ(goals->halfway, 1);  // the event at its normalized time
    EXPECT_FLOAT_EQ(animator->GetCurrentAnimatorStateInfo(0).length, 1);
    EXPECT_NEAR(At("Hips").y, 0.96f, 1e-3f);  // the clip's dip at its middle
    Step(60);                                 // a loop on: the same pose
    EXPECT_NEAR(animator->normalizedTime(), 1.5f, 1e-3f);
    EXPECT_NEAR(At("Hips").y, 0.96f, 1e-3f);
    // The pose was made in this very frame, not kept from an earlier one.
    EXPECT_EQ(Pose().frame(), Time::frameCount());
    EXPECT_EQ(Pose().skinMatrices().size(), Pose().localPose().size());
}

// The fade lasts 0.5 s, or 30 frames. The step that starts it shows weight 0, and each later one
// adds 1/30, so 30 more steps end at exactly 1.
TEST_F(AnimatorPoseTest, ACrossFadeWeighsTheTwoClipsOverItsDuration) {
    Step(30);  // the swing at its middle: hips at 0.96 m
    animator->SetBool("down", true);
    Step();
    EXPECT_EQ(animator->currentStateName(), "Lie");  // the new state is current at once
    for (int frame = 1; frame <= 30; ++frame) {
        const float weight = animator->crossFadeWeight();
        SCOPED_TRACE(frame);
        EXPECT_NEAR(weight, (frame - 1) / 30.0f, 1e-4f);
        // The hips go from the swing's height towards the lying clip's 0, by the weight.
        const float swingHeight = At("Hips").y / std::max(1 - weight, 1e-6f);
        // Near the end of the fade the divisor is so small that it would magnify rounding errors,
        // so the last frames are not compared.
        if (weight < 0.9f) {
            EXPECT_GT(swingHeight, 0.959f);
            EXPECT_LT(swingHeight, 1.001f);
        }
        Step();
    }
    EXPECT_FLOAT_EQ(animator->crossFadeWeight(), 1);
    EXPECT_NEAR(At("Hips").y, 0, 1e-5f);
}

TEST_F(AnimatorPoseTest, ATimeParameterIsTheStatesNormalizedTime) {
    animator->Play("Walk");
    // The phases jump forwards and back to show that the parameter sets the time rather than
    // adding to it. 3.5 is reported unwrapped, though the clip is sampled at its middle.
    for (float phase : {0.0f, 0.5f, 0.25f, 3.5f}) {
        animator->SetFloat("phase", phase);
        Step();
        EXPECT_FLOAT_EQ(animator->normalizedTime(), phase);
    }
    EXPECT_NEAR(At("Hips").y, 0.96f, 1e-3f);  // 3.5 loops: the middle of the clip
}

TEST_F(AnimatorPoseTest, TheIKPassMovesTheBonesAfterTheClips) {
    // One frame must run first, as the goal is built from joint positions of a finished pose.
    Step();
    // Within reach: between the shoulder and the hand, and a little forward.
    const Vector3 goal = Vector3::LerpUnclamped(At("LeftUpperArm"), At("LeftHand"), 0.5f) + Vector3{0, 0.05f, 0.2f};
    goals->leftHand = {goal, Quaternion::Identity(), 1, 0};
    Step();
    EXPECT_LT(Vector3::Distance(At("LeftHand"), goal), 1e-3f);
    // Weight 0: the clip's pose, as without an IK pass.
    goals->leftHand.positionWeight = 0;
    Step();
    const Vector3 withWeightZero = At("LeftHand");
    EXPECT_GT(Vector3::Distance(withWeightZero, goal), 0.1f);
    // The clip is 1 s long, so a frame moves the normalized time by 1/60. Starting one frame back
    // makes the next step land on the same moment as the pose just saved.
    animator->Play("Stand", 0, animator->normalizedTime() - 1 / 60.0f);  // the same frame again, without goals
    goals->SetEnabled(false);
    Step();
    EXPECT_LT(Vector3::Distance(At("LeftHand"), withWeightZero), 1e-5f);
}

TEST_F(AnimatorPoseTest, TheHeadLooksAtItsTargetAndTheHipsTakeTheirRotation) {
    Step();
    // The target lies 5 m to the side, so the head must turn by about a right angle. The weights
    // put the whole turn on the head and none on the body or the eyes.
    goals->look = {At("Head") + Vector3{5, 0, 0}, 1, 0, 1, 0, 0};
    goals->hips = true;
    Step();
    const Quaternion head = Pose().JointRotation(Pose().FindJoint("Head"));
    // Taken from the head's position after the step: turning the hips moves the head, so the
    // direction from its old place would be slightly off.
    const Vector3 toTarget = (goals->look.position - At("Head")).Normalized();
    EXPECT_NEAR(Vector3::Dot(head * Vector3::Forward(), toTarget), 1, 1e-4f);
    const JointPose& hips = Pose().localPose()[Pose().FindJoint("Hips")];
    EXPECT_LT(DegreesBetween(hips.rotation, Quaternion::Euler(-40, 0, 0)), 0.01f);
}

TEST_F(AnimatorPoseTest, ASkeletonItCannotPoseIsRefusedWithTheReason) {
    // A copy, so that the fixture's model stays whole for the binds further down.
    auto broken = std::make_shared<ModelData>(*model);
    // Joint 1 now has a parent with a higher index. World poses are composed in index order, which
    // needs a parent's pose to be ready before its child's.
    broken->skins[0].parents[1] = 5;  // a child before its parent
    EXPECT_FALSE(animator->BindModel(broken));
    // A refused bind also drops the skeleton that SetUp had bound, rather than carrying on with
    // the old one.
    EXPECT_FALSE(animator->hasSkeleton());
    EXPECT_TRUE(Log::CapturedContains("comes before its parent"));
    EXPECT_FALSE(animator->BindModel(model, "NoSuchSkin"));
    EXPECT_TRUE(Log::CapturedContains("no such skin"));
    EXPECT_FALSE(animator->BindModel(std::make_shared<ModelData>()));  // what a broken file reads into
    EXPECT_TRUE(Log::CapturedContains("it has no skin"));
    Step();  // plays on without a pose
    EXPECT_EQ(Pose().model(), nullptr);
    // Earlier refusals do not stick: a good model with the right skin name binds again.
    EXPECT_TRUE(animator->BindModel(model, "Body"));

    // A model file that is not there: said once, and the animator plays on without a skeleton.
    animator->model = "Models/NoSuchModel";
    // Several frames, because a load tried again in each one would log its message three times.
    Step(3);
    EXPECT_FALSE(animator->hasSkeleton());
    int said = 0;
    for (const auto& line : Log::Captured()) said += line.text.find("cannot be loaded") != std::string::npos;
    EXPECT_EQ(said, 1);
}

}  // namespace
