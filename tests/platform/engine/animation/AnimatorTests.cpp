/*
 * Checks how an animator moves through the states of a JSON-described controller, and how its
 * events, tracks and inverse kinematics pass reach other components. AnimatorTest builds one
 * object with a Probe and an Animator; a test sets parameters, advances whole frames and reads the
 * state name, the normalized time and what the Probe recorded. Parameter changes take effect on
 * the next Step, whereas Play and a swapped controller show at once. Event times are fractions of
 * the state's length, so most expectations come from converting frames at 60 per second into such
 * fractions. Separate tests cover refused controller data and loading from asset files.
 */
#include <gtest/gtest.h>

#include "platform/engine/animation/Animator.h"
#include "platform/engine/animation/AnimatorController.h"
#include "platform/engine/core/ComponentType.h"
#include "platform/engine/core/Engine.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/core/Resources.h"
#include "platform/engine/core/Time.h"
#include "platform/engine/core/Transform.h"
#include "platform/engine/ui/CanvasGroup.h"
#include "tests/support/EngineFixture.h"

using namespace engine;

namespace {

// Receives animation events by name and carries a float field for tracks.
class Probe : public Component {
public:
    // Written by the track of the Dead state, which drives it from 0 to 10 over one second.
    float level = 0;
    int done = 0;
    int ticks = 0;
    void Done() { ++done; }
    void Tick() { ++ticks; }
    // Deactivates the object whose animator is calling, so the update that fired the event has to
    // finish on an inactive object.
    void Hide() { sceneObject().SetActive(false); }
    // Takes the controller away from the animator that is still walking through its events.
    void Swap() { GetComponent<Animator>()->animatorController = nullptr; }
    // Reaches other animators from inside this one's pass.
    SceneObject* wreck = nullptr;
    // Each of these targets is optional: Wreck skips those left null.
    SceneObject* hide = nullptr;
    Animator* show = nullptr;
    void Wreck() {
        // The immediate form of destruction matters here: the target must be gone before its own
        // turn in the same pass.
        if (wreck) DestroyAtOnce(wreck);
        if (hide) hide->SetActive(false);
        if (show) show->SetEnabled(true);
        ++done;
    }
    // Events look up methods and tracks look up fields by these strings, so a name used in
    // controller JSON has to be listed here.
    static void Fields(FieldList<Probe>& f) {
        f.Add("level", &Probe::level)
            .Add("done", &Probe::done)
            .Method("Done", &Probe::Done)
            .Method("Tick", &Probe::Tick)
            .Method("Hide", &Probe::Hide)
            .Method("Swap", &Probe::Swap)
            .Method("Wreck", &Probe::Wreck);
    }
};

std::shared_ptr<AnimatorController> Controller(const std::string& text) {
    std::string error;
    auto c = AnimatorController::FromJson(Json::parse(text), &error);
    // A refused controller fails the test with the loader's reason but does not end it; the caller
    // then gets a null pointer.
    EXPECT_TRUE(c) << error;
    return c;
}

// Idle (loop) -> Walk on "walk"; Walk -> Idle when "walk" is off; any state -> Dead on "die";
// Dead (1 s, once) -> Gone at its end; Count -> Idle when "n" > 2.
const char* kPedestrian = R"({
  "parameters": [{"name": "walk", "type": "Bool"}, {"name": "die", "type": "Trigger"},
                 {"name": "n", "type": "Int"}, {"name": "speed", "type": "Float", "defaultFloat": 0.5}],
  "layers": [{"name": "Base", "defaultState": "Drunk_Idle",
    "states": [
      {"name": "Drunk_Idle", "length": 2, "loop": true,
       "events": [{"time": 0.5, "function": "Tick"}],
       "transitions": [{"to": "Walk", "conditions": [{"parameter": "walk", "mode": "If"}]},
                       {"to": "Count", "conditions": [{"parameter": "n", "mode": "Equals", "threshold": 1}]}]},
      {"name": "Walk", "length": 1, "loop": true,
       "transitions": [{"to": "Drunk_Idle", "conditions": [{"parameter": "walk", "mode": "IfNot"}]},
                       {"to": "Drunk_Idle", "hasExitTime": true, "exitTime": 0.5,
                        "conditions": [{"parameter": "speed", "mode": "Greater", "threshold": 2}]}]},
      {"name": "Count", "length": 1,
       "transitions": [{"to": "Drunk_Idle", "conditions": [{"parameter": "n", "mode": "Greater", "threshold": 2}]}]},
      {"name": "Dead", "length": 1,
       "events": [{"time": 1, "function": "Done"}],
       "tracks": [{"component": "Probe", "field": "level", "keys": [{"time": 0, "value": 0}, {"time": 1, "value": 10}]}],
       "transitions": [{"to": "Gone", "hasExitTime": true, "exitTime": 1}]},
      {"name": "Gone", "length": 1}
    ],
    "anyStateTransitions": [{"to": "Dead", "conditions": [{"parameter": "die", "mode": "If"}]}]}]})";

