/*
 * Tests the sequences a component runs across frames, its calls delayed by method name, the memory
 * that sequence frames are kept in, and callback lists. Each engine-based test steps whole frames
 * and checks on which frame something ran, so the expected numbers rest on a fixed rate of 60
 * frames a second. Table-driven tests restart the engine for each case, which puts the frame count
 * and clock back to the beginning. The frame memory and callback list tests need no engine.
 */
#include <gmock/gmock.h>

#include <array>
#include <cstring>
#include <functional>

#include "platform/engine/core/AddressSanitizer.h"
#include "platform/engine/core/CallbackList.h"
#include "platform/engine/core/Component.h"
#include "platform/engine/core/ComponentType.h"
#include "platform/engine/core/Time.h"
#include "tests/support/EngineFixture.h"

using namespace engine;
using ::testing::ElementsAre;

namespace {

class Host : public Component {
public:
    std::vector<std::string> log;
    int calls = 0;
    void Ping() { ++calls; }
    // Ties the string to the method. Delayed calls are scheduled by name, so a method left out
    // here could not be found by CallLater("Ping").
    static void Fields(FieldList<Host>& f) { f.Method("Ping", &Host::Ping); }
};

// Finishes when the test sets done, which puts the frame on which a waiting sequence wakes under
// the test's control.
struct ManualOperation : AsyncOperation {
    bool done = false;
    bool IsDone() const override { return done; }
};

class Routines : public testsupport::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        RegisterComponent<Host>("Host");
        host = SceneObject::Create("host")->AddComponent<Host>();
    }
    // The frame on which a sequence that waits once wakes up.
    template <class MakeWait> int WakeFrame(MakeWait makeWait, int maxFrames = 2000) {
        // Stays -1 if the sequence has not woken within maxFrames, so a wait that never ends fails
        // the comparison instead of hanging the test.
        int woke = -1;
        // The lambda captures nothing on purpose. It is a temporary that is gone after this
        // statement, while the sequence lives on; parameters are copied into the sequence's frame,
        // but captures would stay behind in the dead lambda.
        host->StartRoutine([](MakeWait mw, int* w) -> Routine {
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
        {1.0f, false, 0.25, 15},    // a quarter second at 60 fps: frame 15, not 16
        {0.05f, false, 0.25, 300},  // stretched twentyfold
        {0.05f, true, 0.25, 15},    // real time ignores the scale
        {0.001f, true, 1.0, 60},   {0.001f, false, 0.01, 600},
    };
    for (const auto& c : cases) {
        StartEngine();
        RegisterComponent<Host>("Host");
        host = SceneObject::Create("host")->AddComponent<Host>();
        // A scaled wait lasts seconds divided by the scale: 0.25 / 0.05 is 5 seconds, or 300
        // frames, and 0.01 / 0.001 is 10 seconds, or 600 frames.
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
    host->StartRoutine(seq(&order, "a"));
    host->StartRoutine(seq(&order, "b"));
    EXPECT_THAT(order, ElementsAre("a0", "b0"));
    Step();
    // One frame covers both waits. The sequences resume from NextFrame in start order, and only
    // after both have done so does the end-of-frame part begin, giving a1, b1, a2, b2 and not a1,
    // a2, b1, b2.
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
    RoutineId id = host->StartRoutine(ticker(&ticks));
    Step(3);
    // One tick comes from StartRoutine itself, which runs up to the first wait, and three come
    // from the frames.
    EXPECT_EQ(ticks, 4);
    host->StopRoutine(id);
    Step(3);
    EXPECT_EQ(ticks, 4);

    host->StartRoutine(ticker(&ticks));
    Destroy(&host->sceneObject());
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
    // This one does capture by reference, which works because outer is a named local that outlives
    // the sequence it starts.
    auto outer = [&](std::vector<std::string>* l) -> Routine {
        co_await WaitUntil([&] { return flag; });
        l->push_back("flag");
        co_await op;
        l->push_back("operation");
        co_await inner(l);
        l->push_back("after inner");
    };
    host->StartRoutine(outer(&log));
    Step(5);
    EXPECT_TRUE(log.empty());
    flag = true;
    Step();
    op.done = true;
    Step();
    // A finished wait lets the sequence run on within the same frame, so "operation" and "inner
    // start" arrive together.
    EXPECT_THAT(log, ElementsAre("flag", "operation", "inner start"));
    // The inner wait of 0.1 seconds takes six frames, and the outer sequence continues in the
    // frame in which the inner one ends.
    Step(6);
    EXPECT_THAT(log, ElementsAre("flag", "operation", "inner start", "inner end", "after inner"));
}

TEST_F(Routines, DelayedCallsByNameOnTheScaledClock) {
    host->CallLater("Ping", 0.5f);
    host->CallRepeating("Ping", 1.0f, 1.0f);
    EXPECT_TRUE(host->IsCallPending("Ping"));
    Step(30);
    // The single call falls on frame 30 and the repeating one on frames 60, 120 and so on. The
    // checks at frames 30, 90 and 150 therefore see 1, 2 and 3 calls.
    EXPECT_EQ(host->calls, 1);
    Step(60);
    EXPECT_EQ(host->calls, 2);
    Step(60);
    EXPECT_EQ(host->calls, 3);
    host->CancelCalls("Ping");
    Step(120);
    EXPECT_EQ(host->calls, 3);
    EXPECT_FALSE(host->IsCallPending("Ping"));

    host->CallLater("NoSuchMethod", 0);
    Step();
    EXPECT_TRUE(Log::CapturedContains("no method \"NoSuchMethod\""));
}

// Logs "<frame><method>" for each call; `hook` runs inside the call.
class Scheduled : public Component {
public:
    std::vector<std::string> log;
    std::function<void(Scheduled&, char)> hook;
    void A() { Note('A'); }
    void B() { Note('B'); }
    void C() { Note('C'); }
    static void Fields(FieldList<Scheduled>& f) {
        f.Method("A", &Scheduled::A).Method("B", &Scheduled::B).Method("C", &Scheduled::C);
    }

private:
    void Note(char method) {
        // The entry is written before the hook runs, so a hook that looks at the log's size
        // already counts the current call.
        log.push_back(std::to_string(Time::frameCount()) + method);
        if (hook) hook(*this, method);
    }
};

TEST_F(Routines, DelayedCallsRunInSchedulingOrderThroughRepeatsAndCancels) {
    struct Case {
        const char* what;
        std::function<void(Scheduled&)> schedule;
        std::function<void(Scheduled&, char)> hook;
        int frames;
        std::vector<std::string> expected;
        // Names the one method expected to be pending after the last frame. Left null, none of the
        // three may be.
        const char* stillPending = nullptr;
    } cases[] = {
        {"due in one frame: scheduling order, not due order",
         [](Scheduled& s) {
             // The three delays are all shorter than a frame, about 0.0167 seconds, so they fall
             // due together in frame 1 and their different lengths do not matter.
             s.CallLater("A", 0.010f);
             s.CallLater("B", 0.001f);
             s.CallLater("C", 0.005f);
         },
         nullptr,
         2,
         {"1A", "1B", "1C"}},
        {"due in different frames: by time",
         [](Scheduled& s) {
             // 0.04 seconds is 2.4 frames, so the call waits for frame 3.
             s.CallLater("A", 0.04f);
             s.CallLater("B", 0.001f);
         },
         nullptr,
         4,
         {"1B", "3A"}},
        {"a repeating call keeps its first place, once a frame however short its period",
         [](Scheduled& s) {
             s.CallRepeating("A", 0.001f, 0.0001f);
             s.CallLater("B", 0.001f);
         },
         nullptr,
         3,
         {"1A", "1B", "2A", "3A"},
         "A"},
        {"scheduled during a run, due at once: next frame",
         [](Scheduled& s) { s.CallLater("A", 0); },
         [](Scheduled& s, char m) {
             if (m == 'A') s.CallLater("B", 0);
         },
         3,
         {"1A", "2B"}},
        {"cancelled by an earlier call of the same frame",
         [](Scheduled& s) {
             s.CallLater("A", 0);
             s.CallLater("B", 0);
             s.CallLater("C", 0);
         },
         [](Scheduled& s, char m) {
             if (m == 'A') s.CancelCalls("B");
         },
         3,
         {"1A", "1C"}},
        {"cancelled and scheduled again within the run: the new one waits",
         [](Scheduled& s) {
             s.CallLater("A", 0);
             s.CallLater("B", 0);
         },
         [](Scheduled& s, char m) {
             if (m == 'A') {
                 s.CancelCalls("B");
                 // The new B is a separate call that must not take over the cancelled one's place
                 // in the running pass. It waits for frame 2, where it runs ahead of C because it
                 // was scheduled first.
                 s.CallLater("B", 0);
                 s.CallLater("C", 0);
             }
         },
         3,
         {"1A", "2B", "2C"}},
        {"a repeating call cancels itself",
         [](Scheduled& s) { s.CallRepeating("A", 0, 0.04f); },
         [](Scheduled& s, char) {
             if (s.log.size() == 2) s.CancelCalls("A");
         },
         8,
         {"1A", "3A"}},
        {"cancel every call of the component; later ones still run",
         [](Scheduled& s) {
             // The 500 calls spread from 0.5 to 5.49 seconds, and the 600 frames stepped cover 10
             // seconds, so one that survived the cancel would show up in the log.
             for (int i = 0; i < 500; ++i) s.CallLater(i % 2 ? "A" : "B", 0.5f + i * 0.01f);
             s.CancelCalls();
             s.CallLater("C", 0.02f);
         },
         nullptr,
         600,
         {"2C"}},
    };
    RegisterComponent<Scheduled>("Scheduled");
    for (const auto& c : cases) {
        StartEngine();
        auto* s = SceneObject::Create("scheduled")->AddComponent<Scheduled>();
        s->hook = c.hook;
        c.schedule(*s);
        Step(c.frames);
        EXPECT_EQ(s->log, c.expected) << c.what;
        for (const char* m : {"A", "B", "C"})
            EXPECT_EQ(s->IsCallPending(m), c.stillPending && std::string(m) == c.stillPending) << c.what << ": " << m;
    }
}

TEST_F(Routines, DelayedCallsOfAGoneComponentOrOfOneNameAlone) {
    RegisterComponent<Scheduled>("Scheduled");
    auto* kept = SceneObject::Create("kept")->AddComponent<Scheduled>();
    auto* gone = SceneObject::Create("gone")->AddComponent<Scheduled>();
    for (Scheduled* s : {kept, gone}) {
        s->CallLater("A", 0.02f);
        s->CallRepeating("B", 0.02f, 0.1f);
        s->CallLater("C", 0.05f);
    }
    kept->CancelCalls("C");
    EXPECT_TRUE(kept->IsCallPending("A") && kept->IsCallPending("B"));
    EXPECT_FALSE(kept->IsCallPending("C"));
    DestroyAtOnce(&gone->sceneObject());
    Step(10);
    // B repeats at 0.12 seconds, which is 7.2 frames and so frame 8. C was cancelled for this
    // component alone, and its A and B must be untouched by the destruction of the other
    // component, which had the same names scheduled.
    EXPECT_THAT(kept->log, ElementsAre("2A", "2B", "8B"));
    EXPECT_FALSE(kept->IsCallPending("A"));
    EXPECT_TRUE(kept->IsCallPending("B"));
}

// Sequence frames are recycled: a sequence's locals end once, whether it ran out, was
// stopped mid-wait inside a nested sequence or went with its object, and the sequences
// started afterwards in the same memory run as the first ones did.
TEST_F(Routines, RecycledFramesEndTheirLocalsOnceAndRunAgain) {
    // Counts destructions. The outer and the inner sequence hold one each, so a full clean-up
    // gives exactly 2: less means a frame was dropped without ending its locals, more means one
    // was ended twice.
    struct Local {
        int* ended;
        ~Local() { ++*ended; }
    };
    auto inner = [](int* ended, int* steps) -> Routine {
        Local l{ended};
        co_await NextFrame();
        ++*steps;
        co_await Wait(0.05);
        ++*steps;
    };
    auto outer = [inner](int* ended, int* steps) -> Routine {
        Local l{ended};
        std::array<char, 300> bulk{};  // a bigger frame than the inner one's
        co_await inner(ended, steps);
        ++*steps;
        // Using the array after the wait makes its lifetime span the suspension.
        bulk[0] = 1;
        co_await NextFrame();
        ++*steps;
    };
    enum class End { RunOut, StoppedInInner, ObjectDestroyed };
    struct Case {
        End end;
        int framesBefore;
        int expectedSteps;
    } cases[] = {{End::RunOut, 10, 4}, {End::StoppedInInner, 2, 1}, {End::ObjectDestroyed, 2, 1}};
    // Run to the end, the steps come on frame 1, twice on frame 4 after the 0.05 second wait, and
    // on frame 5, making 4. The other two cases end after frame 2 with 1 step; the destroyed
    // object's last frame is the third, before the inner wait is over. Later rounds can run in
    // memory released by earlier ones.
    for (int round = 0; round < 3; ++round) {
        for (const auto& c : cases) {
            StartEngine();
            RegisterComponent<Host>("Host");
            host = SceneObject::Create("host")->AddComponent<Host>();
            int ended = 0, steps = 0;
            RoutineId id = host->StartRoutine(outer(&ended, &steps));
            Step(c.framesBefore);
            if (c.end == End::StoppedInInner) host->StopRoutine(id);
            if (c.end == End::ObjectDestroyed) Destroy(&host->sceneObject());
            Step(10);
            EXPECT_EQ(steps, c.expectedSteps) << "round " << round << " case " << static_cast<int>(c.end);
            EXPECT_EQ(ended, 2) << "round " << round << " case " << static_cast<int>(c.end);
        }
    }
}

TEST(RoutineFrames, AFreedFrameServesOnlyRequestsItCanHold) {
    if (ZELK_ADDRESS_SANITIZER) GTEST_SKIP() << "frames are not kept under the address sanitizer";
    struct Case {
        std::size_t freed;
        std::size_t requested;
        bool reused;
    } cases[] = {
        {100, 100, true},     // same size
        {100, 120, true},     // same size class
        {100, 64, false},     // a smaller class keeps its own list
        {64, 100, false},     // too small for the request
        {5000, 5000, false},  // big frames go back to the heap
    };
    for (const auto& c : cases) {
        void* first = routine_detail::AllocateFrame(c.freed);
        // Filling the block shows it is writable to its full size and leaves no old contents for
        // the next user to rely on.
        std::memset(first, 0xab, c.freed);
        routine_detail::FreeFrame(first, c.freed);
        void* second = routine_detail::AllocateFrame(c.requested);
        std::memset(second, 0xcd, c.requested);  // the whole request is usable
        if (c.reused) {
            EXPECT_EQ(second, first) << c.freed << " -> " << c.requested;
        } else if (c.freed != c.requested) {
            // The 5000 to 5000 case reaches neither check, because the heap may hand out the same
            // address again by itself.
            EXPECT_NE(second, first) << c.freed << " -> " << c.requested;
        }
        // The size passed here must be the one the block was requested with, since frames are kept
        // by size class.
        routine_detail::FreeFrame(second, c.requested);
    }
}

TEST(CallbackListTest, RaisesInOrderAndSurvivesRemovalDuringARaise) {
    CallbackList<int> list;
    std::vector<std::string> seen;
    list.Raise(1);  // empty: nothing happens
    // Declared ahead of the first callback, which captures it by reference and reads it only
    // during a raise, when the real id has been filled in.
    CallbackId second = 0;
    CallbackId first = list.Add([&](int v) {
        seen.push_back("first " + std::to_string(v));
        list.Remove(second);
    });
    second = list.Add([&](int v) { seen.push_back("second " + std::to_string(v)); });
    list.Add([&](int v) {
        seen.push_back("third " + std::to_string(v));
        list.Add([&](int w) { seen.push_back("late " + std::to_string(w)); });
    });
    list.Raise(1);
    // The second callback is removed before its turn and is skipped, even though the raise had
    // already begun. The one added by the third is not called until the next raise.
    EXPECT_THAT(seen, ElementsAre("first 1", "third 1"));
    EXPECT_TRUE(list.Remove(first));
    EXPECT_FALSE(list.Remove(first));
    seen.clear();
    list.Raise(2);
    // This raise also adds another "late" callback, which again has to wait, so only the one from
    // the first raise is heard.
    EXPECT_THAT(seen, ElementsAre("third 2", "late 2"));
}

}  // namespace
