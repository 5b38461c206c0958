// The lean at any frame rate: one finger path through the event system shifts and tilts the
// rider alike at 30, 60 and 120 frames a second, and a lean begun early enough takes him past
// a pedestrian standing in his way.
#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>

#include "game/rider/ETCTouchPad.h"
#include "game/rider/RoadClamps.h"
#include "platform/engine/physics/Collider.h"
#include "platform/engine/ui/Canvas.h"
#include "platform/engine/ui/EventSystem.h"
#include "platform/engine/ui/Image.h"
#include "tests/game/rider/RiderFixture.h"

using namespace engine;
using namespace ridertest;

namespace {

// A swipe across the pad: `pixels` (negative: to the left) over `seconds` of real time.
struct FingerPath {
    float pixels;
    double seconds;
};

// What one swipe did to the rider.
struct LeanSeen {
    float shift = 0;       // across the road, world units
    float peakRoll = 0;    // the body's largest tilt, degrees
    double leanedFor = 0;  // real seconds with a sideways lean flag up
    bool knockedDown = false;
    double downAt = -1;  // real seconds from the start of the ride to the fall
};

class Lean : public RiderTest {
protected:
    void SetUp() override {
        RiderTest::SetUp();
        Prepare();
    }

    // The rider-control pad over the whole screen, bound as in the game-play scene, and the
    // rider's body with its collider as on the shipped riders.
    void Prepare() {
        pad = FullScreenPad("PlayerControl");
        pad->OnDownLeft.AddListener([this] { pad->LeanLeft(); });
        pad->OnDownRight.AddListener([this] { pad->LeanRight(); });
        pad->onMoveEnd.AddListener([this] { pad->MoveEnd(); });
        pad->onTouchUp.AddListener([this] { pad->ResetLeans(); });
        pad->axisX.speed = 20;
        pad->axisX.autoLinkTagPlayer = true;
        pad->axisX.directAction = touch::DirectAction::TranslateLocal;
        pad->axisX.axisInfluenced = touch::AxisInfluenced::X;
        pad->axisY.speed = 0;
        pad->axisX.InitAxis();
        body->transform().SetLocalPosition({0, 1.05f, -0.2f});
        auto* box = body->AddComponent<BoxCollider>();
        box->isTrigger = true;
        box->center = {0, 0.4f, 0.2f};
        box->size = {0.55f, 1.1f, 0.7f};
        Step();
    }

    // A pedestrian standing on the rider's line `z` ahead, with his hit body two levels down.
    void StandingPedestrian(float z) {
        SceneObject* walker = SceneObject::Create("Walker");
        walker->tag = "CitizenAI";
        walker->transform().SetPosition({0, 0, z});
        SceneObject* model = SceneObject::Create("Model", walker);
        SceneObject* hit = SceneObject::Create("collibody", model);
        auto* capsule = hit->AddComponent<CapsuleCollider>();
        capsule->isTrigger = true;
        capsule->center = {0, 0.9f, 0};
        capsule->radius = 0.35f;
        capsule->height = 1.8f;
    }

    // Rides at `fps` for `rideSeconds`; the swipe starts `swipeAt` real seconds into the ride
    // (never if negative), the finger held still for a moment after it, then lifted.
    LeanSeen Ride(int fps, FingerPath path, double swipeAt, double rideSeconds) {
        const double dt = 1.0 / fps;
        LeanSeen seen;
        Enable();
        const float startX = rider->transform().localPosition().x;
        const Vector2 from{900, 360};
        bool down = false, lifted = false;
        for (double t = 0; t < rideSeconds; t += dt) {
            if (swipeAt >= 0 && t + 1e-9 >= swipeAt && !lifted) {
                const double into = t - swipeAt;
                if (!down) {
                    EventSystem::InjectPointer(0, PointerPhase::Down, from);
                    down = true;
                } else if (into <= path.seconds + dt / 2) {
                    const float share = static_cast<float>(std::min(1.0, into / path.seconds));
                    EventSystem::InjectPointer(0, PointerPhase::Move, {from.x + path.pixels * share, from.y});
                } else if (into > path.seconds + 0.3) {
                    EventSystem::InjectPointer(0, PointerPhase::Up, {from.x + path.pixels, from.y});
                    lifted = true;
                }
            }
            Step(1, dt);
            if (ik->LeftLean || ik->RightLean) seen.leanedFor += dt;
            seen.peakRoll = std::max(seen.peakRoll, std::fabs(Scalar::DeltaAngle(0, body->transform().localEulerAngles().z)));
            if (pm->IsDead && !seen.knockedDown) {
                seen.knockedDown = true;
                seen.downAt = t + dt;
            }
        }
        seen.shift = rider->transform().localPosition().x - startX;
        return seen;
    }

    void Again() {
        Restart();
        Prepare();
    }

    ETCTouchPad* pad = nullptr;
};

TEST_F(Lean, OneFingerPathLeansAndShiftsTheRiderAlikeAtAnyFrameRate) {
    const FingerPath paths[] = {{-300, 0.2}, {240, 0.15}, {-500, 0.4}};
    for (const FingerPath& path : paths) {
        Again();
        const LeanSeen at60 = Ride(60, path, 0.5, 1.5);
        // The shift is the drag times the pad's tuning, and the lean is up for the swipe.
        EXPECT_NEAR(at60.shift, path.pixels * RoadShiftPerUnit(20), 0.02f) << path.pixels;
        EXPECT_GT(at60.peakRoll, 20) << path.pixels;
        EXPECT_NEAR(at60.leanedFor, path.seconds, 0.05) << path.pixels;
        for (int fps : {30, 120}) {
            Again();
            const LeanSeen seen = Ride(fps, path, 0.5, 1.5);
            EXPECT_NEAR(seen.shift, at60.shift, 0.05f * std::fabs(at60.shift)) << path.pixels << " px at " << fps;
            EXPECT_NEAR(seen.peakRoll, at60.peakRoll, 0.05f * at60.peakRoll) << path.pixels << " px at " << fps;
        }
    }
}

TEST_F(Lean, ALeanBegunEarlyEnoughTakesTheRiderPastAPedestrian) {
    const FingerPath swipe{-300, 0.25};
    for (int fps : {30, 60, 120}) {
        // Where he meets the pedestrian when nobody leans.
        Again();
        StandingPedestrian(25);
        const LeanSeen straight = Ride(fps, swipe, -1, 6);
        ASSERT_TRUE(straight.knockedDown) << fps;
        struct Case {
            double lead;  // real seconds before that meeting the finger goes down
            bool passes;
        } cases[] = {{0.8, true}, {1.5, true}, {0.05, false}};
        for (const Case& c : cases) {
            Again();
            StandingPedestrian(25);
            const LeanSeen seen = Ride(fps, swipe, straight.downAt - c.lead, 6);
            EXPECT_EQ(seen.knockedDown, !c.passes) << "lean " << c.lead << " s before contact at " << fps << " fps";
        }
    }
}

}  // namespace