class AnimatorTest : public testsupport::EngineTest {
protected:
    // The engine has to be running before the component type is registered and the object is
    // created. The Animator added here also predates those that tests create later, so it takes
    // its turn before them.
    void SetUp() override {
        EngineTest::SetUp();
        RegisterComponent<Probe>("Probe");
        object = SceneObject::Create("Walker");
        probe = object->AddComponent<Probe>();
        animator = object->AddComponent<Animator>();
        animator->animatorController = Controller(kPedestrian);
    }
    // isPlaying as the pedestrians read it: in that state and its first pass not finished.
    bool IsPlaying(const std::string& state) {
        auto info = animator->GetCurrentAnimatorStateInfo(0);
        // For a loop the normalized time keeps counting past 1, so this turns false after the
        // first pass even though the state has not changed.
        return info.IsName(state) && info.normalizedTime < 1;
    }

    SceneObject* object = nullptr;
    Probe* probe = nullptr;
    Animator* animator = nullptr;
};

TEST_F(AnimatorTest, StartsInTheDefaultStateAndAdvancesNormalizedTime) {
    EXPECT_EQ(animator->currentStateName(), "Drunk_Idle");
    EXPECT_FLOAT_EQ(animator->GetFloat("speed"), 0.5f);
    Step(60);  // one second of a two-second loop
    EXPECT_NEAR(animator->normalizedTime(), 0.5f, 1e-4);
    EXPECT_TRUE(IsPlaying("Drunk_Idle"));
    // 121 frames are 2.017 seconds, or 1.008 lengths; the extra frame avoids a comparison right at
    // 1.
    Step(61);
    EXPECT_GT(animator->normalizedTime(), 1);
    EXPECT_FALSE(IsPlaying("Drunk_Idle"));  // the loop goes on, its first pass is over
    EXPECT_EQ(animator->currentStateName(), "Drunk_Idle");
}

TEST_F(AnimatorTest, ConditionsDecideTheTransitions) {
    animator->SetBool("walk", true);
    EXPECT_TRUE(animator->GetBool("walk"));
    Step();
    EXPECT_EQ(animator->currentStateName(), "Walk");
    // The frame that takes a transition does not advance the new state, so its time is still
    // exactly 0.
    EXPECT_FLOAT_EQ(animator->normalizedTime(), 0);
    animator->SetBool("walk", false);
    Step();
    EXPECT_EQ(animator->currentStateName(), "Drunk_Idle");

    // Integers: Equals to enter, Greater to leave.
    animator->SetInteger("n", 1);
    Step();
    EXPECT_EQ(animator->currentStateName(), "Count");
    // The way out needs more than 2, so 2 itself must keep the state. Count lasts 60 frames and
    // does not loop, so five frames stay well inside it.
    animator->SetInteger("n", 2);
    Step(5);
    EXPECT_EQ(animator->currentStateName(), "Count");
    animator->SetInteger("n", 3);
    Step();
    EXPECT_EQ(animator->currentStateName(), "Drunk_Idle");
    EXPECT_EQ(animator->GetInteger("n"), 3);
}

