/*
 * Drives touch::ETCAxis by hand with raw input, and touch::ETCBase through the engine's frames. An
 * axis turns input into a value and a speed value, which DoDirectAction then applies to the linked
 * transform. Controls are found by the name of their scene object and get their callbacks as the
 * fixture steps frames.
 */
#include <gmock/gmock.h>

#include "platform/touch/ETCAxis.h"
#include "platform/touch/ETCBase.h"
#include "tests/support/EngineFixture.h"

using namespace engine;
using touch::ETCAxis;

namespace {

class TouchBase : public testsupport::EngineTest {};

TEST_F(TouchBase, AxisValueFollowsInputOrEasesWithInertia) {
    struct Case {
        bool inertia;
        bool enabled;
        std::vector<std::pair<float, bool>> frames;  // raw input, dragging
        float expectedValue;
    } cases[] = {
        {false, true, {{30, true}}, 30},
        {false, true, {{30, true}, {0, false}}, 0},
        {false, false, {{30, true}}, 0},
        {true, true, {{10, true}}, 2},                 // a fifth of the way with inertia 5
        {true, true, {{10, true}, {0, false}}, 1.6f},  // eases back, not yet below the threshold
        {true, true, {{0.2f, true}, {0, false}}, 0},   // under the threshold once released: zero
    };
    for (const auto& c : cases) {
        // A new axis for each case, so no eased value carries over. With inertia, an input of 10
        // moves the value from 0 to 2; the release then takes a fifth of 2 away, leaving 1.6. An
        // input of 0.2 reaches 0.04, and the release drops it to 0.
        ETCAxis axis("Horizontal", "Horizontal");
        axis.isEnertia = c.inertia;
        axis.enable = c.enabled;
        for (auto [raw, dragging] : c.frames) axis.UpdateAxis(raw, dragging, 0.5f);
        EXPECT_NEAR(axis.axisValue, c.expectedValue, 1e-4) << c.inertia << c.enabled << c.frames.size();
        EXPECT_NEAR(axis.axisSpeedValue, c.expectedValue * 0.5f, 1e-4);
    }
}

TEST_F(TouchBase, AutoLinkedTranslationGoesThroughTheGameHookAndRelinks) {
    SceneObject* rider = SceneObject::Create("Rider");
    rider->tag = "Player";
    ETCAxis axis("Horizontal", "Horizontal");
    axis.autoLinkTagPlayer = true;
    int linked = 0;
    ETCAxis::SetLinkHook([&](ETCAxis&, SceneObject&) { ++linked; });
    // The hook doubles the step, so an input of 4 moves the rider by 8; a move that went past the
    // hook would not.
    ETCAxis::SetTranslateLocalHook([](ETCAxis& a, Vector3 dir, float s) {
        a.directTransform->Translate(dir * s * 2, false);
        return true;
    });
    axis.InitAxis();
    EXPECT_EQ(axis.directTransform.Get(), &rider->transform());
    axis.UpdateAxis(4, true, 1);
    axis.DoDirectAction();
    EXPECT_FLOAT_EQ(rider->transform().position().x, 8);

    // With its rider inactive, the axis has to find the other object tagged Player during the next
    // UpdateAxis, without a second InitAxis.
    rider->SetActive(false);
    SceneObject* second = SceneObject::Create("Rider2");
    second->tag = "Player";
    axis.UpdateAxis(1, true, 1);
    EXPECT_EQ(axis.linkedObject.Get(), second);
    EXPECT_EQ(linked, 2);
    // Both hooks are set on the class and outlive this axis, and the link hook refers to the local
    // linked, so they must be cleared before the test returns.
    ETCAxis::SetTranslateLocalHook(nullptr);
    ETCAxis::SetLinkHook(nullptr);
}

class CountingControl : public touch::ETCBase {
public:
    int updates = 0, endOfFrames = 0, visibleChanges = 0, activationChanges = 0;
    void UpdateControlState() override { ++updates; }
    void DoActionBeforeEndOfFrame() override { ++endOfFrames; }
    void SetVisibleChanged(bool) override { ++visibleChanges; }
    void SetActivatedChanged() override { ++activationChanges; }
};

TEST_F(TouchBase, ControlsRegisterStepEachFrameAndReportFlagChanges) {
    auto* c = SceneObject::Create("Pad")->AddComponent<CountingControl>();
    EXPECT_EQ(touch::ETCBase::FindControl("Pad"), c);
    Step(3);
    EXPECT_EQ(c->updates, 3);
    EXPECT_EQ(c->endOfFrames, 3);
    c->SetEnabled(false);
    Step(2);
    EXPECT_EQ(c->updates, 3);
    EXPECT_EQ(c->endOfFrames, 3);
    c->SetVisible(false);
    // Repeating the same value must not report a second change.
    c->SetVisible(false);
    c->SetActivated(false);
    EXPECT_EQ(c->visibleChanges, 1);
    EXPECT_EQ(c->activationChanges, 1);
    // The pointer c is not used after this; the lookup by name, one frame later, shows that the
    // control has left the registry.
    Destroy(&c->sceneObject());
    Step();
    EXPECT_EQ(touch::ETCBase::FindControl("Pad"), nullptr);
}

}  // namespace
