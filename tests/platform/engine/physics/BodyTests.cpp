/*
 * Steps a physics world frame by frame and compares bodies, colliders and ray casts with values
 * worked out by hand. Scenes are built from boxes with or without a body, game code changes fields
 * or transforms between steps, and the next step or query has to take up the change. Tests that
 * run several cases in one world-changing loop start a new engine for each, so that nothing left
 * over can touch the next body. The last two tests cover the same components read from templates,
 * and constraints as JSON values.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/engine/core/Engine.h"
#include "platform/engine/core/Resources.h"
#include "platform/engine/core/Time.h"
#include "platform/engine/physics/Collider.h"
#include "platform/engine/physics/Physics.h"
#include "platform/engine/physics/PhysicsWorld.h"
#include "platform/engine/physics/Rigidbody.h"
#include "tests/platform/engine/physics/PhysicsFixture.h"
#include "tests/support/EngineFixture.h"

using namespace engine;
using physicstest::Box;

namespace {

// Checks each axis on its own, so the tolerance holds per component and not for the distance
// between the points. Failures do not stop the test.
void ExpectNear(Vector3 a, Vector3 b, float tol, const std::string& what = "") {
    EXPECT_NEAR(a.x, b.x, tol) << what;
    EXPECT_NEAR(a.y, b.y, tol) << what;
    EXPECT_NEAR(a.z, b.z, tol) << what;
}

class BodyTest : public testsupport::EngineTest {
protected:
    // Makes a solid box, not a trigger, with a body on it. Angular drag is set to 0 so that spin
    // follows the plain torque formula with no damping.
    Rigidbody* Body(const std::string& name, Vector3 at, Vector3 size = {1, 1, 1}) {
        auto* o = Box(name, at, size, false);
        auto* rb = o->AddComponent<Rigidbody>();
        rb->angularDrag = 0;
        return rb;
    }
};

TEST_F(BodyTest, GravityStartsAtTheDefaultInEveryEngineAndCanBeSet) {
    ExpectNear(Physics::gravity(), {0, -9.81f, 0}, 1e-6f);
    Physics::SetGravity({0, -18, 0});
    ExpectNear(Physics::gravity(), {0, -18, 0}, 1e-6f);
    // A new engine must not inherit the -18 set above: gravity belongs to the running engine and
    // goes back to the default with it.
    StartEngine();
    ExpectNear(Physics::gravity(), {0, -9.81f, 0}, 1e-6f);
}

TEST_F(BodyTest, ABodyUnderGravityFollowsTheSteppedBallisticFormula) {
    Physics::SetGravity({0, -18, 0});
    Vector3 x0{1, 50, -2}, v0{3, 30, 6};
    auto* rb = Body("Parcel", x0, {0.3f, 0.3f, 0.3f});
    rb->velocity = v0;
    const float h = static_cast<float>(kFrame);
    const Vector3 g{0, -18, 0};
    for (int k = 1; k <= 120; ++k) {
        Step();
        // Velocity first, then position: x_k = x0 + v0 k h + g h^2 k (k + 1) / 2.
        float fk = static_cast<float>(k);
        Vector3 expectedV = v0 + g * (h * fk);
        // The step moves the body with the velocity it has just updated, so after one frame
        // gravity adds g h^2, where the exact curve has half of that. Comparing with the exact
        // curve would therefore show a growing gap: the extra part is g h^2 k / 2 after k frames.
        Vector3 expectedX = x0 + v0 * (h * fk) + g * (h * h * fk * (fk + 1) / 2);
        if (k % 20 == 0) {
            ExpectNear(rb->velocity, expectedV, 1e-3f, "velocity at frame " + std::to_string(k));
            ExpectNear(rb->transform().position(), expectedX, 2e-3f, "position at frame " + std::to_string(k));
        }
    }
}

TEST_F(BodyTest, GravityOffKinematicAndConstraintsHoldTheBodyStill) {
    struct Case {
        const char* what;
        std::function<void(Rigidbody&)> set;
        Vector3 expectedVelocity;
    };
    const std::vector<Case> cases = {
        {"gravity off", [](Rigidbody& r) { r.useGravity = false; }, {0, 0, 0}},
        {"kinematic", [](Rigidbody& r) { r.isKinematic = true; }, {0, 0, 0}},
        {"frozen y", [](Rigidbody& r) { r.constraints = RigidbodyConstraints::FreezePositionY; }, {0, 0, 0}},
        {"frozen position", [](Rigidbody& r) { r.constraints = RigidbodyConstraints::FreezePosition; }, {0, 0, 0}},
        {"free", [](Rigidbody&) {}, {0, -9.81f, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The earlier case's body would otherwise still be at the same spot and collide with this
        // one.
        StartEngine();
        auto* rb = Body("Held", {0, 10, 0});
        c.set(*rb);
        Step(60);
        // A zero expected velocity marks the cases that must stay put. The free body falls 9.81 *
        // 60 * 61 / 2 / 3600 = 4.99 in its 60 frames, one second, and so ends near 5.01, well
        // below the limit of 6.
        if (c.expectedVelocity.y == 0) ExpectNear(rb->transform().position(), {0, 10, 0}, 1e-4f);
        else EXPECT_LT(rb->transform().position().y, 10 - 4);
        // Velocity is compared for dynamic bodies only; a kinematic one is judged by its position
        // alone.
        if (!rb->isKinematic) ExpectNear(rb->velocity, c.expectedVelocity, 1e-2f);
    }
}

TEST_F(BodyTest, TorqueInTheDefaultModeSpinsFasterEveryFrame) {
    auto* rb = Body("Parcel", {0, 0, 0});
    rb->useGravity = false;
    // A unit cube of mass 1 has inertia 1/6 about each axis: 6 rad/s per second per unit torque.
    for (int i = 0; i < 30; ++i) {
        // Torque in the default mode acts for a single step, so it has to be added again in each
        // frame to keep the body speeding up.
        rb->AddTorque({0, 1, 0});
        Step();
    }
    // Half a second at 6 rad/s per second makes 3 rad/s.
    EXPECT_NEAR(rb->angularVelocity.y, 6 * 30 * kFrame, 1e-3);
    EXPECT_NEAR(rb->angularVelocity.x, 0, 1e-5);
    float yaw = Quaternion::Angle(Quaternion::Identity(), rb->transform().rotation());
    // The angle is in degrees. The summed steps give 6 * 30 * 31 / 2 / 3600 = 0.775 rad, about 44
    // degrees, so 10 is a loose lower limit that shows the transform turned along with the
    // velocity.
    EXPECT_GT(yaw, 10);

    auto* frozen = Body("Frozen", {5, 0, 0});
    frozen->useGravity = false;
    frozen->constraints = RigidbodyConstraints::FreezeRotation;
    // On a free cube this impulse would give 6 rad/s at once, so a 0 here can only come from the
    // constraint.
    frozen->AddTorque({0, 1, 0}, ForceMode::Impulse);
    Step();
    EXPECT_NEAR(frozen->angularVelocity.y, 0, 1e-6);
}

TEST_F(BodyTest, ForceModesChangeVelocityByTheirRule) {
    struct Case {
        ForceMode mode;
        float expected;  // velocity after one frame, push of 2 on a mass of 4
    };
    // Force and Impulse divide by the mass, the other two do not; Force and Acceleration are
    // scaled by the frame time, the other two act in full. With 60 frames a second the four
    // results are 0.0083, 0.033, 0.5 and 2, far enough apart to tell a mix-up.
    for (const Case& c : {Case{ForceMode::Force, 2.0f / 4 * kFrame}, Case{ForceMode::Acceleration, 2 * kFrame},
                          Case{ForceMode::Impulse, 2.0f / 4}, Case{ForceMode::VelocityChange, 2}}) {
        SCOPED_TRACE(EnumToString(c.mode));
        StartEngine();
        auto* rb = Body("B", {0, 0, 0});
        rb->useGravity = false;
        rb->mass = 4;
        rb->AddForce({2, 0, 0}, c.mode);
        Step();
        EXPECT_NEAR(rb->velocity.x, c.expected, 1e-5);
    }
}

TEST_F(BodyTest, ADynamicBodyLandsOnSolidGroundAndTheGameCanMoveItAgain) {
    // The slab is 1 thick and centred at -0.5, so its top lies at y = 0 and a unit crate comes to
    // rest with its centre at 0.5.
    Box("Ground", {0, -0.5f, 0}, {20, 1, 20}, false);
    auto* rb = Body("Crate", {0, 3, 0});
    // Falling the 2.5 down to the ground takes about 0.7 seconds; three seconds leave time for the
    // contact to settle.
    Step(180);
    EXPECT_NEAR(rb->transform().position().y, 0.5f, 0.08f);
    EXPECT_NEAR(rb->velocity.y, 0, 0.1f);
    // A move by game code teleports the body; it falls again from there.
    rb->transform().SetPosition({30, 10, 0});
    Step();
    // The step has to take over the new place from the transform. Writing its own old position
    // back would return the crate to x = 0. The ground ends at x = 10, so nothing is below the
    // crate here.
    EXPECT_NEAR(rb->transform().position().x, 30, 1e-3);
    EXPECT_LT(rb->transform().position().y, 10);
}

// The world keeps small pools of contacts; past them the contacts come from the heap, and
// every body still lands.
TEST_F(BodyTest, MoreBodiesTouchingTheGroundThanTheContactPoolHoldsAllLand) {
    Box("Ground", {0, -0.5f, 0}, {64, 1, 64}, false);
    std::vector<Rigidbody*> crates;
    // 25 crates to a row, 2.5 apart, make 12 rows with gaps of 1.5 between the unit cubes. The
    // crates cannot touch each other, and all stand within the ground's edges at 32.
    for (int i = 0; i < 300; ++i)  // one contact with the ground each
        crates.push_back(
            Body("Crate", {-30.0f + 2.5f * static_cast<float>(i % 25), 1, -30.0f + 2.5f * static_cast<float>(i / 25)}));
    Step(120);
    int landed = 0;
    // The comparison adds 1 for a crate within 0.08 of its resting height and 0 for one that
    // hangs, sinks or has fallen through.
    for (Rigidbody* rb : crates) landed += std::fabs(rb->transform().position().y - 0.5f) < 0.08f;
    EXPECT_EQ(landed, 300);
}

TEST_F(BodyTest, AKinematicBodySwitchedToDynamicStartsFalling) {
    auto* rb = Body("Parcel", {0, 5, 0});
    rb->isKinematic = true;
    Step(10);
    EXPECT_FLOAT_EQ(rb->transform().position().y, 5);
    // Switching the flag on a body already in the world has to be enough: it is neither made again
    // nor moved, and gravity takes hold in the following steps.
    rb->isKinematic = false;
    Step(10);
    EXPECT_LT(rb->transform().position().y, 5);
}

TEST_F(BodyTest, HeldBodyRidesWithItsParentUntilReleased) {
    auto* hand = SceneObject::Create("Hand");
    auto* rb = Body("Parcel", {0, 0, 0});
    rb->transform().SetParent(&hand->transform());
    rb->useGravity = false;
    for (int i = 1; i <= 10; ++i) {
        // Only the parent moves. The body is dynamic, so the step must accept the place it gets
        // from the hand and not hold it at its own last position.
        hand->transform().SetPosition({static_cast<float>(i), 1, 0});
        Step();
    }
    ExpectNear(rb->transform().position(), {10, 1, 0}, 1e-4f);
    // Letting go keeps the world position: x is still 10 after the next step. Were the local
    // position kept instead, the parcel would jump to the origin.
    rb->transform().SetParent(nullptr);
    rb->useGravity = true;
    // One frame of gravity takes only about 0.16 off this 5, so the parcel must rise if the
    // velocity set by the game counts right after release.
    rb->velocity = {0, 5, 0};
    Step();
    EXPECT_GT(rb->transform().position().y, 1);
    EXPECT_NEAR(rb->transform().position().x, 10, 1e-4);
}

TEST_F(BodyTest, BoundsFollowPositionRotationAndScale) {
    // The collider is made by a function so that each case can pick its type. The two vectors at
    // the end are the expected world corners.
    struct Case {
        const char* what;
        std::function<Collider*(SceneObject&)> make;
        Vector3 position, euler, scale;
        Vector3 min, max;
    };
    const std::vector<Case> cases = {
        {"box",
         [](SceneObject& o) {
             // Half the size on each side of the position: x 1 - 1 to 1 + 1, y 2 - 2 to 2 + 2, z 3
             // - 3 to 3 + 3.
             auto* c = o.AddComponent<BoxCollider>();
             c->size = {2, 4, 6};
             return c;
         },
         {1, 2, 3},
         {0, 0, 0},
         {1, 1, 1},
         {0, 0, 0},
         {2, 4, 6}},
        {"box turned 90",
         [](SceneObject& o) {
             // A quarter turn about y swaps the x and z extents: half sizes 1, 2, 3 become 3, 2,
             // 1.
             auto* c = o.AddComponent<BoxCollider>();
             c->size = {2, 4, 6};
             return c;
         },
         {0, 0, 0},
         {0, 90, 0},
         {1, 1, 1},
         {-3, -2, -1},
         {3, 2, 1}},
        {"box with center and scale",
         [](SceneObject& o) {
             // The centre is a local offset and scales too: 1 becomes 2, and with a half height of
             // 0.5 * 2 the box spans y 1 to 3.
             auto* c = o.AddComponent<BoxCollider>();
             c->center = {0, 1, 0};
             return c;
         },
         {0, 0, 0},
         {0, 0, 0},
         {2, 2, 2},
         {-1, 1, -1},
         {1, 3, 1}},
        {"sphere",
         [](SceneObject& o) {
             auto* c = o.AddComponent<SphereCollider>();
             c->radius = 2;
             return c;
         },
         {5, 0, 0},
         {0, 0, 0},
         {1, 1, 1},
         {3, -2, -2},
         {7, 2, 2}},
        {"capsule",
         [](SceneObject& o) {
             // The height includes the round caps: 4 reaches from -2 to 2. Adding the radius on
             // top would give 3.
             auto* c = o.AddComponent<CapsuleCollider>();
             c->radius = 1;
             c->height = 4;
             return c;
         },
         {0, 0, 0},
         {0, 0, 0},
         {1, 1, 1},
         {-1, -2, -1},
         {1, 2, 1}},
        {"capsule lying along z",
         [](SceneObject& o) {
             // Direction counts the axes from 0, so 2 is z. The default radius 0.5 and height 2
             // give the extents below.
             auto* c = o.AddComponent<CapsuleCollider>();
             c->direction = 2;
             return c;
         },
         {0, 0, 0},
         {0, 0, 0},
         {1, 1, 1},
         {-0.5f, -0.5f, -1},
         {0.5f, 0.5f, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto* o = SceneObject::Create(c.what);
        o->transform().SetPosition(c.position);
        o->transform().SetEulerAngles(c.euler);
        o->transform().SetLocalScale(c.scale);
        // No step runs before this call, so the bounds have to come from the transform as it is
        // now.
        Bounds b = c.make(*o)->bounds();
        ExpectNear(b.min(), c.min, 1e-4f, "min");
        ExpectNear(b.max(), c.max, 1e-4f, "max");
    }
}

TEST_F(BodyTest, RayCastsFindTheNearestColliderAndCanSkipTriggers) {
    Box("Fog", {0, 0, 5}, {4, 4, 1}, true);
    auto* wall = Box("Wall", {0, 0, 10}, {4, 4, 1}, false);
    RaycastHit hit;
    // Triggers count unless the caller says otherwise. The fog's near face is at 5 - 0.5 = 4.5, in
    // front of the wall's at 9.5.
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit));
    EXPECT_EQ(hit.collider->sceneObject().name, "Fog");
    EXPECT_NEAR(hit.distance, 4.5f, 1e-3);
    // The direction has length 2 here and need not be a unit vector. The last argument leaves out
    // triggers, so the ray passes through the fog.
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 2}, hit, 100, false));
    EXPECT_EQ(hit.collider->sceneObject().name, "Wall");
    ExpectNear(hit.point, {0, 0, 9.5f}, 1e-3f);
    ExpectNear(hit.normal, {0, 0, -1}, 1e-3f);
    // The range ends at 4, short of the fog's face at 4.5.
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, 4.0f));
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 1, 0}));
    // A zero direction cannot be normalized; it must count as a miss and not as a hit at the start
    // point.
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, 0}));
    // Moved by game code since the last step: the cast sees the new place.
    wall->transform().SetPosition({0, 50, 0});
    EXPECT_TRUE(Physics::Raycast({0, 0, 0}, {0, 1, 0}, hit));
    EXPECT_EQ(hit.collider->sceneObject().name, "Wall");
}

class BodyFileTest : public BodyTest {
protected:
    // Points the asset folder into the test's own data folder, where the test writes its
    // templates.
    std::string AssetsDir() override { return (dataDir / "assets").string(); }
};

TEST_F(BodyFileTest, CollidersAndBodiesComeFromTemplatesByName) {
    testsupport::WriteText(dataDir / "assets/Parcel.json", R"({"object": {"name": "Parcel", "tag": "Package",
        "components": [
          {"type": "BoxCollider", "enabled": false, "fields": {"size": [0.5, 0.25, 0.5], "center": [0, 0.1, 0]}},
          {"type": "CapsuleCollider", "fields": {"isTrigger": true, "radius": 2, "height": 5, "direction": 0}},
          {"type": "Rigidbody", "fields": {"mass": 2, "useGravity": false, "constraints": "FreezeRotation"}}]}})");
    // The template is only a pattern; the components checked below belong to the object spawned
    // from it.
    SceneObject* o = Spawn(Resources::LoadTemplate("Parcel"));
    ASSERT_TRUE(o);
    auto* box = o->GetComponent<BoxCollider>();
    auto* capsule = o->GetComponent<CapsuleCollider>();
    auto* rb = o->GetComponent<Rigidbody>();
    ASSERT_TRUE(box && capsule && rb);
    EXPECT_FALSE(box->enabled());
    ExpectNear(box->size, {0.5f, 0.25f, 0.5f}, 1e-6f);
    EXPECT_TRUE(capsule->isTrigger);
    EXPECT_EQ(capsule->direction, 0);
    EXPECT_FLOAT_EQ(rb->mass, 2);
    EXPECT_EQ(rb->constraints, RigidbodyConstraints::FreezeRotation);
    EXPECT_EQ(E().Service<PhysicsWorld>().colliderCount(), 1u);  // the disabled box is not in the world
    // Enabling puts the collider into the world at once, with no step between the call and the
    // count.
    box->SetEnabled(true);
    EXPECT_EQ(E().Service<PhysicsWorld>().colliderCount(), 2u);
    Step(3);
    // The box joined the world later than the body on its object, and still has to find that body.
    EXPECT_EQ(box->attachedRigidbody(), rb);
}

TEST_F(BodyFileTest, ConstraintsTravelAsNamesListsOrBits) {
    struct Case {
        const char* json;
        RigidbodyConstraints expected;
        bool ok;
    };
    using RC = RigidbodyConstraints;
    // A value may be one name, a list of names that are combined, or the bits as a number. 16 is
    // the bit of FreezeRotationX; 1024 is refused, as are an unknown name and a boolean.
    const std::vector<Case> cases = {
        {R"("FreezeAll")", RC::FreezeAll, true},
        {R"(["FreezePositionY", "FreezeRotation"])", RC::FreezePositionY | RC::FreezeRotation, true},
        {R"(16)", RC::FreezeRotationX, true},
        {R"("Sideways")", RC::None, false},
        {R"(1024)", RC::None, false},
        {R"(true)", RC::None, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        RigidbodyConstraints value = RC::None;
        ReadContext ctx{"test", ""};
        FieldCodec<RigidbodyConstraints>::Read(Json::parse(c.json), value, ctx);
        EXPECT_EQ(ctx.errors == 0, c.ok);
        EXPECT_EQ(value, c.expected);
        if (!c.ok) continue;
        WriteContext w;
        RigidbodyConstraints back = RC::None;
        // Writes the value and reads it back without looking at the written form, so the test
        // holds whichever of the accepted forms the writer picks.
        FieldCodec<RigidbodyConstraints>::Read(FieldCodec<RigidbodyConstraints>::Write(value, w), back, ctx);
        EXPECT_EQ(back, value);
    }
    // A clone of a live body keeps a mixed set.
    auto* rb = Body("Parcel", {0, 0, 0});
    rb->constraints = RC::FreezePositionX | RC::FreezeRotationZ;
    // Here the source is a live object and not a template, so the copy has to carry the
    // constraints set at run time.
    SceneObject* copy = Spawn(rb->sceneObject());
    EXPECT_EQ(copy->GetComponent<Rigidbody>()->constraints, rb->constraints);
}

}  // namespace