TEST_F(AnimatorTest, ExitTimeInALoopingStateWaitsForTheNextPassOfThatTime) {
    animator->SetBool("walk", true);
    Step();
    ASSERT_EQ(animator->currentStateName(), "Walk");
    // 40 frames after entry the state stands at 0.67. The exit time has gone by unused, because
    // the condition on speed was not met then.
    Step(40);  // past 0.5 with the condition off
    EXPECT_EQ(animator->currentStateName(), "Walk");
    animator->SetFloat("speed", 3);
    Step(10);  // 0.83 of the second pass: not yet at 0.5 again
    EXPECT_EQ(animator->currentStateName(), "Walk");
    // It leaves when the second pass reaches 0.5 (the bool then sends it back to Walk).
    int start = Time::frameCount();
    // Walk stands at 50 frames, or 0.83. The next pass of the exit time is at 1.5, which is 90
    // frames after entry and so 40 from here. The predicate has to see Drunk_Idle in the frame it
    // appears, since "walk" is still on and the following frame would leave it again.
    EXPECT_TRUE(E().StepUntil([&] { return animator->currentStateName() == "Drunk_Idle"; }, 60, kFrame));
    EXPECT_NEAR(Time::frameCount() - start, 40, 1);
}

TEST_F(AnimatorTest, TriggersAreConsumedByTheTransitionAndCanBeReset) {
    animator->SetTrigger("die");
    // Clears the pending trigger before any update has seen it, so the next Step finds nothing to
    // act on.
    animator->ResetTrigger("die");
    Step();
    EXPECT_EQ(animator->currentStateName(), "Drunk_Idle");
    animator->SetTrigger("die");
    Step();
    EXPECT_EQ(animator->currentStateName(), "Dead");
    // A trigger that was still set would enter Dead again and put the time back to 0, which the
    // check for a time above 0 would catch.
    Step();  // consumed: the any-state transition does not restart Dead
    EXPECT_GT(animator->normalizedTime(), 0);
}

TEST_F(AnimatorTest, EventsCallNamedMethodsAndTracksDriveFields) {
    animator->SetTrigger("die");
    Step();
    ASSERT_EQ(animator->currentStateName(), "Dead");
    // Dead was entered at time 0, so 30 frames reach the middle of the track: halfway from 0 to 10
    // is 5.
    Step(30);
    EXPECT_NEAR(probe->level, 5, 1e-3);
    EXPECT_EQ(probe->done, 0);
    // The end lies 60 frames after entry; this makes 61, one spare frame against rounding in the
    // summed time.
    Step(31);
    // The event at the end ran once, and the exit-time transition followed in that frame.
    EXPECT_EQ(probe->done, 1);
    EXPECT_EQ(animator->currentStateName(), "Gone");
    EXPECT_FLOAT_EQ(probe->level, 10);
    // A whole further second in Gone shows that the event of the state left behind is not called
    // again.
    Step(60);
    EXPECT_EQ(probe->done, 1);
}

TEST_F(AnimatorTest, LoopingEventsFireOncePerLoopEvenInLongFrames) {
    Step(61);  // 0.5 of the loop passed once
    EXPECT_EQ(probe->ticks, 1);
    // 181 frames of a 120-frame loop give 1.508, just past the second crossing at 1.5.
    Step(120);
    EXPECT_EQ(probe->ticks, 2);
    Step(1, 0.3);  // 0.15 of a loop
    // The previous long frame brought the time to 1.658 without meeting an event. At scale 20 the
    // next 0.3 seconds count as 6, or three loops, ending at 4.658. That frame crosses 2.5, 3.5
    // and 4.5, so three ticks are added to the two.
    Time::SetTimeScale(20);
    Step(1, 0.3);  // three whole loops in one frame
    EXPECT_EQ(probe->ticks, 5);
}

