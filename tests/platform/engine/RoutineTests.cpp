/*
 * Exercises coroutines, calls delayed by name and callback lists by counting frames. SetUp puts a
 * Host on a fresh object; a test starts sequences or delayed calls on it, moves the engine on with
 * Step, and reads counters or strings that the sequences wrote through pointers. Starting a
 * sequence already runs it up to its first wait, so expected counts include work done before any
 * Step. The callback list test needs no engine and drives the list directly.
 */
#include <gmock/gmock.h>

#include "platform/engine/CallbackList.h"
#include "platform/engine/Component.h"
#include "platform/engine/ComponentType.h"
#include "platform/engine/Time.h"
#include "tests/support/EngineTest.h"

using namespace engine;
using ::testing::ElementsAre;

namespace {

class Host : public Component {
public:
    std::vector<std::string> log;
    int calls = 0;
    void Ping() { ++calls; }
    // Invoke and InvokeRepeating find Ping through this entry by its string, so a new callable
    // method needs an entry too.
    static void Fields(FieldList<Host>& f) { f.Method("Ping", &Host::Ping); }
};

struct ManualOperation : AsyncOperation {
    // Flipped by hand: a sequence awaiting the operation resumes on the Step after this turns
    // true.
    bool done = false;
    bool IsDone() const override { return done; }
};

class Routines : public testsupport::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        RegisterComponent<Host>("Host");
        host = GameObject::Create("host")->AddComponent<Host>();
    }
    // The frame on which a sequence that waits once wakes up.
    template <class MakeWait>
    int WakeFrame(MakeWait makeWait, int maxFrames = 2000) {
        // Stays -1 when the sequence has not woken within maxFrames, a value that no expected
        // frame matches.
        int woke = -1;
        // The inputs are parameters, not captures: parameters are copied into the coroutine frame,
        // while captures would die with this temporary closure before the sequence resumes.
        host->StartCoroutine([](MakeWait mw, int* w) -> Routine {
            co_await mw();
            *w = Time::frameCount();
        }(makeWait, &woke));
        for (int i = 0; i < maxFrames && woke < 0; ++i) Step();
        return woke;
    }
    Host* host = nullptr;
};

TEST_F(Routines, ScaledAndRealWaitsUnderSlowMotion) {
    struct Case {
        float timeScale;
        bool realtime;
        double seconds;
        int expectedFrame;
    } cases[] = {
        {1.0f, false, 0.25, 15},     // a quarter second at 60 fps: frame 15, not 16
        {0.05f, false, 0.25, 300},   // stretched twentyfold
        {0.05f, true, 0.25, 15},     // real time ignores the scale
        {0.001f, true, 1.0, 60},
        {0.001f, false, 0.01, 600},
    };
    for (const auto& c : cases) {
        // A restart for each case lets the absolute frame number be compared, and Host must then
        // be registered and created again. At scale 0.05, a wait of 0.25 scaled seconds takes 5
        // real ones, which is 300 frames.
        StartEngine();
        RegisterComponent<Host>("Host");
        host = GameObject::Create("host")->AddComponent<Host>();
        Time::SetTimeScale(c.timeScale);
        int frame = WakeFrame([c] { return c.realtime ? WaitRealtime(c.seconds) : Wait(c.seconds); });
        EXPECT_EQ(frame, c.expectedFrame) << "scale " << c.timeScale << " realtime " << c.realtime;
    }
}

TEST_F(Routines, RunsToFirstWaitAtOnceAndResumesInStartOrder) {
    std::vector<std::string> order;
    auto seq = [](std::vector<std::string>* out, std::string name) -> Routine {
        out->push_back(name + "0");
        co_await NextFrame();
        out->push_back(name + "1");
        co_await EndOfFrame();
        out->push_back(name + "2");
    };
    host->StartCoroutine(seq(&order, "a"));
    host->StartCoroutine(seq(&order, "b"));
    EXPECT_THAT(order, ElementsAre("a0", "b0"));
    // One Step serves both waits: NextFrame resumes a and then b, and EndOfFrame resumes them
    // again later in the same frame.
    Step();
    EXPECT_THAT(order, ElementsAre("a0", "b0", "a1", "b1", "a2", "b2"));
}

