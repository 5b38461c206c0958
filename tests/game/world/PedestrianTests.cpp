// Pedestrians and cars on waypoints, dancers, and their reactions to the rider.
#include <cmath>
#include <vector>

#include "game/rider/ComponentLinks.h"
#include "game/world/AIDancing.h"
#include "game/world/FollowWaypoint.h"
#include "platform/engine/core/Random.h"
#include "platform/engine/core/Time.h"
#include "platform/engine/media/Model.h"
#include "tests/game/world/WorldFixture.h"
#include "tests/support/HandMadeSkeleton.h"

namespace worldtest {
namespace {

using engine::Vector3;

// The tests place waypoints, walkers and riders by hand, advance the engine frame by frame, then
// read the animator's flags and the component's fields. A new walker needs one step to choose a
// waypoint and a second to start walking, so most tests step at least twice before they measure.
class PedestrianTest : public WorldTest {
protected:
    // A holder with waypoints at the given places.
    engine::SceneObject* Waypoints(std::initializer_list<Vector3> at) {
        engine::SceneObject* holder = engine::SceneObject::Create("Waypoints");
        int i = 0;
        // Children are created in list order, so the place in the list is the sibling index that
        // IndexOf later reports. An empty list gives a holder with no children.
        for (Vector3 p : at) engine::SceneObject::Create("WP" + std::to_string(i++), holder)->transform().SetPosition(p);
        return holder;
    }
    // A walker with its trigger volume, an animator and the hit body two levels below.
    template <class T> T* MakeAI(Vector3 at) {
        // The name matters: the logging test counts lines that contain "FollowWaypoint on
        // Citizen".
        engine::SceneObject* ai = engine::SceneObject::Create("Citizen");
        ai->transform().SetPosition(at);
        auto* trigger = ai->AddComponent<engine::SphereCollider>();
        trigger->isTrigger = true;
        // With radius 1, a rider set 0.8 away is inside the volume, and one moved 10 or 50 units
        // off is outside it.
        trigger->radius = 1;
        ai->AddComponent<engine::Animator>()->animatorController = WalkerController();
        engine::SceneObject* model = engine::SceneObject::Create("Model", ai);
        // Each call overwrites hitBody, so after two calls it belongs to the later walker or
        // dancer.
        hitBody = engine::SceneObject::Create("collibody", model);
        return ai->AddComponent<T>();
    }
    FollowWaypoint* Walker(engine::SceneObject* holder, Vector3 at = {0, 0, 0}) {
        auto* walker = MakeAI<FollowWaypoint>(at);
        // The link is set after the component is added but before any step, so the walker has its
        // holder when it first chooses. A test that changes other fields does so in the same gap.
        walker->WaypointsHolder = &holder->transform();
        return walker;
    }
    static bool Bool(const engine::Component& c, const char* name) {
        return c.sceneObject().GetComponent<engine::Animator>()->GetBool(name);
    }
    static int IndexOf(const FollowWaypoint& w) {
        // Returns -1 when there is no target, and also when the target is not a child of the
        // holder, as during a reaction, when the rider himself is the current waypoint.
        const engine::Transform* t = w.CurrentWaypoint.Get();
        return t && t->parent() == w.WaypointsHolder.Get() ? t->GetSiblingIndex() : -1;
    }
    // The tag decides whether a walker or dancer reacts: the tests expect it for "Player" and
    // "PlayerChild", and not for "CarAI" or "Untagged".
    engine::SceneObject* Rider(Vector3 at, const char* tag = "Player") {
        engine::SceneObject* bike = engine::SceneObject::Create("Bike");
        bike->tag = tag;
        bike->transform().SetPosition(at);
        bike->AddComponent<engine::BoxCollider>();
        return bike;
    }
    // Horizontal heading of an object, as a unit vector.
    static Vector3 Heading(const engine::Component& c) {
        Vector3 f = c.transform().forward();
        f.y = 0;
        return f.Normalized();
    }
    static Vector3 Flat(Vector3 from, Vector3 to) {
        Vector3 d = to - from;
        d.y = 0;
        return d.Normalized();
    }
    // A dot product of 0.999 between unit vectors allows about 2.6 degrees between them.
    static void ExpectSameDirection(Vector3 a, Vector3 b) { EXPECT_GT(Vector3::Dot(a, b), 0.999f); }