TEST_F(AnimatorTest, AnEventThatHidesItsObjectStopsTheAnimator) {
    animator->animatorController = Controller(R"({
      "parameters": [], "layers": [{"states": [{"name": "Show", "length": 0.5, "loop": true,
        "events": [{"time": 1, "function": "Hide"}, {"time": 1, "function": "Tick"}]}]}]})");
    // The loop lasts 30 frames, so the events at its end are one frame away here.
    Step(29);
    EXPECT_TRUE(object->activeSelf());
    Step(2);
    EXPECT_FALSE(object->activeSelf());
    EXPECT_EQ(probe->ticks, 1);  // the object hid itself; the rest of the frame's events still reached it
    // Kept to show that the time stands still while the object is inactive.
    float t = animator->normalizedTime();
    Step(60);
    EXPECT_FLOAT_EQ(animator->normalizedTime(), t);
    object->SetActive(true);
    // 30 frames are one full loop, so an animator that goes on from t, and does not start again at
    // 0, ends about one above it.
    Step(30);
    EXPECT_GT(animator->normalizedTime(), t);
}

TEST_F(AnimatorTest, AnEventThatDestroysHidesOrShowsLaterAnimatorsTakesEffectInThatPass) {
    // The event lies 0.05 seconds in, about the third frame. No default state is named, so the
    // first one is used.
    animator->animatorController = Controller(R"({"layers": [{"states": [
        {"name": "A", "length": 0.1, "events": [{"time": 0.5, "function": "Wreck"}]}]}]})");
    auto walker = [&](const char* name) {
        auto* a = SceneObject::Create(name)->AddComponent<Animator>();
        a->animatorController = Controller(kPedestrian);
        return a;
    };
    // A Ref and not a raw pointer, because the object is destroyed during the test and the Ref
    // then reads as false.
    Ref<Animator> destroyed = walker("destroyed");
    Animator* hidden = walker("hidden");
    Animator* shown = walker("shown");
    // Disabled before the first Step, so its time is still 0 when the event enables it.
    shown->SetEnabled(false);
    probe->wreck = &destroyed->sceneObject();
    probe->hide = &hidden->sceneObject();
    probe->show = shown;
    float hiddenBefore = 0;
    for (int frame = 0; frame < 10 && probe->done == 0; ++frame) {
        // Sampled before each frame. After the loop it holds the time from before the event's
        // frame, so an equal value proves that the hidden animator did not move in that pass.
        hiddenBefore = hidden->normalizedTime();
        Step();
    }
    ASSERT_EQ(probe->done, 1);
    EXPECT_FALSE(destroyed);
    EXPECT_FLOAT_EQ(hidden->normalizedTime(), hiddenBefore);  // hidden before its turn
    EXPECT_FLOAT_EQ(shown->normalizedTime(), 0);              // shown during the pass: the next one
    Step();
    EXPECT_GT(shown->normalizedTime(), 0);
    EXPECT_FLOAT_EQ(hidden->normalizedTime(), hiddenBefore);
}

TEST_F(AnimatorTest, AnEventThatSwapsTheControllerEndsTheUpdateSafely) {
    // Both events fall in the same frame, after about 6 of the 10. Swap is listed first and
    // removes the controller, so Done must not be called, unlike an event on an object that merely
    // became inactive.
    animator->animatorController = Controller(R"({"layers": [{"states": [
        {"name": "A", "length": 0.1, "events": [{"time": 1, "function": "Swap"}, {"time": 1, "function": "Done"}]}]}]})");
    Step(10);
    EXPECT_EQ(animator->animatorController, nullptr);
    EXPECT_EQ(animator->currentStateName(), "");
    EXPECT_EQ(probe->done, 0);
}

