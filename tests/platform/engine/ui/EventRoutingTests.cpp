/*
 * Feeds pointer input into the UI event system and compares the exact order of handler calls with
 * an expected list. The handlers are components that append one entry per call to a journal owned
 * by the fixture, so calls on several objects and fingers land in a single sequence. Each test
 * builds its canvas, steps once and then either injects single phases, read after a further Step,
 * or uses a helper that performs a whole press. Some handlers also change the event data or
 * destroy objects in the middle of an event, and the journal shows how the rest of the gesture is
 * routed.
 */
#include <functional>
#include <string>
#include <vector>

#include "platform/engine/ui/Button.h"
#include "platform/engine/ui/CanvasGroup.h"
#include "platform/engine/ui/EventSystem.h"
#include "tests/platform/engine/ui/UiFixture.h"

namespace uitest {
namespace {

// Writes every event it receives into a shared journal, "Name:event".
struct Recorder : Component,
                  IPointerDownHandler,
                  IPointerUpHandler,
                  IPointerClickHandler,
                  IPointerEnterHandler,
                  IPointerExitHandler,
                  IBeginDragHandler,
                  IDragHandler,
                  IEndDragHandler {
    // Borrowed from the fixture. It must be set before the first event arrives, because Note
    // dereferences it unchecked.
    std::vector<std::string>* journal = nullptr;
    bool takeOverOnEnter = false;  // a swipe-in target: makes itself pressed and dragged
    // Entries are told apart by object name, so targets within one test need different names.
    void Note(const std::string& what) { journal->push_back(sceneObject().name + ":" + what); }
    void OnPointerDown(PointerEventData& e) override { Note("down#" + std::to_string(e.pointerId)); }
    void OnPointerUp(PointerEventData& e) override { Note("up#" + std::to_string(e.pointerId)); }
    void OnPointerClick(PointerEventData& e) override { Note("click#" + std::to_string(e.pointerId)); }
    void OnPointerEnter(PointerEventData& e) override {
        Note("enter");
        // A hovering pointer or one this object already drags changes nothing. Both fields are
        // written, so the drag events as well as the up and the click go to this object from here
        // on.
        if (takeOverOnEnter && e.pressed && e.pointerDrag != &sceneObject()) {
            e.pointerDrag = &sceneObject();
            e.pointerPress = &sceneObject();
        }
    }
    void OnPointerExit(PointerEventData&) override { Note("exit"); }
    void OnBeginDrag(PointerEventData&) override { Note("begin"); }
    void OnDrag(PointerEventData& e) override {
        // The cast drops fractions, so the tests move by whole pixels.
        Note("drag(" + std::to_string(static_cast<int>(e.delta.x)) + "," + std::to_string(static_cast<int>(e.delta.y)) + ")");
    }
    void OnEndDrag(PointerEventData&) override { Note("end"); }
};

class Routing : public UiTest {
protected:
    // The image gives the object something for a raycast to hit and the Recorder on the same
    // object hears the result. center is an offset from the middle of the parent: -300 on a 1280
    // wide canvas lies at pixel 340.
    Recorder* MakeTarget(const std::string& name, SceneObject* parent, Vector2 center, Vector2 size) {
        auto* r = MakeImage(name, parent, center, size)->AddComponent<Recorder>();
        r->journal = &journal;
        return r;
    }
    static void Inject(int id, PointerPhase phase, Vector2 p) { EventSystem::InjectPointer(id, phase, p); }
    // Shared by all targets of a test and not emptied between presses; a test that wants a fresh
    // list clears it.
    std::vector<std::string> journal;
};

TEST_F(Routing, TheTopmostTargetTakesThePress) {
    SceneObject* back = MakeCanvas("Back", 5);  // created first, drawn on top by its order
    SceneObject* front = MakeCanvas("Front", 0);
    MakeTarget("Low", front, {0, 0}, {100, 100});
    MakeTarget("Earlier", back, {0, 0}, {100, 100});
    MakeTarget("Later", back, {0, 0}, {100, 100});  // later sibling: on top within its canvas
    Step(1);
    UITesting::PressAt(ScreenCenter());
    // A whole tap gives enter, down, up, click and exit, in that order. The two covered targets
    // hear nothing, though they lie under the same point.
    EXPECT_EQ(journal, (std::vector<std::string>{"Later:enter", "Later:down#0", "Later:up#0", "Later:click#0", "Later:exit"}));

    auto hits = EventSystem::Current().RaycastAll(ScreenCenter());
    // Hits come topmost first: the canvas order of 5 beats 0, and within that canvas the later
    // sibling beats the earlier one.
    ASSERT_EQ(hits.size(), 3u);  // the canvases themselves have no graphic
    EXPECT_EQ(hits[0].object->name, "Later");
    EXPECT_EQ(hits[1].object->name, "Earlier");
    EXPECT_EQ(hits[2].object->name, "Low");

    // Outside every rect nothing is hit and nothing is told.
    journal.clear();
    UITesting::PressAt({5, 5});
    EXPECT_TRUE(journal.empty());
}

TEST_F(Routing, CanvasGroupsDecideWhatTakesRaycastsAndWhatWorks) {
    SceneObject* canvas = MakeCanvas();
    // Under is a sibling drawn before the panel, outside its group, so it gets a click just when
    // panel and inner button both let the ray through.
    auto* under = MakeImage("Under", canvas, {0, 0}, {200, 200})->AddComponent<Button>();
    SceneObject* panel = MakeImage("Panel", canvas, {0, 0}, {200, 200});
    auto* inner = MakeImage("Inner", panel, {0, 0}, {100, 100})->AddComponent<Button>();
    auto* group = panel->AddComponent<CanvasGroup>();
    Step(1);

    struct Case {
        const char* what;
        bool blocksRaycasts, interactable, groupEnabled;
        int underClicks, innerClicks;
    };
    // Turning off blocksRaycasts lifts the whole panel, inner button included, out of the raycast,
    // so Under is clicked. Turning off interactable leaves the ray blocked, so neither button
    // fires. In the last row both flags are off but the group is disabled, so the result equals
    // the first row.
    const Case cases[] = {
        {"group lets everything through", true, true, true, 0, 1},
        {"raycasts pass through the panel to what lies below", false, true, true, 1, 0},
        {"the panel blocks but its buttons do not work", true, false, true, 0, 0},
        {"a disabled group has no say", false, false, false, 0, 1},
    };
    for (const auto& k : cases) {
        group->blocksRaycasts = k.blocksRaycasts;
        group->interactable = k.interactable;
        group->SetEnabled(k.groupEnabled);
        int underBefore = 0, innerBefore = 0;
        // The listeners hold references to counters that live for one pass, so both must be
        // removed before the pass ends; otherwise the next press would write to dead variables.
        auto a = under->onClick.AddListener([&] { ++underBefore; });
        auto b = inner->onClick.AddListener([&] { ++innerBefore; });
        UITesting::PressAt(ScreenCenter());
        EXPECT_EQ(underBefore, k.underClicks) << k.what;
        EXPECT_EQ(innerBefore, k.innerClicks) << k.what;
        under->onClick.RemoveListener(a);
        inner->onClick.RemoveListener(b);
    }
    // Nested groups combine: the inner one cannot turn interaction back on.
    group->SetEnabled(true);
    // The last table row left the group disabled with both flags off, so its state is set again
    // here.
    group->blocksRaycasts = true;
    group->interactable = false;
    auto* innerGroup = inner->sceneObject().AddComponent<CanvasGroup>();
    innerGroup->interactable = true;
    // The group on the panel says no and the one on the button says yes; both must agree, so the
    // answer is no.
    EXPECT_FALSE(inner->IsInteractable());
    // Cuts the button off from the panel's group, leaving its own yes as the deciding one.
    innerGroup->ignoreParentGroups = true;
    EXPECT_TRUE(inner->IsInteractable());
}

TEST_F(Routing, DisabledComponentsAndHiddenObjectsTakeNoEvents) {
    SceneObject* canvas = MakeCanvas();
    // Below is larger and made first, so Top covers it at the screen centre where every press here
    // lands.
    Recorder* below = MakeTarget("Below", canvas, {0, 0}, {200, 200});
    Recorder* top = MakeTarget("Top", canvas, {0, 0}, {100, 100});
    Image* topImage = top->GetComponent<Image>();
    Step(1);

    // The handler is off: the press lands on Top's graphic, which has no live handler,
    // so nothing on Top hears it and nothing bubbles to the unrelated Below.
    top->SetEnabled(false);
    UITesting::PressAt(ScreenCenter());
    EXPECT_TRUE(journal.empty());

    // The graphic is off: Top no longer takes raycasts and Below gets the press.
    top->SetEnabled(true);
    topImage->SetEnabled(false);
    UITesting::PressAt(ScreenCenter());
    EXPECT_EQ(journal, (std::vector<std::string>{"Below:enter", "Below:down#0", "Below:up#0", "Below:click#0", "Below:exit"}));

    // Not a raycast target, or hidden: the same.
    journal.clear();
    topImage->SetEnabled(true);
    topImage->raycastTarget = false;
    UITesting::PressAt(ScreenCenter());
    // Five entries make one full tap; entry 1 is the down, after the enter.
    EXPECT_EQ(journal.size(), 5u);
    EXPECT_EQ(journal[1], "Below:down#0");
    journal.clear();
    topImage->raycastTarget = true;
    top->sceneObject().SetActive(false);
    UITesting::PressAt(ScreenCenter());
    EXPECT_EQ(journal[1], "Below:down#0");

    // A handler switched off between down and up misses the up and the click.
    journal.clear();
    Inject(0, PointerPhase::Down, ScreenCenter());
    // Lets the enter and the down arrive before the handler goes off.
    Step(1);
    below->SetEnabled(false);
    Inject(0, PointerPhase::Up, ScreenCenter());
    Step(1);
    // The exit is missing too: a disabled handler hears nothing more, even of a press it took.
    EXPECT_EQ(journal, (std::vector<std::string>{"Below:enter", "Below:down#0"}));
    (void)below;
}

// Notes each event like a Recorder, then destroys at once what `destroy` names when the
// event is `when`.
struct Destroyer : Component,
                   IPointerDownHandler,
                   IPointerUpHandler,
                   IPointerClickHandler,
                   IPointerEnterHandler,
                   IPointerExitHandler {
    std::vector<std::string>* journal = nullptr;
    // label takes the place of the object name, because two of these sit on the same object. An
    // empty when matches no event.
    std::string label, when;
    // Called at the moment of the event to get what should go; left empty when nothing is to be
    // destroyed.
    std::function<Object*()> destroy;
    void Note(const std::string& what) {
        journal->push_back(label + ":" + what);
        // Comes last on purpose: the destroyed thing may be this component's own object, so no
        // member may be read after it.
        if (what == when && destroy) DestroyAtOnce(destroy());
    }
    void OnPointerDown(PointerEventData&) override { Note("down"); }
    void OnPointerUp(PointerEventData&) override { Note("up"); }
    void OnPointerClick(PointerEventData&) override { Note("click"); }
    void OnPointerEnter(PointerEventData&) override { Note("enter"); }
    void OnPointerExit(PointerEventData&) override { Note("exit"); }
};

TEST_F(Routing, AHandlerThatDestroysAnObjectOrHandlerAtOnceEndsItsShareOfTheTap) {
    // Seen from handler a: the next handler is b on the same object, its object is Target and its
    // parent is Outer.
    enum class Destroys { Nothing, NextHandler, ItsObject, ItsParent };
    // Down, up and click stop at Target, while enter and exit also reach Outer. Destroying b drops
    // b alone and a finishes the tap. Destroying Target ends the tap for a and b at once, and
    // Outer gets its exit but no down, up or click in their place. Destroying Outer during the
    // exit takes Target with it, so neither b nor Outer hears the exit.
    struct Case {
        const char* when;
        Destroys what;
        std::vector<std::string> expected;
    } cases[] = {
        {"",
         Destroys::Nothing,
         {"a:enter", "b:enter", "outer:enter", "a:down", "b:down", "a:up", "b:up", "a:click", "b:click", "a:exit", "b:exit",
          "outer:exit"}},
        {"down",
         Destroys::NextHandler,
         {"a:enter", "b:enter", "outer:enter", "a:down", "a:up", "a:click", "a:exit", "outer:exit"}},
        {"enter", Destroys::ItsObject, {"a:enter", "outer:enter", "outer:exit"}},
        {"down", Destroys::ItsObject, {"a:enter", "b:enter", "outer:enter", "a:down", "outer:exit"}},
        {"up", Destroys::ItsObject, {"a:enter", "b:enter", "outer:enter", "a:down", "b:down", "a:up", "outer:exit"}},
        {"click",
         Destroys::ItsObject,
         {"a:enter", "b:enter", "outer:enter", "a:down", "b:down", "a:up", "b:up", "a:click", "outer:exit"}},
        {"exit",
         Destroys::ItsParent,
         {"a:enter", "b:enter", "outer:enter", "a:down", "b:down", "a:up", "b:up", "a:click", "b:click", "a:exit"}},
    };
    for (const auto& c : cases) {
        StartEngine();
        // The journal belongs to the fixture and outlives a pass, so each case starts by emptying
        // it.
        journal.clear();
        SceneObject* outer = MakeRect("Outer", MakeCanvas(), {0, 0}, {200, 200});
        SceneObject* target = MakeImage("Target", outer, {0, 0}, {100, 100});
        auto* outerHandler = outer->AddComponent<Destroyer>();
        // a is added before b, and the expected lists rely on handlers of one object being called
        // in that order.
        auto* a = target->AddComponent<Destroyer>();
        auto* b = target->AddComponent<Destroyer>();
        for (auto [d, label] : {std::pair{outerHandler, "outer"}, {a, "a"}, {b, "b"}}) {
            d->journal = &journal;
            d->label = label;
        }
        a->when = c.when;
        if (c.what == Destroys::NextHandler) a->destroy = [b]() -> Object* { return b; };
        if (c.what == Destroys::ItsObject) a->destroy = [target]() -> Object* { return target; };
        if (c.what == Destroys::ItsParent) a->destroy = [outer]() -> Object* { return outer; };
        Step(1);
        UITesting::PressAt(ScreenCenter());
        // A failure prints the event and the enum's number: "down 2" is the row that destroys
        // Target on the down.
        EXPECT_EQ(journal, c.expected) << c.when << " " << static_cast<int>(c.what);
    }
}

TEST_F(Routing, TwoFingersAreRoutedIndependently) {
    SceneObject* canvas = MakeCanvas();
    MakeTarget("Left", canvas, {-300, 0}, {200, 200});
    MakeTarget("Right", canvas, {300, 0}, {200, 200});
    Step(1);
    // The screen middle is (640, 360), so these are the centres of the two targets.
    Vector2 left{340, 360}, right{940, 360};
    Inject(0, PointerPhase::Down, left);
    Inject(1, PointerPhase::Down, right);
    Step(1);
    ASSERT_NE(EventSystem::Current().GetPointer(0), nullptr);
    ASSERT_NE(EventSystem::Current().GetPointer(1), nullptr);
    EXPECT_EQ(EventSystem::Current().GetPointer(0)->pointerPress.Get()->name, "Left");
    EXPECT_EQ(EventSystem::Current().GetPointer(1)->pointerPress.Get()->name, "Right");
    // Finger 1 drags while finger 0 rests; each has its own delta.
    Inject(1, PointerPhase::Move, right + Vector2{0, 30});
    // Injected after finger 1's move, which is why the journal has the Right drag before the Left
    // one.
    Inject(0, PointerPhase::Move, left + Vector2{12, 0});
    Step(1);
    Inject(1, PointerPhase::Up, right + Vector2{0, 30});
    Step(1);
    // Once the up is handled, the pointer's data is dropped, while finger 0 stays down.
    EXPECT_EQ(EventSystem::Current().GetPointer(1), nullptr);
    Inject(0, PointerPhase::Up, left + Vector2{12, 0});
    Step(1);
    // A drag does not cancel the click: each finger lifts over the object it pressed, so up and
    // click arrive first and the end of the drag follows.
    EXPECT_EQ(journal,
              (std::vector<std::string>{"Left:enter", "Left:down#0", "Right:enter", "Right:down#1", "Right:begin",
                                        "Right:drag(0,30)", "Left:begin", "Left:drag(12,0)", "Right:up#1", "Right:click#1",
                                        "Right:end", "Right:exit", "Left:up#0", "Left:click#0", "Left:end", "Left:exit"}));
    EXPECT_TRUE(EventSystem::Current().ActivePointers().empty());
    // The last position outlives the pointer it came from.
    EXPECT_EQ(EventSystem::Current().lastPointerPosition(), left + Vector2(12, 0));
}

TEST_F(Routing, DragsStartPastTheThresholdAndCarryTheDeltaSinceTheLastEvent) {
    SceneObject* canvas = MakeCanvas();
    MakeTarget("Pad", canvas, {0, 0}, {600, 600});
    Step(1);
    Vector2 p = ScreenCenter();
    Inject(0, PointerPhase::Down, p);
    Inject(0, PointerPhase::Move, p + Vector2{4, 0});    // below the threshold: no drag yet
    // The drag starts by distance from the press, 25, but the first delta counts from the previous
    // event: -25 - 4 = -29.
    Inject(0, PointerPhase::Move, p + Vector2{-25, 0});  // 25 px from the press: begins
    Inject(0, PointerPhase::Move, p + Vector2{-25, 0});  // not moving: nothing
    Inject(0, PointerPhase::Move, p + Vector2{-20, 7});
    Inject(0, PointerPhase::Up, p + Vector2{-20, 7});
    // One Step works through all six injected events in turn without merging the moves.
    Step(1);
    // The lift at the last move's position adds no drag entry of its own.
    EXPECT_EQ(journal, (std::vector<std::string>{"Pad:enter", "Pad:down#0", "Pad:begin", "Pad:drag(-29,0)", "Pad:drag(5,7)",
                                                 "Pad:up#0", "Pad:click#0", "Pad:end", "Pad:exit"}));
}

TEST_F(Routing, AHandlerCanTakeOverTheDragOfAFingerThatSlidesIn) {
    SceneObject* canvas = MakeCanvas();
    MakeTarget("From", canvas, {-200, 0}, {200, 200});
    Recorder* pad = MakeTarget("Pad", canvas, {200, 0}, {200, 200});
    pad->takeOverOnEnter = true;
    auto* button = MakeImage("Inside", pad->sceneObject().Parent(), {0, 300}, {10, 10})->AddComponent<Button>();
    (void)button;
    Step(1);
    // The middle of From, which spans 340 to 540; Pad spans 740 to 940.
    Vector2 start{440, 360};
    Inject(0, PointerPhase::Down, start);
    // Lands on x 740, exactly Pad's left edge, which counts as inside.
    Inject(0, PointerPhase::Move, start + Vector2{300, 0});  // now over the pad
    Step(1);
    PointerEventData* data = EventSystem::Current().GetPointer(0);
    ASSERT_NE(data, nullptr);
    // Pad wrote itself into the event data during its enter, so both roles have left From while
    // the finger stayed down.
    EXPECT_EQ(data->pointerDrag.Get(), &pad->sceneObject());
    EXPECT_EQ(data->pointerPress.Get(), &pad->sceneObject());
    Inject(0, PointerPhase::Move, start + Vector2{310, 5});
    Inject(0, PointerPhase::Up, start + Vector2{310, 5});
    Step(1);
    // From hears its exit before Pad's enter and nothing afterwards: no up, no click. The drag
    // begins on Pad within the same move and carries the full 300.
    EXPECT_EQ(journal,
              (std::vector<std::string>{"From:enter", "From:down#0", "From:exit", "Pad:enter", "Pad:begin", "Pad:drag(300,0)",
                                        "Pad:drag(10,5)", "Pad:up#0", "Pad:click#0", "Pad:end", "Pad:exit"}));
}

TEST_F(Routing, EnterAndExitFollowTheHoveredChain) {
    SceneObject* canvas = MakeCanvas();
    // Parent spans x 440 to 840, ChildA 490 to 590 and ChildB 690 to 790, so 640 lies between the
    // children but still on Parent.
    Recorder* parent = MakeTarget("Parent", canvas, {0, 0}, {400, 400});
    MakeTarget("ChildA", &parent->sceneObject(), {-100, 0}, {100, 100});
    MakeTarget("ChildB", &parent->sceneObject(), {100, 0}, {100, 100});
    Step(1);
    Inject(3, PointerPhase::Move, {540, 360});  // a hovering mouse over ChildA
    Inject(3, PointerPhase::Move, {740, 360});  // to ChildB: Parent stays entered
    Inject(3, PointerPhase::Move, {640, 360});  // Parent only
    Inject(3, PointerPhase::Move, {10, 10});    // off everything
    Step(1);
    // The child is entered before its parent. Moving between siblings reports just the part of the
    // chain that changes, so Parent has one enter and one exit in all.
    EXPECT_EQ(journal, (std::vector<std::string>{"ChildA:enter", "Parent:enter", "ChildA:exit", "ChildB:enter", "ChildB:exit",
                                                 "Parent:exit"}));
    EXPECT_FALSE(EventSystem::Current().IsPointerOverObject(3));
}

TEST_F(Routing, TestHelpersPressByPathAndReportCoveredOrMissingObjects) {
    SceneObject* canvas = MakeCanvas();
    auto* play = MakeImage("Play", canvas, {0, 0}, {100, 40})->AddComponent<Button>();
    int clicks = 0;
    play->onClick.AddListener([&] { ++clicks; });
    Step(1);
    // The path runs from the canvas object's name down to the child. True means the press reached
    // the object, as the counter confirms.
    EXPECT_TRUE(UITesting::Press("Canvas/Play"));
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(UITesting::Press("Canvas/Nothing"));
    MakeImage("Cover", canvas, {0, 0}, {300, 300});
    // Cover is a later sibling and larger than Play, so it takes the ray. The helper then returns
    // false, clicks nothing and logs what is in the way.
    EXPECT_FALSE(UITesting::Press("Canvas/Play"));
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(Log::CapturedContains("is covered by \"Cover\""));
}

}  // namespace
}  // namespace uitest