    engine::SceneObject* hitBody = nullptr;
};

TEST_F(PedestrianTest, FirstWaypointIsNeverChildZeroAndNoneRepeats) {
    // The choice is random, so one seed proves little. If an even pick among three could give
    // child 0, forty seeds would all miss it with a chance of about one in ten million.
    for (uint64_t seed = 1; seed <= 40; ++seed) {
        engine::Random::Seed(seed);
        engine::SceneObject* holder = Waypoints({{0, 0, 5}, {5, 0, 0}, {-5, 0, 0}});
        FollowWaypoint* w = Walker(holder);
        Step(2);
        EXPECT_NE(IndexOf(*w), 0) << "seed " << seed;
        // Both objects go at once, so the next seed starts without an old walker or holder in the
        // scene.
        engine::DestroyAtOnce(&w->sceneObject());
        engine::DestroyAtOnce(holder);
    }

    engine::Random::Seed(5);
    engine::SceneObject* holder = Waypoints({{0, 0, 5}, {5, 0, 0}, {-5, 0, 0}});
    FollowWaypoint* w = Walker(holder);
    // The longest leg, 10 units between the two side waypoints, takes 20 frames at this speed, and
    // the short wait keeps the stops brief, so 3000 frames hold many legs.
    w->MoveSpeed = 0.5f;
    w->FindNextWaypointTime = 0.2f;
    std::vector<int> chosen;
    for (int frame = 0; frame < 3000; ++frame) {
        Step();
        const int i = IndexOf(*w);
        // A target held over many frames is recorded once, and frames without a waypoint of the
        // holder are skipped, so the values can index hits below.
        if (i >= 0 && (chosen.empty() || chosen.back() != i)) chosen.push_back(i);
    }
    ASSERT_GE(chosen.size(), 8u) << "it keeps walking from waypoint to waypoint";
    EXPECT_NE(chosen.front(), 0);
    std::vector<int> hits(3);
    for (size_t i = 0; i < chosen.size(); ++i) {
        ++hits[chosen[i]];
        if (i > 0) {
            EXPECT_NE(chosen[i], chosen[i - 1]);
        }
    }
    // Child 0 is barred only as the first choice; over the whole walk it must be visited like the
    // others.
    for (int h : hits) EXPECT_GT(h, 0);
}

TEST_F(PedestrianTest, WalkCycleStopsAtTheWaypointIdlesThenMovesOn) {
    engine::Random::Seed(3);
    // Child 0 lies where the walker stands. As it is never the first choice, the first goal is 6
    // units away whichever of the other two is picked.
    engine::SceneObject* holder = Waypoints({{0, 0, 0}, {0, 0, 6}, {0, 0, -6}});
    FollowWaypoint* w = Walker(holder);
    w->MoveSpeed = 0.25f;
    Step();  // choose
    const int first = IndexOf(*w);
    ASSERT_NE(first, -1);
    // The position is copied now because CurrentWaypoint moves on to another target later in the
    // test.
    const Vector3 goal = w->CurrentWaypoint->position();
    Step();  // farther than 0.5: walk
    EXPECT_TRUE(w->StartMove);
    EXPECT_TRUE(Bool(*w, "walk"));
    ExpectSameDirection(Heading(*w), Flat({0, 0, 0}, goal));
    // 6 units at 0.25 a frame take 24 frames, well under the limit of 100.
    ASSERT_TRUE(E().StepUntil([&] { return !w->StartMove; }, 100, kFrame));
    EXPECT_FALSE(Bool(*w, "walk"));
    EXPECT_LT(Vector3::Distance(w->transform().position(), goal), 1e-3f) << "the arrival step lands on it";
    // About FindNextWaypointTime after the idle state begins, the next waypoint is sought.
    const double arrived = engine::Time::time();
    // A new target is chosen a frame before the walk starts, so the test waits for both. The
    // tolerance below leaves room for those extra frames on top of the two-second wait.
    ASSERT_TRUE(E().StepUntil([&] { return IndexOf(*w) != first && w->StartMove; }, 400, kFrame));
    EXPECT_NEAR(engine::Time::time() - arrived, 2.0, 0.15);
}

TEST_F(PedestrianTest, WalkingKeepsItsPaceInSlowMotionWhileWaitsStretch) {
    struct Run {
        float moved = 0;
        int idleFrames = 0;
    };
    // Both runs use the same seed and the same layout, so the time scale is what differs between
    // them.
    auto run = [&](float timeScale) {
        Restart();
        engine::Time::SetTimeScale(timeScale);
        engine::Random::Seed(11);
        engine::SceneObject* holder = Waypoints({{0, 0, 0}, {0, 0, 20}, {0, 0, -20}});
        FollowWaypoint* w = Walker(holder);
        w->MoveSpeed = 0.1f;
        Step(2);  // choose, then start walking
        const Vector3 from = w->transform().position();
        // Ten frames at 0.1 make 1 unit, far short of the waypoint 20 units off, so no arrival
        // cuts the measurement short.
        Step(10);
        Run r;
        r.moved = Vector3::Distance(from, w->transform().position());
        E().StepUntil([&] { return !w->StartMove; }, 1000, kFrame);
        const int target = IndexOf(*w);
        // Arrival leaves the reached waypoint as the target, so the idle time lasts until the
        // index changes. The cap ends the loop if the walker never chooses again.
        while (IndexOf(*w) == target && r.idleFrames < 100000) {
            Step();
            ++r.idleFrames;
        }
        return r;
    };
    const Run normal = run(1.0f);
    const Run slow = run(0.05f);
    EXPECT_NEAR(normal.moved, 1.0f, 1e-4f);
    EXPECT_NEAR(slow.moved, 1.0f, 1e-4f) << "MoveSpeed per frame whatever the time scale";
    // A wait in scaled seconds takes 1 / 0.05 = 20 times as many frames. Two seconds are about 120
    // frames at 60 a second and about 2400 in slow motion; the tolerance absorbs the odd frame
    // that does not stretch.
    EXPECT_NEAR(static_cast<double>(slow.idleFrames) / normal.idleFrames, 20.0, 1.0) << "waits are scaled seconds";
}

// The pause holds the engine at a small time scale, not at zero: steps counted in frames must
// not carry walkers and cars on under it (a car would reach the stopped rider).
TEST_F(PedestrianTest, NothingWalksWhileTheGameIsPausedAndWalksOnAtItsPaceAfter) {
    engine::Random::Seed(11);
    // The waypoints are 40 units off, so the two rounds of walking, about 1 unit each, end long
    // before an arrival could stop the walker.
    engine::SceneObject* holder = Waypoints({{0, 0, 0}, {0, 0, 40}, {0, 0, -40}});
    FollowWaypoint* w = Walker(holder);
    w->MoveSpeed = 0.1f;
    Step(2);  // choose, then start walking
    ASSERT_TRUE(w->StartMove);
    // The second round pauses at full time scale: the GamePaused flag alone must hold the walker,
    // not the slowed clock.
    for (float pauseScale : {0.01f, 1.0f}) {
        GM().GamePaused = true;
        engine::Time::SetTimeScale(pauseScale);
        const Vector3 held = w->transform().position();
        const engine::Quaternion facing = w->transform().rotation();
        // Without the pause, 120 frames at 0.1 would carry the walker 12 units, so the exact
        // comparison below leaves no doubt.
        Step(120);
        EXPECT_EQ(w->transform().position(), held) << "paused at time scale " << pauseScale;
        EXPECT_EQ(w->transform().rotation(), facing);
        EXPECT_TRUE(w->StartMove) << "the walk resumes where it stopped";

        GM().GamePaused = false;
        engine::Time::SetTimeScale(0.05f);  // back into a zone's slow motion
        Step(10);
        EXPECT_NEAR(Vector3::Distance(held, w->transform().position()), 1.0f, 1e-4f) << "MoveSpeed per frame again";
    }
}

TEST_F(PedestrianTest, TouchedPedestrianReactsThenWalksOnToItsWaypoint) {
    engine::Random::Seed(3);
    // The waypoints lie along x and the rider will stand along z, so turning to him and turning
    // back are each about a quarter turn that the heading checks can tell apart.
    engine::SceneObject* holder = Waypoints({{0, 0, 0}, {20, 0, 0}, {-20, 0, 0}});
    FollowWaypoint* w = Walker(holder);
    w->MoveSpeed = 0.05f;
    Step(5);
    ASSERT_TRUE(w->StartMove);
    engine::Transform* waypoint = w->CurrentWaypoint.Get();

    engine::SceneObject* bike = Rider(w->transform().position() + Vector3{0, 0, 0.8f}, "PlayerChild");
    Step();
    EXPECT_FALSE(w->StartMove);
    EXPECT_TRUE(Bool(*w, "react"));
    // The reaction puts the rider in CurrentWaypoint, so the walker faces him, and keeps the real
    // goal in TempWaypoint until it ends.
    EXPECT_EQ(w->CurrentWaypoint.Get(), &bike->transform());
    EXPECT_EQ(w->TempWaypoint.Get(), waypoint);
    ExpectSameDirection(Heading(*w), Flat(w->transform().position(), bike->transform().position()));
    const Vector3 stoodAt = w->transform().position();
    Step(60);
    EXPECT_LT(Vector3::Distance(stoodAt, w->transform().position()), 1e-4f) << "stands while reacting";

    bike->transform().SetPosition({0, 0, 50});  // gone by
    ASSERT_TRUE(E().StepUntil([&] { return !Bool(*w, "react"); }, 400, kFrame));
    EXPECT_TRUE(w->StartMove);
    EXPECT_EQ(w->CurrentWaypoint.Get(), waypoint);
    // The goal is restored when the reaction ends, but the new heading is read only after one more
    // step, in which the walker turns and moves.
    Step();
    ExpectSameDirection(Heading(*w), Flat(w->transform().position(), waypoint->position()));
    EXPECT_GT(Vector3::Distance(stoodAt, w->transform().position()), 0.01f) << "walks on";
}

TEST_F(PedestrianTest, CrashDuringAReactionLeavesItDeadForGood) {
    engine::Random::Seed(3);
    engine::SceneObject* holder = Waypoints({{0, 0, 0}, {20, 0, 0}, {-20, 0, 0}});
    FollowWaypoint* w = Walker(holder);
    w->MoveSpeed = 0.05f;
    Step(5);
    Rider(w->transform().position() + Vector3{0, 0, 0.8f});
    Step();
    ASSERT_TRUE(Bool(*w, "react"));
    // The rider's collision handling reaches it from the hit body's grandparent, by name.
    engine::SceneObject* grand = hitBody->Parent()->Parent();
    ASSERT_EQ(grand, &w->sceneObject());
    // The component and its method are looked up by their names as text, so renaming either one
    // breaks this path without a compile error.
    engine::Component* ai = links::FindComponentNamed(*grand, "FollowWaypoint");
    ASSERT_NE(ai, nullptr);
    ASSERT_TRUE(ai->CallMethod("SetAIDeadState"));
    EXPECT_TRUE(Bool(*w, "dead"));
    const Vector3 at = w->transform().position();
    // These frames must outlast the reaction. Its end would normally clear "react" and set
    // StartMove again; after SetAIDeadState it does neither.
    Step(400);
    EXPECT_FALSE(w->StartMove);
    EXPECT_TRUE(Bool(*w, "react")) << "the pending reaction ends without restarting the walk";
    EXPECT_LT(Vector3::Distance(at, w->transform().position()), 1e-4f);
}

TEST_F(PedestrianTest, OtherCollidersAreIgnored) {
    engine::SceneObject* holder = Waypoints({{0, 0, 0}, {20, 0, 0}, {-20, 0, 0}});
    FollowWaypoint* w = Walker(holder);
    // The dancer stands 30 units out, beyond the farthest waypoint at 20, so the walker and its
    // rider stay clear of him.
    auto* dancer = MakeAI<AIDancing>({30, 0, 0});
    Step(3);
    // Both objects are placed right on top of the walker and the dancer, so only their tags can
    // keep the reactions from starting.
    Rider(w->transform().position(), "CarAI");
    Rider({30, 0, 0}, "Untagged");
    Step();
    EXPECT_FALSE(Bool(*w, "react"));
    EXPECT_FALSE(Bool(*dancer, "react"));
}

TEST_F(PedestrianTest, HolderWithFewerThanTwoWaypointsIsLoggedOnce) {
    struct HolderCase {
        const char* name;
        int waypoints;
        bool holder;
    } cases[] = {{"one waypoint", 1, true}, {"no waypoints", 0, true}, {"no holder", 0, false}};
    for (const HolderCase& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        engine::SceneObject* holder = c.waypoints ? Waypoints({{3, 0, 0}}) : Waypoints({});
        FollowWaypoint* w = Walker(holder);
        // A holder is built even for this case because Walker needs one to link to; the link is
        // cut before the first step.
        if (!c.holder) w->WaypointsHolder = nullptr;
        w->MoveSpeed = 0.5f;
        // Only the difference counts, since the log may already hold such lines from earlier
        // cases.
        const int before = gameplaytest::CountLogLines("FollowWaypoint on Citizen");
        // A message repeated in every frame would show up here about 300 times instead of once.
        Step(300);
        EXPECT_EQ(gameplaytest::CountLogLines("FollowWaypoint on Citizen") - before, 1);
        // A single waypoint is still walked to: 3 units at 0.5 a frame take 6 frames, and the
        // walker then stays there. Without one it never leaves the origin.
        const Vector3 expected = c.waypoints ? Vector3{3, 0, 0} : Vector3{0, 0, 0};
        EXPECT_LT(Vector3::Distance(w->transform().position(), expected), 1e-3f);
    }
}

TEST_F(PedestrianTest, DancerEnteredTwiceIsClearedByTheFirstSequence) {
    auto* dancer = MakeAI<AIDancing>({0, 0, 0});
    Step();
    engine::SceneObject* bike = Rider({0.8f, 0, 0});
    Step();
    ASSERT_TRUE(Bool(*dancer, "react"));
    ExpectSameDirection(Heading(*dancer), {1, 0, 0});
    const double firstEntry = engine::Time::time();
    // The rider has to leave the volume first, so that his return counts as a new entry.
    bike->transform().SetPosition({0, 0, 10});
    Step(2 * 60);
    bike->transform().SetPosition({0, 0, -0.8f});  // in again, two seconds later
    Step();
    ExpectSameDirection(Heading(*dancer), {0, 0, -1});
    // The entries are about two seconds apart and a sequence lasts about four. The first therefore
    // clears "react" at about 4 seconds, although the second would run to about 6.
    ASSERT_TRUE(E().StepUntil([&] { return !Bool(*dancer, "react"); }, 600, kFrame));
    EXPECT_NEAR(engine::Time::time() - firstEntry, 4.0, 0.1) << "the first sequence ends first";

    // The second one still runs: a crash now keeps "react" when it ends.
    dancer->sceneObject().GetComponent<engine::Animator>()->SetBool("react", true);
    ASSERT_TRUE(links::FindComponentNamed(dancer->sceneObject(), "AIDancing")->CallMethod("SetAIDeadState"));
    // Three more seconds lead from about 4 to about 7, past the end of the second sequence at
    // about 6. Had the dancer not been dead, that end would have cleared the flag set by hand
    // above.
    Step(3 * 60);
    EXPECT_TRUE(Bool(*dancer, "dead"));
    EXPECT_TRUE(Bool(*dancer, "react"));
}

// A walk clip whose foot on the ground goes back by half a cycle's distance over half a cycle:
// advanced by the distance walked, that foot stays put in the world at any frame rate and in
// slow motion.
TEST_F(PedestrianTest, AWalkersFootOnTheGroundDoesNotSlide) {
    using namespace engine;
    // One cycle covers 1.44 units, so q is 0.36. On the ground the foot goes from +q to -q, which
    // is 0.72 units back in half a cycle, just what the body goes forward.
    constexpr float kCycle = 1.44f, kSeconds = 0.8f, q = kCycle / 4;
    auto model = std::make_shared<ModelData>();
    // Joint order matters: the channels below address LeftFoot as 1 and RightFoot as 2, with Root
    // as 0.
    model->skins.push_back(
        testsupport::MakeSkin({{"Root", "", {}}, {"LeftFoot", "Root", {-0.1f, 0, 0}}, {"RightFoot", "Root", {0.1f, 0, 0}}}));
    AnimationData walk;
    walk.name = "Walk";
    walk.length = kSeconds;
    // Turns cycle phases into key times in seconds: phase 0.5 becomes 0.4 with a length of 0.8.
    auto times = [&](std::vector<float> phases) {
        for (float& p : phases) p *= kSeconds;
        return phases;
    };
    // Left: on the ground from phase 0 to 0.5, then lifted forward; right: half a cycle later.
    walk.channels.push_back(testsupport::Channel(1, ChannelPath::Translation, ChannelInterpolation::Linear,
                                                 times({0, 0.5f, 0.75f, 1}),
                                                 {-0.1f, 0, q, -0.1f, 0, -q, -0.1f, 0.1f, 0, -0.1f, 0, q}));
    walk.channels.push_back(testsupport::Channel(2, ChannelPath::Translation, ChannelInterpolation::Linear,
                                                 times({0, 0.25f, 0.5f, 1}),
                                                 {0.1f, 0, -q, 0.1f, 0.1f, 0, 0.1f, 0, q, 0.1f, 0, -q}));
    model->animations.push_back(walk);
    // The Walk state takes its time from the walkCycle parameter instead of the clock, which is
    // what lets the distance walked drive the feet.
    Json controller = Json::parse(R"({"parameters": [{"name": "walk", "type": "Bool"}, {"name": "react", "type": "Bool"},
        {"name": "dead", "type": "Bool"}, {"name": "walkCycle", "type": "Float"}],
      "layers": [{"name": "Base", "defaultState": "Drunk_Idle", "states": [
        {"name": "Drunk_Idle", "length": 1.2, "loop": true,
         "transitions": [{"to": "Walk", "conditions": [{"parameter": "walk", "mode": "If"}]}]},
        {"name": "Walk", "clip": "Walk", "loop": true, "timeParameter": "walkCycle",
         "transitions": [{"to": "Drunk_Idle", "conditions": [{"parameter": "walk", "mode": "IfNot"}]}]}]}]})");
    struct Case {
        double dt;
        float timeScale;
    } cases[] = {{1.0 / 60, 1}, {1.0 / 30, 1}, {1.0 / 60, 0.05f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dt);
        SCOPED_TRACE(c.timeScale);
        Time::SetTimeScale(c.timeScale);
        // With child 0 barred as the first choice, the walker must head for the waypoint at +40,
        // which it does not reach within the test.
        SceneObject* holder = Waypoints({{0, 0, -40}, {0, 0, 40}});
        FollowWaypoint* w = Walker(holder);
        w->MoveSpeed = 0.02f;  // 1.2 m/s
        auto* animator = w->GetComponent<Animator>();
        animator->animatorController = AnimatorController::FromJson(controller);
        ASSERT_TRUE(animator->BindModel(model));
        const int foot = animator->characterPose().FindJoint("LeftFoot");
        float worst = 0, walked = 0;
        int stances = 0;
        Vector3 planted{};
        bool onGround = false;
        const Vector3 start = w->transform().position();
        // At 0.02 a frame, 200 frames give close to 4 units, or nearly three cycles of 1.44,
        // enough for the two stances asked for below.
        for (int frame = 0; frame < 200; ++frame) {
            Step(1, c.dt);
            // Only the fraction of walkCycle matters: 2.3 cycles is phase 0.3, in the left foot's
            // stance. Phase 0 itself is left out, so a walk that has not advanced yet does not
            // count as a stance.
            const float phase = animator->GetFloat("walkCycle") - std::floor(animator->GetFloat("walkCycle"));
            const bool stance = animator->currentStateName() == "Walk" && phase > 0 && phase < 0.5f;
            const Vector3 at = animator->characterPose().JointPosition(foot);
            // The first frame of each stance fixes the spot, and later frames of that stance are
            // measured against it.
            if (stance && !onGround) {
                planted = at;
                ++stances;
            }
            if (stance) worst = std::max(worst, Vector3::Distance(at, planted));
            onGround = stance;
        }
        walked = Vector3::Distance(start, w->transform().position());
        EXPECT_GT(walked, 3.0f);
        EXPECT_GE(stances, 2);
        EXPECT_LT(worst, 1e-3f);
        DestroyAtOnce(&w->sceneObject());
        DestroyAtOnce(holder);
    }
    // The last case leaves the clock at 0.05, so normal speed is put back.
    Time::SetTimeScale(1);
}