TEST_F(AnimatorTest, UnknownParametersWarnOnceAndReadAsDefaults) {
    animator->SetBool("ride", true);
    // Repeated on purpose: the same unknown name must not be reported a second time.
    animator->SetBool("ride", true);
    animator->SetTrigger("walk");  // a bool, not a trigger
    EXPECT_FALSE(animator->GetBool("ride"));
    int warnings = 0;
    // Each captured line that mentions the name adds 1, and the read through GetBool is included
    // in that total.
    for (const auto& line : Log::Captured()) warnings += line.text.find("\"ride\"") != std::string::npos;
    EXPECT_EQ(warnings, 1);
    EXPECT_TRUE(Log::CapturedContains("parameter \"walk\" is not a Trigger"));
    EXPECT_FALSE(animator->GetBool("walk"));

    // Without a controller there is no layer and the state name is empty, yet setting a parameter
    // and stepping must still work.
    auto* bare = SceneObject::Create("Bare")->AddComponent<Animator>();
    bare->SetBool("ride", true);
    EXPECT_EQ(bare->currentStateName(), "");
    EXPECT_EQ(bare->layerCount(), 0);
    Step(2);
}

TEST_F(AnimatorTest, ASwappedControllerStartsFromItsDefaults) {
    animator->SetBool("walk", true);
    Step();
    ASSERT_EQ(animator->currentStateName(), "Walk");
    // The same text is loaded again as a new controller. No Step follows: the very next reads must
    // already give its default state and its own parameter values.
    animator->animatorController = Controller(kPedestrian);
    EXPECT_EQ(animator->currentStateName(), "Drunk_Idle");
    EXPECT_FALSE(animator->GetBool("walk"));
    animator->Play("Gone");
    EXPECT_EQ(animator->currentStateName(), "Gone");
    // An unknown state is only logged, and the current one is kept.
    animator->Play("Nowhere");
    EXPECT_EQ(animator->currentStateName(), "Gone");
    EXPECT_TRUE(Log::CapturedContains("no state \"Nowhere\""));
}

TEST_F(AnimatorTest, UnscaledAnimatorsRunWhileTimeStands) {
    Time::SetTimeScale(0);
    Step(30);
    EXPECT_FLOAT_EQ(animator->normalizedTime(), 0);
    // The mode changes on a live animator, which then follows frame time and ignores the scale of
    // 0: 30 frames are 0.5 seconds, a quarter of the two-second state.
    animator->updateMode = AnimatorUpdateMode::UnscaledTime;
    Step(30);
    EXPECT_NEAR(animator->normalizedTime(), 0.25f, 1e-4);
}

TEST(AnimatorControllerData, UnusableControllersAreRefusedWithTheReason) {
    struct Case {
        const char* text;
        const char* reason;
    };
    // The texts must fail for the reason given and not for an earlier one. The transition to the
    // missing state B, for instance, has an exit time, so that it is not refused for lacking both
    // an exit time and conditions.
    const std::vector<Case> cases = {
        {R"([1, 2])", "not a JSON object"},
        {R"({"layers": []})", "no layers"},
        {R"({"layers": [{"name": "L", "states": []}]})", "has no states"},
        {R"({"layers": [{"defaultState": "X", "states": [{"name": "A"}]}]})", "no default state \"X\""},
        {R"({"layers": [{"states": [{"name": "A", "transitions": [{"to": "B", "hasExitTime": true}]}]}]})", "no state \"B\""},
        {R"({"layers": [{"states": [{"name": "A", "transitions": [{"to": "A"}]}]}]})", "neither an exit time"},
        {R"({"layers": [{"states": [{"name": "A", "transitions": [{"to": "A",
             "conditions": [{"parameter": "p", "mode": "If"}]}]}]}]})",
         "no parameter \"p\""},
        {R"({"parameters": [{"name": "p", "type": "Float"}], "layers": [{"states": [{"name": "A",
             "transitions": [{"to": "A", "conditions": [{"parameter": "p", "mode": "If"}]}]}]}]})",
         "does not fit"},
        {R"({"parameters": [{"name": "p", "type": "Sideways"}], "layers": [{"states": [{"name": "A"}]}]})", "wrong kind"},
        {R"({"layers": [{"states": [{"name": "A"}, {"name": "A"}]}]})", "twice"},
        {R"({"layers": [{"states": [{"name": "A", "tracks": [{"component": "CanvasGroup"}]}]}]})", "names no component field"},
    };
    // There is no engine fixture around this test, so it starts and stops the log capture itself.
    Log::StartCapture(false);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        EXPECT_FALSE(AnimatorController::FromJson(Json::parse(c.text), &error));
        // Only a fragment is compared, so the rest of the message may change freely.
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
    Log::StopCapture();
}

