/*
 * Checks when trigger meetings are delivered, from volumes moved by hand to bodies thrown or shot
 * through a trigger. Moving a transform sends nothing by itself: the next Step() finds the
 * overlaps and calls OnTriggerEntered on both sides, and the logs on the objects record who was
 * met. Most of the simpler cases share a trigger house and a solid rider that starts clear of it.
 * Later tests change the scene from inside a callback, stop time, and use steps so long that a
 * body would jump over its target.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/engine/core/Engine.h"
#include "platform/engine/core/Time.h"
#include "platform/engine/physics/Collider.h"
#include "platform/engine/physics/Physics.h"
#include "platform/engine/physics/PhysicsWorld.h"
#include "platform/engine/physics/Rigidbody.h"
#include "tests/platform/engine/physics/PhysicsFixture.h"
#include "tests/support/EngineFixture.h"

using namespace engine;
using physicstest::Box;
using physicstest::TriggerLog;

namespace {

class TriggerTest : public testsupport::EngineTest {
protected:
    // The base SetUp has to run first, since the objects are created in the engine it starts.
    // House covers -1 to 1 and the rider is 1 wide, so on the x axis they overlap while the
    // rider's centre is within 1.5 of zero.
    void SetUp() override {
        EngineTest::SetUp();
        house = Box("House", {0, 0, 0}, {2, 2, 2}, true);
        houseLog = house->AddComponent<TriggerLog>();
        rider = Box("Rider", {-5, 0, 0}, {1, 1, 1}, false);
        riderLog = rider->AddComponent<TriggerLog>();
    }
    void MoveRider(float x) { rider->transform().SetPosition({x, 0, 0}); }

public:
    // Public because the case tables below reach these through a TriggerTest reference, which a
    // derived test class may not do with protected members.
    SceneObject* house = nullptr;
    SceneObject* rider = nullptr;
    TriggerLog* houseLog = nullptr;
    TriggerLog* riderLog = nullptr;
};

TEST_F(TriggerTest, EnterIsSentOnceToBothSidesAndAgainAfterSeparating) {
    Step(2);
    EXPECT_TRUE(houseLog->entered.empty());
    // Ride through in small steps: one meeting, one call on each side.
    for (float x = -5; x <= 5; x += 0.25f) {
        // The rider enters near x = -1.5 and leaves near 1.5, so it stays inside for about a dozen
        // steps that must add up to one call.
        MoveRider(x);
        Step();
    }
    EXPECT_EQ(houseLog->Count("Rider"), 1);
    EXPECT_EQ(riderLog->Count("House"), 1);
    // Staying inside sends nothing more.
    MoveRider(0);
    Step(5);
    // The ride ended outside at x = 5, so coming back to 0 is a second meeting; the five steps
    // spent there add no more.
    EXPECT_EQ(houseLog->Count("Rider"), 2);
    Step(5);
    EXPECT_EQ(houseLog->Count("Rider"), 2);
    EXPECT_EQ(riderLog->Count("House"), 2);
}

// Volumes that rest for a while are not stepped again until they move; meeting and parting
// still work whichever side moves.
TEST_F(TriggerTest, RestingVolumesMeetAndPartWhicheverSideMoves) {
    Step(10);
    EXPECT_TRUE(houseLog->entered.empty());
    house->transform().SetPosition({-5, 0, 0});  // onto the resting rider
    Step();
    EXPECT_EQ(houseLog->Count("Rider"), 1);
    Step(10);
    EXPECT_EQ(houseLog->Count("Rider"), 1);
    MoveRider(5);
    // Steps while apart let the pair end and both volumes come to rest before the rider returns.
    Step(3);
    MoveRider(-5);  // back into the house, which rested meanwhile
    Step();
    EXPECT_EQ(houseLog->Count("Rider"), 2);
    EXPECT_EQ(riderLog->Count("House"), 2);
}

TEST_F(TriggerTest, DisabledCollidersAndInactiveObjectsAreLeftOut) {
    struct Case {
        const char* what;
        std::function<void(TriggerTest&)> off;
        std::function<void(TriggerTest&)> on;
    };
    const std::vector<Case> cases = {
        {"rider collider disabled", [](TriggerTest& t) { t.rider->GetComponent<BoxCollider>()->SetEnabled(false); },
         [](TriggerTest& t) { t.rider->GetComponent<BoxCollider>()->SetEnabled(true); }},
        {"house collider disabled", [](TriggerTest& t) { t.house->GetComponent<BoxCollider>()->SetEnabled(false); },
         [](TriggerTest& t) { t.house->GetComponent<BoxCollider>()->SetEnabled(true); }},
        {"rider object inactive", [](TriggerTest& t) { t.rider->SetActive(false); },
         [](TriggerTest& t) { t.rider->SetActive(true); }},
        {"house object inactive", [](TriggerTest& t) { t.house->SetActive(false); },
         [](TriggerTest& t) { t.house->SetActive(true); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The previous case ends with the two overlapping. They are parted and stepped first, and
        // only then are the logs cleared, so no old meeting counts towards this case.
        MoveRider(-5);
        Step();
        houseLog->entered.clear();
        riderLog->entered.clear();
        c.off(*this);
        MoveRider(0);
        Step(3);
        EXPECT_TRUE(houseLog->entered.empty());
        EXPECT_TRUE(riderLog->entered.empty());
        // Switched back on while overlapping: that is a new meeting.
        c.on(*this);
        // The rider has not moved since it was switched off inside the house, so the meeting must
        // come from the switch alone.
        Step(3);
        EXPECT_EQ(houseLog->Count("Rider"), 1);
        EXPECT_EQ(riderLog->Count("House"), 1);
    }
}

TEST_F(TriggerTest, SolidPairsWithoutATriggerSendNothing) {
    auto* wall = Box("Wall", {0, 0, 3}, {1, 1, 1}, false);
    auto* wallLog = wall->AddComponent<TriggerLog>();
    // At z = 3 the rider sits inside the wall but clear of the house, so the only overlap is
    // between two solids.
    rider->transform().SetPosition({0, 0, 3});
    Step(3);
    EXPECT_TRUE(wallLog->entered.empty());
    EXPECT_TRUE(riderLog->entered.empty());
}

TEST_F(TriggerTest, AttachedBodyObjectHearsItsChildColliders) {
    // Body on the parent, collider on a child: both objects hear the meeting.
    auto* parcel = SceneObject::Create("Parcel");
    parcel->transform().SetPosition({0, 10, 0});
    auto* parcelLog = parcel->AddComponent<TriggerLog>();
    auto* rb = parcel->AddComponent<Rigidbody>();
    rb->useGravity = false;
    auto* shell = SceneObject::Create("Shell", parcel);
    shell->AddComponent<BoxCollider>()->size = {0.5f, 0.5f, 0.5f};
    auto* shellLog = shell->AddComponent<TriggerLog>();
    Step();
    // Only the parent is moved; the collider on the child has to follow through the hierarchy.
    parcel->transform().SetPosition({0, 0, 0});
    Step();
    // The house is told of the object that holds the collider, not the one that holds the body, so
    // it logs "Shell" and not "Parcel".
    EXPECT_EQ(houseLog->Count("Shell"), 1);
    EXPECT_EQ(shellLog->Count("House"), 1);
    EXPECT_EQ(parcelLog->Count("House"), 1);
}

// A receiver that switches its own trigger off at the first delivery, like a house does.
class OneShotTarget : public Component {
public:
    std::vector<std::string> entered;
    // Disables its own collider while the world is still handing out the meetings of this step.
    // The object must carry a CapsuleCollider, as the result of the lookup is used unchecked.
    void OnTriggerEntered(Collider& other) override {
        entered.push_back(other.sceneObject().name);
        GetComponent<CapsuleCollider>()->SetEnabled(false);
    }
};

TEST_F(TriggerTest, EveryPairMetInOneStepIsDeliveredEvenAfterTheTargetTurnsOff) {
    auto* target = SceneObject::Create("Target");
    target->transform().SetPosition({20, 0, 0});
    auto* capsule = target->AddComponent<CapsuleCollider>();
    capsule->isTrigger = true;
    auto* log = target->AddComponent<OneShotTarget>();
    auto* a = Box("ParcelA", {50, 0, 0}, {0.3f, 0.3f, 0.3f}, false);
    auto* b = Box("ParcelB", {50, 0, 0}, {0.3f, 0.3f, 0.3f}, false);
    Step();
    // Both parcels arrive before the same step, so both pairs are found together and the second is
    // still waiting when the first call disables the target.
    a->transform().SetPosition({20, 0.2f, 0});
    b->transform().SetPosition({20, -0.2f, 0});
    Step();
    // Fatal, because the next lines index both entries. Their order is part of the check as well:
    // ParcelA comes before ParcelB.
    ASSERT_EQ(log->entered.size(), 2u);
    EXPECT_EQ(log->entered[0], "ParcelA");
    EXPECT_EQ(log->entered[1], "ParcelB");
    EXPECT_FALSE(capsule->enabled());
    Step(3);
    EXPECT_EQ(log->entered.size(), 2u);
}

class Destroyer : public Component {
public:
    int calls = 0;
    // The name check is needed because two overlapping triggers also meet: without it the house
    // would destroy SecondTrigger too.
    void OnTriggerEntered(Collider& other) override {
        if (other.sceneObject().name != "Rider") return;
        ++calls;
        DestroyAtOnce(&other.sceneObject());
    }
};

TEST_F(TriggerTest, AColliderDestroyedByACallInDropsItsOtherPairs) {
    auto* d = house->AddComponent<Destroyer>();
    auto* second = Box("SecondTrigger", {0, 0, 0}, {3, 3, 3}, true);
    auto* secondLog = second->AddComponent<TriggerLog>();
    MoveRider(0);
    // The rider enters both triggers in this step. The house hears of it first and destroys it, so
    // the pair with the second trigger must be dropped and not delivered with a dead collider.
    Step();
    EXPECT_EQ(d->calls, 1);
    EXPECT_FALSE(SceneObject::Find("Rider"));
    EXPECT_EQ(secondLog->Count("Rider"), 0);
    EXPECT_EQ(E().Service<PhysicsWorld>().colliderCount(), 2u);
    // Further steps show that the world keeps no use of the destroyed collider.
    Step(2);
}

TEST_F(TriggerTest, NoTimeNoStep) {
    Time::SetTimeScale(0);
    MoveRider(0);
    // With a time scale of zero no physics step runs, so the overlap stays unnoticed. Any game
    // time at all, even a twentieth of a frame, must then pick up the move made during the pause.
    Step(3);
    EXPECT_TRUE(houseLog->entered.empty());
    Time::SetTimeScale(0.05f);
    Step();
    EXPECT_EQ(houseLog->Count("Rider"), 1);
}

// ---- the thrown parcel ------------------------------------------------------------------------

struct Launch {
    Vector3 velocity;
    float time;
};

// The ballistic arc that rises `apex` above P and comes down on L under gravity g.
Launch ArcTo(Vector3 p, Vector3 l, float apex, float g) {
    // Needs g below zero, and an apex that is positive and not lower than the landing point, or a
    // square root gets a negative number. For a rise of 25, a landing 2 lower and g = -18, the
    // climb takes 1.667 s, the fall 1.732 s, and the upward speed is sqrt(900) = 30.
    Vector3 d{l.x - p.x, 0, l.z - p.z};
    float dy = l.y - p.y;
    float up = std::sqrt(-2 * apex / g);
    float down = std::sqrt(2 * (dy - apex) / g);
    float t = up + down;
    return {d / t + Vector3{0, std::sqrt(-2 * g * apex), 0}, t};
}

struct ThrowCase {
    const char* what;
    double frame;  // real seconds per frame
    float timeScale;
    float maxSubStep;     // physics sub-step limit
    float captureRadius;  // capsule trigger radius
};

// Builds on the plain engine fixture, so the house and rider of TriggerTest are not in the way of
// the throw.
class ThrowTest : public testsupport::EngineTest, public ::testing::WithParamInterface<ThrowCase> {};

TEST_P(ThrowTest, AParcelThrownAlongThePreviewedArcLandsInTheCapsuleTrigger) {
    const ThrowCase& c = GetParam();
    Physics::SetGravity({0, -18, 0});
    E().Service<PhysicsWorld>().maxSubStep = c.maxSubStep;
    Time::SetTimeScale(c.timeScale);

    Vector3 from{0, 2, 0};
    Vector3 land{10, 0, 20};
    Launch launch = ArcTo(from, land, 25, -18);

    // The 31-point preview the launcher draws: its last point is the landing point.
    std::vector<Vector3> preview(31);
    for (int i = 0; i <= 30; ++i) {
        float t = launch.time * i / 30.0f;
        preview[i] = from + launch.velocity * t + Vector3{0, -18, 0} * (t * t / 2);
    }
    EXPECT_NEAR(Vector3::Distance(preview[30], land), 0, 1e-3);

    auto* house = SceneObject::Create("House");
    house->transform().SetPosition(land);
    auto* capsule = house->AddComponent<CapsuleCollider>();
    capsule->isTrigger = true;
    capsule->radius = c.captureRadius;
    capsule->height = 3;
    auto* houseLog = house->AddComponent<TriggerLog>();

    auto* parcel = physicstest::Box("Parcel", from, {0.2f, 0.2f, 0.2f}, false);
    auto* rb = parcel->AddComponent<Rigidbody>();
    rb->velocity = launch.velocity;
    rb->angularDrag = 0;
    EXPECT_NEAR(launch.velocity.y, 30, 1e-3);
    EXPECT_GT(launch.velocity.Magnitude(), 30);

    // Launch time is game time, while frames are counted in real seconds. The flight lasts about
    // 3.4 s, which takes 204 frames at 60 fps, 4079 in slow motion and 11 long ones; two more
    // cover the landing.
    double flight = launch.time / c.timeScale;
    int frames = static_cast<int>(std::ceil(flight / c.frame)) + 2;
    for (int i = 0; i < frames; ++i) {
        Step(1, c.frame);
        // The body keeps to the preview (the stepped integration runs slightly ahead).
        float t = static_cast<float>(Time::time());
        if (t < launch.time) {
            Vector3 onArc = from + launch.velocity * t + Vector3{0, -18, 0} * (t * t / 2);
            // Stepping at 1/60 s falls behind the smooth arc by g * h * t / 2, about 0.51 at the
            // end. Whole steps of 1/3 s would be off by about 10, so the long frames case passes
            // only if frames are split.
            EXPECT_LT(Vector3::Distance(parcel->transform().position(), onArc), 1.0f) << "at t=" << t;
        }
    }
    EXPECT_EQ(houseLog->Count("Parcel"), 1);
}

INSTANTIATE_TEST_SUITE_P(Frames, ThrowTest,
                         ::testing::Values(ThrowCase{"60 fps", 1.0 / 60, 1, 1.0f / 60, 1},
                                           ThrowCase{"slow motion", 1.0 / 60, 0.05f, 1.0f / 60, 0.5f},
                                           ThrowCase{"long frames", 1.0 / 3, 1, 1.0f / 60, 0.5f}),
                         [](const auto& c) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so "60 fps" becomes "60_fps".
                             std::string n = c.param.what;
                             for (char& ch : n)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return n;
                         });

TEST_F(TriggerTest, AFastBodyCannotSkipAThinTriggerBetweenSubSteps) {
    // 30 units/s with 0.1 s sub-steps covers 3 units per step; the trigger is 0.4 thick.
    E().Service<PhysicsWorld>().maxSubStep = 0.1f;
    auto* gate = SceneObject::Create("Gate");
    gate->transform().SetPosition({0, 20, 0});
    auto* capsule = gate->AddComponent<CapsuleCollider>();
    capsule->isTrigger = true;
    capsule->radius = 0.2f;
    capsule->height = 4;
    capsule->direction = 2;
    auto* gateLog = gate->AddComponent<TriggerLog>();
    // Steps of 3 put the shot at -1.1 and then 1.9, while it touches the gate only within 0.25 of
    // zero. No end position overlaps, so the path between them has to be tested.
    auto* shot = Box("Shot", {-10.1f, 20, 0}, {0.1f, 0.1f, 0.1f}, false);
    auto* rb = shot->AddComponent<Rigidbody>();
    rb->useGravity = false;
    rb->velocity = {30, 0, 0};
    // Four frames of 0.2 s carry the shot 24 units, from -10.1 to 13.9, well past the gate.
    Step(4, 0.2);
    EXPECT_GT(shot->transform().position().x, 10);
    EXPECT_EQ(gateLog->Count("Shot"), 1);
}

}  // namespace