// The shipped people's walk: advanced by the distance walked, the foot on the ground stays
// where it was put down (the stance is where the foot is lowest).
TEST_F(PedestrianTest, AShippedWalkersStanceFootDoesNotSlide) {
    using namespace engine;
    Json controller = Json::parse(R"({"parameters": [{"name": "walk", "type": "Bool"}, {"name": "react", "type": "Bool"},
        {"name": "dead", "type": "Bool"}, {"name": "walkCycle", "type": "Float"}],
      "layers": [{"name": "Base", "defaultState": "Drunk_Idle", "states": [
        {"name": "Drunk_Idle", "clip": "Drunk_Idle", "loop": true,
         "transitions": [{"to": "Walk", "conditions": [{"parameter": "walk", "mode": "If"}]}]},
        {"name": "Walk", "clip": "Walk", "loop": true, "timeParameter": "walkCycle",
         "transitions": [{"to": "Drunk_Idle", "conditions": [{"parameter": "walk", "mode": "IfNot"}]}]}]}]})");
    // This fixture's assets are its own: the file is read from the project's.
    std::shared_ptr<ModelAsset> file = LoadModelFile(std::string(ZELK_ASSETS_DIR) + "/Models/People.glb");
    // This pointer leads to the data inside the loaded asset but shares ownership of the whole
    // asset, so the data lives as long as anything holds the model.
    const std::shared_ptr<const ModelData> people(file, &file->data);
    for (double dt : {1.0 / 60, 1.0 / 24}) {
        SCOPED_TRACE(dt);
        // The goal lies off the axes, so the foot must also stay put when the walker is turned to
        // a slanting heading.
        SceneObject* holder = Waypoints({{0, 0, -40}, {20, 0, 30}});
        FollowWaypoint* w = Walker(holder);
        w->MoveSpeed = 0.02f;
        auto* animator = w->GetComponent<Animator>();
        animator->animatorController = AnimatorController::FromJson(controller);
        ASSERT_TRUE(animator->BindModel(people, "Person"));
        const int foot = animator->characterPose().FindJoint("LeftFoot");
        std::vector<Vector3> at;
        for (int frame = 0; frame < 240; ++frame) {
            Step(1, dt);
            if (animator->currentStateName() == "Walk") at.push_back(animator->characterPose().JointPosition(foot));
        }
        // The shipped clip gives no phases to rely on, so the ground level is taken from the walk
        // itself: the foot's lowest height, with frames up to 0.005 above it counted as stance.
        float lowest = 1e9f;
        for (const Vector3& p : at) lowest = std::min(lowest, p.y);
        float worst = 0;
        int stances = 0;
        for (size_t i = 0; i < at.size(); ++i) {
            if (at[i].y > lowest + 0.005f) continue;
            size_t first = i;
            while (i < at.size() && at[i].y <= lowest + 0.005f) {
                Vector3 d = at[i] - at[first];
                // Height may still vary within that small band, so only sideways and forward slip
                // counts.
                d.y = 0;
                worst = std::max(worst, d.Magnitude());
                ++i;
            }
            // Runs of one or two frames are too short to count as a stance, though their slip
            // still goes into worst. The inner loop has already moved i past the run, and the
            // frame the outer loop then skips is above the band.
            if (i - first > 2) ++stances;
        }
        EXPECT_GE(stances, 2);
        // The limit is ten times that of the handmade clip, whose foot moves back in an exact
        // straight line.
        EXPECT_LT(worst, 0.01f);
        DestroyAtOnce(&w->sceneObject());
        DestroyAtOnce(holder);
    }
}

}  // namespace
}  // namespace worldtest