class ControllerFileTest : public testsupport::EngineTest {
protected:
    // Points the asset root at a folder below the test's own data directory, which the test fills
    // with files after the engine has started.
    std::string AssetsDir() override { return (dataDir / "assets").string(); }
};

TEST_F(ControllerFileTest, ControllersLoadAsResourcesAndFromTemplates) {
    testsupport::WriteText(dataDir / "assets/Anim/Blink.controller.json",
                           R"({"parameters": [{"name": "on", "type": "Bool"}],
                               "layers": [{"states": [{"name": "Off"}, {"name": "On"}]}]})");
    // Cut off in the middle, so parsing fails; the next file parses but breaks a rule for
    // controllers. Both must give null and log their reason.
    testsupport::WriteText(dataDir / "assets/Anim/Broken.controller.json", R"({"layers": [)");
    testsupport::WriteText(dataDir / "assets/Anim/Empty.controller.json", R"({"layers": []})");
    // A template names its controller by resource path, without the ".controller.json" ending, as
    // the Load calls do.
    testsupport::WriteText(dataDir / "assets/Lamp.json", R"({"object": {"name": "Lamp", "components": [
        {"type": "Animator", "fields": {"animatorController": "Anim/Blink", "speed": 2}}]}})");

    auto blink = Resources::Load<AnimatorController>("Anim/Blink");
    ASSERT_TRUE(blink);
    EXPECT_EQ(blink->layers[0].states.size(), 2u);
    // The same pointer comes back, and the comparison with the template's controller further down
    // relies on that too.
    EXPECT_EQ(Resources::Load<AnimatorController>("Anim/Blink"), blink);  // cached

    EXPECT_FALSE(Resources::Load<AnimatorController>("Anim/Broken"));
    EXPECT_TRUE(Log::CapturedContains("not valid JSON"));
    EXPECT_FALSE(Resources::Load<AnimatorController>("Anim/Empty"));
    EXPECT_TRUE(Log::CapturedContains("no layers"));
    EXPECT_FALSE(Resources::Load<AnimatorController>("Anim/Missing"));

    SceneObject* lamp = Spawn(Resources::LoadTemplate("Lamp"));
    ASSERT_TRUE(lamp);
    auto* a = lamp->GetComponent<Animator>();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->animatorController, blink);
    EXPECT_FLOAT_EQ(a->speed, 2);
    EXPECT_EQ(a->currentStateName(), "Off");
}

// The kit's fader: "FadeOut" covers the screen, its end calls OnFadeCompleted, "FadeIn" clears it.
class FadeReceiver : public Component {
public:
    int completed = 0;
    void OnFadeCompleted() {
        ++completed;
        // Sets the trigger from inside the animator's own event call, so the animator must accept
        // parameter changes during its update.
        GetComponent<Animator>()->SetTrigger("FadeIn");
    }
    static void Fields(FieldList<FadeReceiver>& f) { f.Method("OnFadeCompleted", &FadeReceiver::OnFadeCompleted); }
};

