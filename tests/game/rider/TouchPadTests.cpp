#include <gmock/gmock.h>

#include <functional>

#include "game/rider/ETCTouchPad.h"
#include "platform/engine/ui/Canvas.h"
#include "platform/engine/ui/EventSystem.h"
#include "platform/engine/ui/Image.h"
#include "tests/game/rider/RiderFixture.h"

using namespace engine;
using namespace ridertest;

namespace {

class TouchPad : public RiderTest {
protected:
    void SetUp() override {
        RiderTest::SetUp();
        pad = FullScreenPad("PlayerControl");
        pad->onTouchStart.AddListener([&] { journal.push_back("touch start"); });
        pad->onTouchUp.AddListener([&] { journal.push_back("touch up"); });
        pad->OnDownLeft.AddListener([&] {
            journal.push_back("down left");
            pad->LeanLeft();
        });
        pad->OnDownRight.AddListener([&] { pad->LeanRight(); });
        pad->onMoveEnd.AddListener([&] { pad->MoveEnd(); });
        Step();
    }
    void Finger(int id, PointerPhase phase, Vector2 at) {
        EventSystem::InjectPointer(id, phase, at);
        Step();
    }
    // One swipe: down, one move of `dx` in a single frame, and (optionally) up.
    void Swipe(float dx, bool lift = true) {
        Finger(0, PointerPhase::Down, {640, 360});
        Finger(0, PointerPhase::Move, {640 + dx, 360});
        if (lift) Finger(0, PointerPhase::Up, {640 + dx, 360});
    }
    ETCTouchPad* pad = nullptr;
    std::vector<std::string> journal;
};

TEST_F(TouchPad, ASidewaysLeanNeedsMoreThanTwentyUnitsInOneFrame) {
    // The finger stays down so the lean can be read before the lift releases it.
    Swipe(-25, false);
    EXPECT_THAT(journal, ::testing::ElementsAre("touch start", "down left"));
    EXPECT_TRUE(ik->LeftLean);
    Finger(0, PointerPhase::Up, {615, 360});
    EXPECT_FALSE(ik->LeftLean);  // move end releases the sideways lean

    Swipe(-20);
    EXPECT_FALSE(ik->LeftLean);
    Swipe(21, false);
    EXPECT_TRUE(ik->RightLean);
}

TEST_F(TouchPad, TouchAndReleaseWithoutMovingAndASecondFingerIgnored) {
    Finger(0, PointerPhase::Down, {300, 300});
    Finger(1, PointerPhase::Down, {900, 300});
    // This finger moves 40 units left, twice the lean threshold, so a pad that followed it would
    // journal "down left".
    Finger(1, PointerPhase::Move, {860, 300});
    Finger(1, PointerPhase::Up, {860, 300});
    EXPECT_THAT(journal, ::testing::ElementsAre("touch start"));
    EXPECT_FLOAT_EQ(pad->axisX.axisValue, 0);
    Finger(0, PointerPhase::Up, {300, 300});
    EXPECT_THAT(journal, ::testing::ElementsAre("touch start", "touch up"));
    // A pointId of -1 means the pad follows no finger.
    EXPECT_EQ(pad->pointId, -1);
}

// The rider switches pads off at a zone's end and during turns, often under a finger: the
// pad lets go of that finger, so the next touch (the mouse is always pointer 0) is its own.
TEST_F(TouchPad, APadSwitchedOffUnderAFingerLetsGoOfIt) {
    struct Case {
        const char* how;
        std::function<void(bool on)> switchPad;
    } cases[] = {
        {"component disabled", [&](bool on) { pad->SetEnabled(on); }},
        {"object hidden", [&](bool on) { pad->sceneObject().SetActive(on); }},
    };
    for (const auto& c : cases) {
        Finger(0, PointerPhase::Down, {640, 360});
        // The pad is switched off in the middle of this drag; clearing the journal next leaves
        // only what the switch-off and the new touch raise.
        Finger(0, PointerPhase::Move, {600, 360});
        journal.clear();
        c.switchPad(false);
        Step();
        EXPECT_EQ(pad->pointId, -1) << c.how;
        EXPECT_FALSE(pad->isOnDrag) << c.how;
        EXPECT_FLOAT_EQ(pad->axisX.axisValue, 0) << c.how;
        Finger(0, PointerPhase::Up, {600, 360});  // lifted while the pad is off: no pointer-up reaches it
        c.switchPad(true);
        Step();
        Finger(0, PointerPhase::Down, {640, 360});
        // Letting go raises nothing a real lift would (no touch up, so no throw).
        EXPECT_THAT(journal, ::testing::ElementsAre("touch start")) << c.how;
        Finger(0, PointerPhase::Up, {640, 360});
    }
}

TEST_F(TouchPad, TheRiderStaysWithinTheRoadForHisHeading) {
    pad->axisX.autoLinkTagPlayer = true;
    pad->axisX.directAction = touch::DirectAction::TranslateLocal;
    pad->axisX.axisInfluenced = touch::AxisInfluenced::X;
    pad->axisX.speed = 100;
    pad->axisX.InitAxis();
    // The extents the level chunks are laid out to: the straight road, the turned one (the
    // rider's right is -z heading +x and +z heading -x), then either track after turning back.
    enum Heading { Straight, Right90, Left90, Back };
    struct Case {
        Heading heading;
        bool rightTrack;
        Vector3 start;
        bool alongZ;
        float lo, hi;
    } cases[] = {
        {Straight, false, {0, 0, 0}, false, -5, 5},     {Right90, true, {0, 0, 125}, true, 120, 130},
        {Left90, false, {0, 0, 125}, true, 120, 130},   {Back, true, {115, 0, 0}, false, 110, 120},
        {Back, false, {-115, 0, 0}, false, -120, -110},
    };
    for (const auto& c : cases) {
        pm->RotatePlayer90 = c.heading == Right90;
        pm->RotatePlayerInv90 = c.heading == Left90;
        pm->RotatePlayer0 = c.heading == Back;
        pm->RightSideTrack = c.rightTrack;
        const float yaw = c.heading == Right90 ? 90.0f : c.heading == Left90 ? -90.0f : 0.0f;
        rider->transform().SetLocalEulerAngles({0, yaw, 0});
        rider->transform().SetLocalPosition(c.start);
        for (float dx : {60.0f, -60.0f}) {
            Finger(0, PointerPhase::Down, {640, 360});
            for (int i = 1; i <= 40; ++i) Finger(0, PointerPhase::Move, {640 + dx * i, 360});
            Finger(0, PointerPhase::Up, {640 + dx * 40, 360});
            const Vector3 p = rider->transform().localPosition();
            const float along = c.alongZ ? p.z : p.x;
            const bool towardsHi = c.heading == Right90 ? dx < 0 : dx > 0;
            EXPECT_NEAR(along, towardsHi ? c.hi : c.lo, 1e-3) << c.heading << " " << dx;
        }
    }
}

}  // namespace
