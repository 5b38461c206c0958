// Once a scene has warmed up, its frames take nothing from the heap: delayed calls made
// every frame, sequences started and ended (nested, waiting), an animator driven by name
// and taps on a button through the event system. Counted by the counting allocator this
// test program links (not under the address sanitizer, which keeps its own).
#include <gtest/gtest.h>

#include "platform/engine/animation/Animator.h"
#include "platform/engine/animation/AnimatorController.h"
#include "platform/engine/core/ComponentType.h"
#include "platform/engine/core/Time.h"
#include "platform/engine/ui/Button.h"
#include "platform/engine/ui/Canvas.h"
#include "platform/engine/ui/EventSystem.h"
#include "platform/engine/ui/Image.h"
#include "platform/engine/ui/RectLayout.h"
#include "tests/support/CountingAllocator.h"
#include "tests/support/EngineFixture.h"

using namespace engine;

namespace {

// Like a pedestrian: looks again after a delay every frame it stands, reacts now and then
// with a sequence that waits inside a nested one, and drives its animator by name.
class Stroller : public Component {
public:
    int looks = 0;
    int reactions = 0;
    void Look() { ++looks; }
    static void Fields(FieldList<Stroller>& f) { f.Method("Look", &Stroller::Look); }
    void Start() override { animator = GetComponent<Animator>(); }
    void Update() override {
        const int frame = Time::frameCount();
        CallLater("Look", 0.5f);
        if (frame % 20 == 0) StartRoutine(React());
        animator->SetBool("walk", frame % 40 < 20);
        if (animator->currentStateName() == "Walk" && animator->GetBool("walk")) ++walkingFrames;
    }
    int walkingFrames = 0;

private:
    Routine Pause() {
        co_await NextFrame();
        co_await Wait(0.1);
    }
    Routine React() {
        co_await Wait(0.2);
        co_await Pause();
        ++reactions;
    }
    Animator* animator = nullptr;
};

class SteadyFrames : public testsupport::EngineTest {};

TEST_F(SteadyFrames, AllocateNothingOnceWarm) {
    if (!testsupport::kCountsAllocations) GTEST_SKIP() << "the address sanitizer counts allocations its own way";
    RegisterComponent<Stroller>("Stroller");
    auto controller = AnimatorController::FromJson(
        {{"parameters", {{{"name", "walk"}, {"type", "Bool"}}}},
         {"layers",
          {{{"name", "Base"},
            {"states",
             {{{"name", "Idle"},
               {"length", 1},
               {"loop", true},
               {"transitions", {{{"to", "Walk"}, {"conditions", {{{"parameter", "walk"}, {"mode", "If"}}}}}}}},
              {{"name", "Walk"},
               {"length", 1},
               {"loop", true},
               {"transitions", {{{"to", "Idle"}, {"conditions", {{{"parameter", "walk"}, {"mode", "IfNot"}}}}}}}}}}}}}});
    ASSERT_TRUE(controller);
    std::vector<Stroller*> strollers;
    for (int i = 0; i < 20; ++i) {
        SceneObject* o = SceneObject::Create("Stroller");
        o->AddComponent<Animator>()->animatorController = controller;
        strollers.push_back(o->AddComponent<Stroller>());
    }
    SceneObject* canvas = SceneObject::Create("Canvas", nullptr, true);
    canvas->AddComponent<Canvas>();
    SceneObject* pad = SceneObject::Create("Pad", canvas, true);
    static_cast<UiRect&>(pad->transform()).sizeDelta = {200, 200};
    pad->AddComponent<Image>();
    int clicks = 0;
    pad->AddComponent<Button>()->onClick.AddListener([&clicks] { ++clicks; });
    const Vector2 padCenter = RectLayout::ScreenRect(pad->transform()).center();

    auto frames = [&](int count) {
        for (int i = 0; i < count; ++i) {
            const int frame = Time::frameCount();
            if (frame % 12 == 0) EventSystem::InjectPointer(0, PointerPhase::Down, padCenter);
            if (frame % 12 == 1) EventSystem::InjectPointer(0, PointerPhase::Up, padCenter);
            Step();
        }
    };
    frames(240);  // the delayed calls, sequences and pointer reach their most at once
    const int clicksBefore = clicks;
    const uint64_t before = testsupport::AllocationCount();
    frames(600);
    const uint64_t allocated = testsupport::AllocationCount() - before;
    EXPECT_EQ(allocated, 0u);
    EXPECT_EQ(clicks - clicksBefore, 50);
    for (Stroller* s : strollers) {
        EXPECT_GT(s->looks, 700);
        EXPECT_GT(s->reactions, 35);
        EXPECT_GT(s->walkingFrames, 300);
    }
}

}  // namespace