TEST_F(AnimatorTest, TheFaderControllerDrivesCanvasGroupAlphaAndCallsBack) {
    RegisterComponent<FadeReceiver>("FadeReceiver");
    // This controller comes from the fixture's default asset root and not from a file written by
    // the test.
    auto controller = Resources::Load<AnimatorController>("Marlowood/FadeSystem/Fader");
    ASSERT_TRUE(controller);
    auto* fader = SceneObject::Create("Fader");
    auto* group = fader->AddComponent<CanvasGroup>();
    auto* receiver = fader->AddComponent<FadeReceiver>();
    auto* anim = fader->AddComponent<Animator>();
    anim->animatorController = controller;
    Step(2);
    EXPECT_FLOAT_EQ(group->alpha, 0);
    anim->SetTrigger("FadeOut");
    Step();
    EXPECT_EQ(anim->currentStateName(), "FadeOut");
    // The length is read from the controller, so the frame counts follow when the fade is made
    // longer or shorter.
    float length = controller->layers[0].states[controller->layers[0].FindState("FadeOut")].length;
    // Adding 0.5 before the cast rounds to the nearest frame. A length of 0.75 seconds would give
    // 45 frames.
    int frames = static_cast<int>(length * 60 + 0.5);
    Step(frames / 2);
    EXPECT_NEAR(group->alpha, 0.5f, 0.05f);
    // The rest of the fade and one frame more. With 45 frames the two steps are 22 and 24, which
    // together end one frame past the end.
    Step(frames - frames / 2 + 1);
    EXPECT_EQ(receiver->completed, 1);
    EXPECT_FLOAT_EQ(group->alpha, 1);
    // The callback's trigger has to lead through the fade back to the clear state within 200
    // frames, and without calling the receiver again.
    EXPECT_TRUE(engine::Engine::Current().StepUntil([&] { return anim->currentStateName() == "Clear"; }, 200, kFrame));
    EXPECT_FLOAT_EQ(group->alpha, 0);
    EXPECT_EQ(receiver->completed, 1);
}

// ---- inverse kinematics -----------------------------------------------------------------------

class Rider : public Component {
public:
    bool lean = false;
    int passes = 0;
    bool sawLean = false;
    // Never set back to false, so it tells the order of Update and the pass only in the first
    // frame.
    void Update() override { lean = true; }
    void OnIKPass(int layer) override {
        ++passes;
        // Copies what Update has done so far: true in the first frame only if Update ran before
        // this pass.
        sawLean = lean;
        auto* a = GetComponent<Animator>();
        // The pass is counted before this return, so a skipping Rider still counts passes but
        // requests nothing.
        if (layer != 0 || skip) return;
        a->SetIKPositionWeight(AvatarIKGoal::RightHand, 1);
        a->SetIKRotationWeight(AvatarIKGoal::RightHand, 1);
        a->SetIKPosition(AvatarIKGoal::RightHand, {1, 2, 3});
        a->SetIKRotation(AvatarIKGoal::RightHand, Quaternion::Euler(0, 90, 0));
        a->SetIKPositionWeight(AvatarIKGoal::LeftFoot, 2);  // clamped
        a->SetLookAtWeight(1, 0.2f, 0.7f, 0.1f, 0.5f);
        a->SetLookAtPosition({0, 1.5f, 10});
        // The bone's transform is written directly, whereas the calls above only record goals in
        // the pose.
        a->GetBoneTransform(HumanBodyBones::Hips)->SetLocalRotation(Quaternion::Euler(-40, 0, 0));
    }
    // Set by a test to check what a pass without requests leaves in the pose.
    bool skip = false;
};

