// The parcel launcher: the ballistic solve, the preview line, the request order inside and
// outside a zone, and the flight of a thrown parcel.
#include <cmath>

#include "game/delivery/MoveLandPoint.h"
#include "platform/engine/core/Time.h"
#include "platform/engine/render/Camera.h"
#include "tests/game/delivery/DeliveryFixture.h"
#include "tests/support/ShippedScene.h"

namespace deliverytest {
namespace {

using engine::Vector3;

// Checks each axis on its own, so one failing call can report x, y and z together, and the
// tolerance bounds a component rather than the distance. A failure points at this helper, which is
// why looping callers add a SCOPED_TRACE.
void ExpectNear(Vector3 actual, Vector3 expected, float tolerance) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// One row of the solver table. The launch point sits at the origin in that test, so landing is
// also the displacement from launch to marker.
struct ArcCase {
    const char* name;
    Vector3 landing;
    float time;
    Vector3 velocity;
};

class LauncherTest : public DeliveryTest {};

TEST_F(LauncherTest, SolvesTheArcWithTheDefaultApexAndGravity) {
    // The launcher's defaults here are apex 25 and gravity -18. Upward speed is sqrt(2 * 18 * 25)
    // = 30, and the rise takes 30 / 18 = 1.6667 s whatever the landing. For y = -2 the fall from
    // the apex is 27 high and takes sqrt(2 * 27 / 18) = 1.7321 s, 3.3987 s in total. Horizontal
    // speed is distance over total time: 10 / 3.3987 = 2.9423 and 20 / 3.3987 = 5.8846.
    const ArcCase cases[] = {
        {"worked figures", {10, -2, 20}, 3.3987f, {2.9423f, 30, 5.8846f}},
        {"landing at launch height", {10, 0, 0}, 3.3333f, {3.0f, 30, 0}},
        {"ten units below", {0, -10, 5}, 3.6387f, {0, 30, 5 / 3.6387f}},
    };
    BuildRider({0, 0, 0});
    for (const ArcCase& c : cases) {
        SCOPED_TRACE(c.name);
        marker->transform().SetPosition(c.landing);
        const LaunchData data = launcher->CalculateLaunchData();
        ASSERT_TRUE(data.HasFlight());
        EXPECT_NEAR(data.timeToTarget, c.time, 1e-3f);
        ExpectNear(data.initialVelocity, c.velocity, 1e-3f);
        // The body peaks 25 above the launch point after 1.6667 s and passes through the marker.
        const float tUp = 5.0f / 3.0f;
        // The 9 is half of gravity 18, from s = v * t - g * t * t / 2: 30 * 1.6667 - 9 * 2.7778 =
        // 50 - 25 = 25.
        EXPECT_NEAR(data.initialVelocity.y * tUp - 9 * tUp * tUp, 25, 1e-3f);
        const float t = data.timeToTarget;
        // Puts the solved time and velocity back into the motion equation, which ties the two
        // together: a wrong time with a matching wrong velocity would still miss in y. The
        // tolerance is doubled because errors in the velocity are multiplied by more than three
        // seconds.
        ExpectNear(data.initialVelocity * t + Vector3{0, -9 * t * t, 0}, c.landing, 2e-3f);
    }
}

TEST_F(LauncherTest, LaunchPointAwayFromTheOriginUsesTheDisplacement) {
    BuildRider({10, -2, 20});
    riderObj->transform().SetPosition({5, 3, 100});
    // (15, 1, 120) minus (5, 3, 100) is (10, -2, 20), the displacement of the first row of the arc
    // table, so the same time and velocity must come out. A solver using the marker's world
    // position would fail here.
    marker->transform().SetPosition({15, 1, 120});
    const LaunchData data = launcher->CalculateLaunchData();
    EXPECT_NEAR(data.timeToTarget, 3.3987f, 1e-3f);
    ExpectNear(data.initialVelocity, {2.9423f, 30, 5.8846f}, 1e-3f);
}

TEST_F(LauncherTest, MarkerWithoutRealFlightIsNeitherThrownNorDrawn) {
    // The launch point is at height 0 and the apex at 25, so a marker at 25 is the exact boundary
    // and already counts as no flight. The logged fragment tells which of the two refusals was
    // reached.
    struct NoFlight {
        const char* name;
        float markerHeight;
        float gravity;
        const char* logged;
    } cases[] = {
        {"marker at the apex", 25, -18, "at or above the apex"},
        {"marker above the apex", 30, -18, "at or above the apex"},
        {"no gravity", -2, 0, "does not pull down"},
        {"gravity pointing up", -2, 18, "does not pull down"},
    };
    for (const NoFlight& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        // Rows share their log text in pairs, so the baseline taken here keeps lines of an earlier
        // row out of this row's count.
        const int warningsBefore = gameplaytest::CountLogLines(c.logged);
        BuildRider({10, c.markerHeight, 20});
        launcher->gravity = c.gravity;
        launcher->UpdateLine = true;
        gp->SetPackagesCount(3);
        const LaunchData data = launcher->CalculateLaunchData();
        EXPECT_FALSE(data.HasFlight());
        // HasFlight being false is not enough: a marker above the apex would put a negative number
        // under the square root, and zero gravity would divide by zero. The velocity must hold
        // neither NaN nor infinity, in case a caller reads it anyway.
        EXPECT_TRUE(std::isfinite(data.initialVelocity.x) && std::isfinite(data.initialVelocity.y) &&
                    std::isfinite(data.initialVelocity.z));

        launcher->StartGnrtPackg = true;
        Step();
        // A parcel is in the hand and UpdateLine is on, so the preview would normally have its
        // points here; the missing arc is what keeps it empty.
        EXPECT_EQ(line->positionCount(), 0) << "no preview drawn";
        launcher->LaunchPackage = true;
        Step(3);
        EXPECT_NE(launcher->HeldPackage(), nullptr) << "the parcel stays in the hand";
        EXPECT_EQ(gp->RemainingPackages, 3) << "nothing counted";
        // The count spans the direct CalculateLaunchData call and four frames, one of them with a
        // release pending. A warning written per frame or per call would flood the log and fail
        // here.
        EXPECT_EQ(gameplaytest::CountLogLines(c.logged) - warningsBefore, 1) << "logged once";

        // Once the marker is usable again the next release throws.
        marker->transform().SetPosition({10, -2, 20});
        // Both causes are undone, the height by moving the marker and the pull by this line, so
        // the same steps serve all four rows.
        launcher->gravity = -18;
        launcher->LaunchPackage = true;
        Step();
        EXPECT_EQ(launcher->HeldPackage(), nullptr);
        EXPECT_EQ(gp->RemainingPackages, 2);
        // The points are written even though this frame also throws the parcel. Point count and
        // visibility are separate: after a throw the line is disabled but keeps its points.
        EXPECT_EQ(line->positionCount(), PackageLauncher::kPathPoints);
    }
}

// Moves the launch point during the per-frame updates, after the launcher's own update.
class LaunchPointMover : public engine::Component {
public:
    // Not owned, and Update dereferences it without a check, so it must be set before the first
    // frame steps.
    engine::Transform* point = nullptr;
    void Update() override { point->SetPosition(point->position() + Vector3{0, 0, 1}); }
};

TEST_F(LauncherTest, PreviewHas31PointsFromTheCurrentLaunchPointToTheMarker) {
    BuildRider({10, -2, 20});
    // The launch point moves one unit in z every frame, after the launcher's Update. A line
    // computed in that Update would start a whole unit behind the hand, which the 1e-4 tolerance
    // on point 0 reveals.
    riderObj->AddComponent<LaunchPointMover>()->point = &launchPoint->transform();
    launcher->UpdateLine = true;
    Step(2);
    ASSERT_EQ(line->positionCount(), 31);
    const Vector3 p = launchPoint->transform().position();
    ExpectNear(line->GetPosition(0), p, 1e-4f);
    ExpectNear(line->GetPosition(30), marker->transform().position(), 2e-3f);
    const LaunchData data = launcher->CalculateLaunchData();
    // 31 points make 30 equal time intervals, so point 10 lies at a third of the flight and point
    // 30 at its end.
    const float t = data.timeToTarget * 10 / 30;
    ExpectNear(line->GetPosition(10), p + data.initialVelocity * t + Vector3{0, -9 * t * t, 0}, 1e-3f);

    launcher->UpdateLine = false;
    // The rider jumps well away, so a redraw of any kind would move point 0 off the remembered
    // position p.
    riderObj->transform().SetPosition({0, 0, 50});
    Step();
    SCOPED_TRACE("not redrawn while UpdateLine is off");
    ExpectNear(line->GetPosition(0), p, 1e-4f);
}

// The preview is for aiming: it shows from the touch that puts a parcel in the hand to the
// release that throws it, and not while the zone merely stands open.
TEST_F(LauncherTest, PreviewShowsOnlyWhileAParcelIsAimed) {
    BuildRider({10, -2, 20});
    launcher->UpdateLine = true;
    gp->SetPackagesCount(3);
    Step();
    // The zone alone is not enough to show the line, though UpdateLine is on and three parcels
    // remain.
    EXPECT_FALSE(line->enabled()) << "zone open, no finger";
    launcher->StartGnrtPackg = true;
    Step();
    ASSERT_NE(launcher->HeldPackage(), nullptr);
    EXPECT_TRUE(line->enabled()) << "aiming";
    EXPECT_EQ(line->positionCount(), PackageLauncher::kPathPoints);
    launcher->LaunchPackage = true;
    Step();
    EXPECT_EQ(launcher->HeldPackage(), nullptr);
    EXPECT_FALSE(line->enabled()) << "gone with the throw";
    launcher->StartGnrtPackg = true;
    Step();
    EXPECT_TRUE(line->enabled()) << "the next parcel aims again";
}

TEST_F(LauncherTest, TouchPutsAParcelInTheHandThatRidesAlong) {
    BuildRider({10, -2, 20});
    launcher->StartGnrtPackg = true;
    Step();
    EXPECT_FALSE(launcher->StartGnrtPackg);
    engine::SceneObject* parcel = launcher->HeldPackage();
    ASSERT_NE(parcel, nullptr);
    EXPECT_EQ(parcel->transform().parent(), &launchPoint->transform());
    // Gravity and collider stay off in the hand, so physics neither pulls the parcel off the
    // launch point nor lets it bump into things while it rides along. The throw switches both on.
    EXPECT_FALSE(parcel->GetComponent<engine::Rigidbody>()->useGravity);
    EXPECT_FALSE(parcel->GetComponent<engine::BoxCollider>()->enabled());
    EXPECT_NEAR(parcel->transform().eulerAngles().y, 45, 1e-3f) << "the model's own rotation";

    riderObj->transform().SetPosition({0, 0, 30});
    // Several frames are stepped after the jump so that a parcel falling by itself would show as a
    // drift in y.
    Step(5);
    ExpectNear(parcel->transform().position(), {0, 0, 30}, 1e-3f);
}

TEST_F(LauncherTest, TouchAndReleaseInOneFrameCreateThenThrow) {
    BuildRider({10, -2, 20});
    gp->SetPackagesCount(4);
    launcher->StartGnrtPackg = true;
    // With both requests pending, creation has to be handled before the release. In the opposite
    // order the release would be used up on an empty hand and the parcel would stay held.
    launcher->LaunchPackage = true;
    Step();
    EXPECT_FALSE(launcher->StartGnrtPackg);
    EXPECT_FALSE(launcher->LaunchPackage);
    EXPECT_EQ(launcher->HeldPackage(), nullptr);
    ASSERT_EQ(LiveParcels(), 1);
    engine::SceneObject* parcel = nullptr;
    // The launcher lets go of a thrown parcel, so HeldPackage cannot supply it; the parcel is
    // found by its component. The count of one asserted above makes the match unambiguous.
    for (engine::SceneObject* o : E().AllObjects())
        if (o->GetComponent<DstryDlvryObj>()) parcel = o;
    EXPECT_EQ(parcel->transform().parent(), nullptr) << "detached from the launch point";
    auto* body = parcel->GetComponent<engine::Rigidbody>();
    EXPECT_TRUE(body->useGravity);
    EXPECT_EQ(body->constraints, engine::RigidbodyConstraints::None);
    // The full launch velocity must still be there at the end of the throwing frame: a single
    // physics step of 1/60 s under gravity 18 would already have taken 0.3 off y.
    ExpectNear(body->velocity, {2.9423f, 30, 5.8846f}, 1e-3f);
    EXPECT_TRUE(parcel->GetComponent<engine::BoxCollider>()->enabled());
    EXPECT_TRUE(parcel->GetComponent<DstryDlvryObj>()->ApplyTorque);
    // World gravity has to equal the value the arc was solved with, or the body would leave the
    // previewed curve.
    ExpectNear(engine::Physics::gravity(), {0, -18, 0}, 1e-6f);
    EXPECT_EQ(gp->RemainingPackages, 3);
}

TEST_F(LauncherTest, RequestsOutsideAZoneAreConsumedWithoutEffect) {
    BuildRider({10, -2, 20});
    gp->SetPackagesCount(4);
    GM().PackagesEnd = true;
    launcher->StartGnrtPackg = true;
    Step();
    // The request is cleared although nothing was created. Left pending, it would put a parcel in
    // the hand as soon as the zone opens below, and the release there would then lower the count
    // from 4 to 3.
    EXPECT_FALSE(launcher->StartGnrtPackg);
    EXPECT_EQ(LiveParcels(), 0);

    // A release without a parcel in the hand inside a zone: consumed, nothing counted.
    GM().PackagesEnd = false;
    launcher->LaunchPackage = true;
    Step();
    EXPECT_FALSE(launcher->LaunchPackage);
    EXPECT_EQ(gp->RemainingPackages, 4);
}

TEST_F(LauncherTest, ReleaseAfterTheZoneClosedDropsTheHeldParcel) {
    BuildRider({10, -2, 20});
    gp->SetPackagesCount(4);
    launcher->StartGnrtPackg = true;
    Step();
    ASSERT_NE(launcher->HeldPackage(), nullptr);
    GM().PackagesEnd = true;
    launcher->LaunchPackage = true;
    Step(2);
    // The held parcel is removed rather than thrown, and the count stays as it was, since a parcel
    // is counted at the throw and not when it is put in the hand.
    EXPECT_EQ(launcher->HeldPackage(), nullptr);
    EXPECT_EQ(LiveParcels(), 0);
    EXPECT_EQ(gp->RemainingPackages, 4) << "nothing thrown";
}

TEST_F(LauncherTest, EachThrowCountsOnceAndTheLastClosesTheZone) {
    BuildRider({10, -2, 20});
    gp->SetPackagesCount(3);
    for (int i = 1; i <= 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(GM().PackagesEnd);
        launcher->StartGnrtPackg = true;
        Step();
        launcher->LaunchPackage = true;
        Step();
        launcher->LaunchPackage = true;  // a second release without a parcel
        Step();
        // The count falls 2, 1, 0 over the three rounds; the extra release in each round must not
        // take a second one off.
        EXPECT_EQ(gp->RemainingPackages, 3 - i);
    }
    EXPECT_TRUE(GM().PackagesEnd);
    // Closing the zone leaves parcels already in flight alone.
    EXPECT_EQ(LiveParcels(), 3);
}

TEST_F(LauncherTest, ParcelModelMissingFromTheListIsLoggedNotCreated) {
    BuildRider({10, -2, 20});
    launcher->ItemNumber = 3;
    launcher->StartGnrtPackg = true;
    Step();
    EXPECT_EQ(LiveParcels(), 0);
    EXPECT_EQ(gameplaytest::CountLogLines("no parcel model at index 3"), 1);
}

TEST_F(LauncherTest, ThrownParcelFliesThroughTheMarkerAndIsGoneAfter20Seconds) {
    BuildRider({10, -2, 20});
    launcher->StartGnrtPackg = true;
    launcher->LaunchPackage = true;
    Step();
    engine::SceneObject* parcel = nullptr;
    for (engine::SceneObject* o : E().AllObjects())
        if (o->GetComponent<DstryDlvryObj>()) parcel = o;
    ASSERT_NE(parcel, nullptr);
    // The raw pointer must not be used once the parcel is destroyed; the Ref turns false at that
    // point and so can be tested safely afterwards.
    engine::Ref<engine::SceneObject> ref = parcel;
    float closest = 1e9f, peak = -1e9f;
    // 240 frames of 1/60 s are 4 s, enough to cover the 3.3987 s flight.
    for (int frame = 0; frame < 240; ++frame) {
        Step();
        const Vector3 at = parcel->transform().position();
        closest = std::min(closest, Vector3::Distance(at, {10, -2, 20}));
        peak = std::max(peak, at.y);
    }
    // Positions are sampled once a frame. The parcel arrives at about 32 units a second, some 0.53
    // between samples, so it can pass the marker without a sample landing on it.
    EXPECT_LT(closest, 0.6f) << "the physics flight follows the previewed arc";
    EXPECT_NEAR(peak, 25, 0.6f);
    // Thrown at t = 1 frame; the removal falls due 20 s later.
    E().StepUntil([&] { return engine::Time::time() >= 19.95; }, 2000, kFrame);
    // The time is still short of the due moment at about 20.02 s; the ten frames that follow carry
    // it past that.
    EXPECT_TRUE(ref);
    Step(10);
    EXPECT_FALSE(ref);
}

// In a zone (time scale 0.05) a parcel must be seen to fly, not hang for half a minute; once
// the zone has closed (time scale 1) it must come down at once. Real seconds, from the hand
// to a house's kerb across the road.
TEST_F(LauncherTest, TheShippedThrowFliesInSecondsInAZoneAndLandsAtOnceAfterIt) {
    // Apex and gravity come from the shipped scene, so retuning the launcher there is tested here
    // too. A missing apex becomes 0 and stops the test at the assertion below.
    const float apex = testsupport::ShippedNumber("GamePlay", "PackageLauncher", "LineHeight").value_or(0);
    const float gravity = testsupport::ShippedNumber("GamePlay", "PackageLauncher", "gravity").value_or(0);
    ASSERT_GT(apex, 0) << "the game-play scene's launcher";
    struct Case {
        const char* what;
        double zoneOpenFor;  // real seconds of flight before the zone closes
        double lo, hi;       // real seconds from the throw (or from the close) to landing
        float reach;         // how near the house it comes down
    } cases[] = {
        {"in the zone", 1e9, 1.0, 4.0, 0.5f},
        // Twenty times the speed in whole frames strays a little: still inside the house's
        // target (radius 1.6).
        {"the zone closes a second after the throw", 1.0, 0.0, 1.5, 1.6f},
    };
    for (const Case& c : cases) {
        Restart();
        const Vector3 house{-9.5f, 0, 7};
        BuildRider(house);
        launcher->LineHeight = apex;
        launcher->gravity = gravity;
        launchPoint->transform().SetLocalPosition({-0.45f, 1.6f, 0.35f});
        engine::Time::SetTimeScale(0.05f);
        launcher->StartGnrtPackg = true;
        launcher->LaunchPackage = true;
        Step();
        engine::SceneObject* parcel = nullptr;
        for (engine::SceneObject* o : E().AllObjects())
            if (o->GetComponent<DstryDlvryObj>()) parcel = o;
        ASSERT_NE(parcel, nullptr) << c.what;
        // flown adds up real seconds, which the time scale does not touch. sinceClose is -1 while
        // the zone is open and starts from 0 at the close, so it also keeps the close from
        // happening twice.
        double flown = 0, sinceClose = -1;
        float closest = 1e9f;
        // The loop ends when the parcel comes down to 0.5, the height at which the distance to the
        // house is measured. The 60 second cap ends the loop for a parcel that hangs; the first
        // row's 1e9 lies beyond it, so that zone stays open.
        while (parcel->transform().position().y > 0.5f && flown < 60) {
            if (flown >= c.zoneOpenFor && sinceClose < 0) {
                engine::Time::SetTimeScale(1);
                sinceClose = 0;
            }
            Step();
            flown += kFrame;
            if (sinceClose >= 0) sinceClose += kFrame;
            closest = std::min(closest, Vector3::Distance(parcel->transform().position(), house + Vector3{0, 0.5f, 0}));
        }
        const double measured = sinceClose >= 0 ? sinceClose : flown;
        EXPECT_GE(measured, c.lo) << c.what;
        EXPECT_LE(measured, c.hi) << c.what;
        EXPECT_LT(closest, c.reach) << c.what << ": it comes down on the house it was aimed at";
    }
}

// A thrown parcel comes down where its arc ends and stays there, whatever the time scale does
// while it flies: the zone closing at any point of the flight (twenty times the speed, one
// physics step of 1/60 s a frame), the pause, uneven frames. The shipped parcel sizes and
// arc over a stretch's ground, a slab 0.5 thick with its top at 0.
TEST_F(LauncherTest, AThrownParcelRestsWhereItsArcEndsWhateverTheTimeScaleDoes) {
    const float apex = testsupport::ShippedNumber("GamePlay", "PackageLauncher", "LineHeight").value_or(0);
    const float gravity = testsupport::ShippedNumber("GamePlay", "PackageLauncher", "gravity").value_or(0);
    ASSERT_GT(apex, 0) << "the game-play scene's launcher";
    struct Case {
        const char* what;
        // Takes the share of the flight flown, 0 at the throw and 1 at the computed landing. It is
        // also called with shares up to about 1.5 while the parcel settles.
        float (*scale)(double flown);  // time scale for the share of the flight flown
        double dt;                     // real seconds a frame
    } cases[] = {
        {"in the zone", [](double) { return 0.05f; }, 1.0 / 60},
        {"the zone closes a tenth into the flight", [](double f) { return f < 0.1 ? 0.05f : 1.0f; }, 1.0 / 60},
        {"the zone closes halfway", [](double f) { return f < 0.5 ? 0.05f : 1.0f; }, 1.0 / 60},
        {"the zone closes just before it comes down", [](double f) { return f < 0.9 ? 0.05f : 1.0f; }, 1.0 / 60},
        {"at full speed, long frames", [](double) { return 1.0f; }, 1.0 / 20},
        {"paused in mid-flight, then on", [](double f) { return f > 0.3 && f < 0.6 ? 0.01f : 0.05f; }, 1.0 / 60},
    };
    // The thinnest parcel is the hard one: at 1/60 s a step, any speed above 4.8 units a second
    // carries it further than its own 0.08 height in one step, so contact with the ground is
    // easily skipped.
    const Vector3 sizes[] = {{0.5f, 0.4f, 0.5f}, {0.6f, 0.14f, 0.6f}, {0.5f, 0.08f, 0.34f}};
    const Vector3 end{-9.5f, 0, 7};
    for (const Case& c : cases) {
        for (Vector3 size : sizes) {
            SCOPED_TRACE(::testing::Message() << c.what << ", a parcel " << size.y << " high");
            Restart();
            engine::SceneObject* ground = engine::SceneObject::Create("Ground");
            auto* slab = ground->AddComponent<engine::BoxCollider>();
            // Centre -0.25 with half the thickness, 0.25, puts the top face at exactly 0, so a
            // resting parcel's centre is at half its height.
            slab->center = {0, -0.25f, 0};
            slab->size = {26, 0.5f, 60};
            engine::SceneObject* house = BuildTarget("House", end, false);
            BuildRider(end);
            launcher->LineHeight = apex;
            launcher->gravity = gravity;
            launcher->PackageObj = {
                MakeTemplate("Parcels/Sized",
                             {{"name", "Parcel"},
                              {"tag", "Package"},
                              {"components",
                               {{{"type", "Rigidbody"}},
                                {{"type", "BoxCollider"}, {"enabled", false}, {"fields", {{"size", {size.x, size.y, size.z}}}}},
                                {{"type", "DstryDlvryObj"}}}}})};
            launchPoint->transform().SetLocalPosition({-0.45f, 1.6f, 0.35f});
            // Taken after the launch point, apex and gravity are set, since all three shape the
            // arc. The result is in scaled seconds, the same clock as Time::time() below.
            const double flight = launcher->CalculateLaunchData().timeToTarget;
            engine::Time::SetTimeScale(c.scale(0));
            launcher->StartGnrtPackg = true;
            launcher->LaunchPackage = true;
            Step();
            engine::SceneObject* parcel = nullptr;
            for (engine::SceneObject* o : E().AllObjects())
                if (o->GetComponent<DstryDlvryObj>()) parcel = o;
            ASSERT_NE(parcel, nullptr);
            const double thrownAt = engine::Time::time();
            float lowest = 1e9f;
            int frames = 0;
            // Half a flight more than the computed time lets the parcel settle. The frame cap ends
            // the loop if the scaled clock hardly advances.
            while (engine::Time::time() - thrownAt < flight * 1.5 && frames++ < 100000) {
                engine::Time::SetTimeScale(c.scale((engine::Time::time() - thrownAt) / flight));
                Step(1, c.dt);
                // Tracked every frame because a parcel that sinks into the slab and is pushed out
                // again would still end at the right height.
                lowest = std::min(lowest, parcel->transform().position().y);
            }
            const Vector3 rest = end + Vector3{0, size.y / 2, 0};
            // All three axes are compared, so sliding or bouncing away from the arc's end fails as
            // well. A parcel 0.4 high must have its centre at y = 0.2.
            ExpectNear(parcel->transform().position(), rest, 1e-3f);
            EXPECT_GE(lowest, size.y / 2 - 1e-3f) << "never below the ground";
            EXPECT_TRUE(house->GetComponent<DetectPackage>()->PackageDetected) << "it came down on the house";
            // It stays: at full speed and under the zone's slow motion alike.
            engine::Time::SetTimeScale(1);
            Step(120);
            engine::Time::SetTimeScale(0.05f);
            Step(120);
            ExpectNear(parcel->transform().position(), rest, 1e-3f);
        }
    }
}

TEST_F(LauncherTest, MarkerTakesTheCameraYawAndKeepsItsOwnPitchAndRoll) {
    engine::SceneObject* cameraObj = engine::SceneObject::Create("Main Camera");
    cameraObj->tag = "MainCamera";
    cameraObj->AddComponent<engine::Camera>();
    // The camera's pitch of 20 differs from the marker's 10, so copying the whole rotation instead
    // of the yaw would fail.
    cameraObj->transform().SetLocalEulerAngles({20, 130, 0});
    engine::SceneObject* landing = engine::SceneObject::Create("Marker");
    landing->transform().SetLocalEulerAngles({10, 0, 5});
    landing->AddComponent<MoveLandPoint>();
    Step();
    ExpectNear(landing->transform().localEulerAngles(), {10, 130, 5}, 1e-2f);
    // A second yaw shows that the marker keeps following the camera rather than reading it once at
    // the start.
    cameraObj->transform().SetLocalEulerAngles({20, 200, 0});
    Step();
    EXPECT_NEAR(landing->transform().localEulerAngles().y, 200, 1e-2f);
}

}  // namespace
}  // namespace deliverytest
