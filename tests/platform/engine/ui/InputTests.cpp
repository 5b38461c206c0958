/*
 * Feeds key changes to the static Input state and checks what later frames report. A SetKey call
 * shows only once Step has begun a new frame, so the checks come after a Step, except the one that
 * proves the delay. Within a test a key stays held until SetKey releases it.
 */
#include "platform/engine/core/Input.h"
#include "platform/engine/core/Time.h"
#include "tests/support/EngineFixture.h"

namespace {
using namespace engine;

class InputTest : public testsupport::EngineTest {};

TEST_F(InputTest, KeysTakeEffectAtTheNextFrameAndDownHoldsOneFrame) {
    Input::SetKey(KeyCode::Space, true);
    EXPECT_FALSE(Input::GetKey(KeyCode::Space));
    Step(1);
    EXPECT_TRUE(Input::GetKey(KeyCode::Space));
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::Space));
    Step(1);
    EXPECT_TRUE(Input::GetKey(KeyCode::Space));
    EXPECT_FALSE(Input::GetKeyDown(KeyCode::Space));
    Input::SetKey(KeyCode::Space, false);
    Step(1);
    EXPECT_TRUE(Input::GetKeyUp(KeyCode::Space));
    Step(1);
    EXPECT_FALSE(Input::GetKeyUp(KeyCode::Space));
}

TEST_F(InputTest, KeyTappedBetweenTwoFramesReadsDownForOneFrame) {
    // Press and release both arrive before one frame. The press is shown first and the release
    // waits for the following frame, so a quick tap cannot vanish.
    Input::SetKey(KeyCode::Escape, true);
    Input::SetKey(KeyCode::Escape, false);
    Step(1);
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::Escape));
    Step(1);
    EXPECT_FALSE(Input::GetKey(KeyCode::Escape));
    EXPECT_TRUE(Input::GetKeyUp(KeyCode::Escape));
    Step(1);
    EXPECT_FALSE(Input::GetKeyUp(KeyCode::Escape));
}

TEST_F(InputTest, AxesComeFromArrowAndLetterKeys) {
    struct Case {
        std::vector<KeyCode> keys;
        float horizontal, vertical;
    };
    const Case cases[] = {
        {{}, 0, 0},
        {{KeyCode::RightArrow}, 1, 0},
        {{KeyCode::A}, -1, 0},
        {{KeyCode::LeftArrow, KeyCode::D}, 0, 0},
        {{KeyCode::W, KeyCode::LeftArrow}, -1, 1},
        {{KeyCode::DownArrow}, 0, -1},
    };
    for (const auto& k : cases) {
        // Clears what the last case held. LeftArrow is in two cases running, so its release and
        // new press before one Step must still read as held.
        for (int i = 0; i < static_cast<int>(KeyCode::Count); ++i) Input::SetKey(static_cast<KeyCode>(i), false);
        for (KeyCode key : k.keys) Input::SetKey(key, true);
        Step(1);
        EXPECT_EQ(Input::GetAxisRaw("Horizontal"), k.horizontal);
        EXPECT_EQ(Input::GetAxisRaw("Vertical"), k.vertical);
    }
    EXPECT_EQ(Input::GetAxisRaw("Fire1"), 0);
}

TEST_F(InputTest, SmoothedAxisMovesAtThreeUnitsASecondInRealTime) {
    Time::SetTimeScale(0.05f);  // slow motion does not slow the keyboard
    Input::SetKey(KeyCode::RightArrow, true);
    // 3 units a second for 0.05 s is 0.15 a frame: six frames give 0.9, and the seventh stops at 1
    // instead of 1.05.
    Step(6, 0.05);
    EXPECT_NEAR(Input::GetAxis("Horizontal"), 0.9f, 1e-4);
    Step(1, 0.05);
    EXPECT_FLOAT_EQ(Input::GetAxis("Horizontal"), 1);
    // Reversing goes through zero at once.
    Input::SetKey(KeyCode::RightArrow, false);
    Input::SetKey(KeyCode::LeftArrow, true);
    Step(1, 0.05);
    EXPECT_NEAR(Input::GetAxis("Horizontal"), -0.15f, 1e-4);
    Input::SetKey(KeyCode::LeftArrow, false);
    // This step could cover 0.3 but only 0.15 is left, so the value must stop at zero and not
    // overshoot.
    Step(1, 0.1);
    EXPECT_FLOAT_EQ(Input::GetAxis("Horizontal"), 0);
}

}  // namespace