TEST_F(AnimatorTest, TheIKPassFollowsTheUpdateAndRecordsTheRequestedPose) {
    auto* rider = object->AddComponent<Rider>();
    Step();
    EXPECT_EQ(rider->passes, 1);  // one pass for the one layer
    EXPECT_TRUE(rider->sawLean);
    const IKPose& pose = animator->ikPose();
    EXPECT_EQ(pose.frame, Time::frameCount());
    const IKGoalPose& hand = pose.goal(AvatarIKGoal::RightHand);
    EXPECT_EQ(hand.position, (Vector3{1, 2, 3}));
    EXPECT_FLOAT_EQ(hand.positionWeight, 1);
    EXPECT_FLOAT_EQ(hand.rotationWeight, 1);
    EXPECT_NEAR(Quaternion::Angle(hand.rotation, Quaternion::Euler(0, 90, 0)), 0, 1e-2);
    EXPECT_FLOAT_EQ(pose.goal(AvatarIKGoal::LeftFoot).positionWeight, 1);
    EXPECT_FLOAT_EQ(pose.goal(AvatarIKGoal::LeftHand).positionWeight, 0);
    EXPECT_FLOAT_EQ(pose.lookAt.weight, 1);
    EXPECT_FLOAT_EQ(pose.lookAt.headWeight, 0.7f);
    EXPECT_EQ(pose.lookAt.position, (Vector3{0, 1.5f, 10}));

    Transform* hips = animator->GetBoneTransform(HumanBodyBones::Hips);
    ASSERT_TRUE(hips);
    EXPECT_EQ(hips->sceneObject().name, "Hips");
    EXPECT_EQ(hips->parent(), &object->transform());
    // The rotation of -40 degrees reads back as 320, because the angle is reported in the range
    // from 0 up.
    EXPECT_NEAR(hips->localEulerAngles().x, 320, 1e-2);
    // The object has no model, so asking for the hips created a child. Three more passes ask again
    // and must get that same child.
    Step(3);
    EXPECT_EQ(object->transform().childCount(), 1);  // found again, not made anew

    // A frame without requests starts from zero weights.
    rider->skip = true;
    // Weights are cleared before the receiver is called, so old requests do not carry over.
    Step();
    EXPECT_FLOAT_EQ(animator->ikPose().goal(AvatarIKGoal::RightHand).positionWeight, 0);
    EXPECT_FLOAT_EQ(animator->ikPose().lookAt.weight, 0);

    // A disabled receiver hears no pass; a disabled animator runs none.
    rider->SetEnabled(false);
    // Taken while the receiver is disabled; both the disabled receiver and the disabled animator
    // are held to this one count.
    int before = rider->passes;
    Step(2);
    EXPECT_EQ(rider->passes, before);
    rider->SetEnabled(true);
    animator->SetEnabled(false);
    Step(2);
    EXPECT_EQ(rider->passes, before);
}

TEST_F(AnimatorTest, WithoutAReceiverTheIKPassStillClearsAndStampsThePose) {
    // Goals set outside a pass last until the next pass, which has nobody to set them.
    animator->SetIKPositionWeight(AvatarIKGoal::RightHand, 1);
    Step();
    EXPECT_EQ(animator->ikPose().frame, Time::frameCount());
    EXPECT_FLOAT_EQ(animator->ikPose().goal(AvatarIKGoal::RightHand).positionWeight, 0);
    // A receiver added later is heard from its first frame.
    auto* rider = object->AddComponent<Rider>();
    // The same frame runs the pass with the new receiver, so its weight of 1 replaces the cleared
    // one.
    Step();
    EXPECT_EQ(rider->passes, 1);
    EXPECT_FLOAT_EQ(animator->ikPose().goal(AvatarIKGoal::RightHand).positionWeight, 1);
}

TEST_F(AnimatorTest, TheHipsBoneOfAModelIsFoundByName) {
    // The bone sits two levels below the animator's object, so the search must go past direct
    // children before a new one is made.
    auto* model = SceneObject::Create("Model", object);
    auto* hips = SceneObject::Create("Hips", model);
    EXPECT_EQ(animator->GetBoneTransform(HumanBodyBones::Hips), &hips->transform());
}

}  // namespace