TEST_F(Routines, EndsWithItsObjectAndWhenStopped) {
    int ticks = 0;
    auto ticker = [](int* t) -> Routine {
        while (true) {
            ++*t;
            co_await NextFrame();
        }
    };
    RoutineId id = host->StartCoroutine(ticker(&ticks));
    // One tick at the start and one for each of three frames make 4.
    Step(3);
    EXPECT_EQ(ticks, 4);
    host->StopCoroutine(id);
    Step(3);
    EXPECT_EQ(ticks, 4);

    // The start itself makes the fifth tick, before the object is marked for destruction.
    host->StartCoroutine(ticker(&ticks));
    Destroy(&host->gameObject());
    Step(3);
    EXPECT_EQ(ticks, 6);  // the frame of the destroy still resumes it once
}

TEST_F(Routines, WaitsForPredicatesOperationsAndNestedSequences) {
    ManualOperation op;
    bool flag = false;
    std::vector<std::string> log;
    auto inner = [](std::vector<std::string>* l) -> Routine {
        l->push_back("inner start");
        co_await Wait(0.1);
        l->push_back("inner end");
    };
    auto outer = [&](std::vector<std::string>* l) -> Routine {
        co_await WaitUntil([&] { return flag; });
        l->push_back("flag");
        co_await op;
        l->push_back("operation");
        // The nested sequence runs to its own wait within this frame. Its 0.1 seconds are 6
        // frames, and the outer one goes on in the frame where it ends.
        co_await inner(l);
        l->push_back("after inner");
    };
    host->StartCoroutine(outer(&log));
    Step(5);
    EXPECT_TRUE(log.empty());
    flag = true;
    Step();
    op.done = true;
    Step();
    EXPECT_THAT(log, ElementsAre("flag", "operation", "inner start"));
    Step(6);
    EXPECT_THAT(log, ElementsAre("flag", "operation", "inner start", "inner end", "after inner"));
}

TEST_F(Routines, DelayedCallsByNameOnTheScaledClock) {
    // Both schedules for one name run side by side: the single call falls at frame 30, the
    // repeating one at 60 and 120. The checks at frames 30, 90 and 150 therefore see 1, 2 and 3.
    host->Invoke("Ping", 0.5f);
    host->InvokeRepeating("Ping", 1.0f, 1.0f);
    EXPECT_TRUE(host->IsInvoking("Ping"));
    Step(30);
    EXPECT_EQ(host->calls, 1);
    Step(60);
    EXPECT_EQ(host->calls, 2);
    Step(60);
    EXPECT_EQ(host->calls, 3);
    host->CancelInvoke("Ping");
    Step(120);
    EXPECT_EQ(host->calls, 3);
    EXPECT_FALSE(host->IsInvoking("Ping"));

    host->Invoke("NoSuchMethod", 0);
    Step();
    EXPECT_TRUE(Log::CapturedContains("no method \"NoSuchMethod\""));
}

TEST(CallbackListTest, RaisesInOrderAndSurvivesRemovalDuringARaise) {
    CallbackList<int> list;
    std::vector<std::string> seen;
    list.Raise(1);  // empty: nothing happens
    // Declared ahead of the first callback, which captures it by reference and reads the id
    // assigned further down.
    CallbackId second = 0;
    CallbackId first = list.Add([&](int v) {
        seen.push_back("first " + std::to_string(v));
        list.Remove(second);
    });
    second = list.Add([&](int v) { seen.push_back("second " + std::to_string(v)); });
    list.Add([&](int v) {
        seen.push_back("third " + std::to_string(v));
        // An addition made during a raise is first heard in the next one. Raise 2 calls the
        // callback added in raise 1, while the one it adds itself stays silent.
        list.Add([&](int w) { seen.push_back("late " + std::to_string(w)); });
    });
    list.Raise(1);
    EXPECT_THAT(seen, ElementsAre("first 1", "third 1"));
    EXPECT_TRUE(list.Remove(first));
    EXPECT_FALSE(list.Remove(first));
    seen.clear();
    list.Raise(2);
    EXPECT_THAT(seen, ElementsAre("third 2", "late 2"));
}

}  // namespace
