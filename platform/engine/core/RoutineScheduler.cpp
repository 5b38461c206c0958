/*
 * Runs coroutines across frames. StartRoutine turns a Routine into a task and runs it at once to
 * its first wait; a wait reaches Suspend, which notes on the running task what it waits for, and
 * RunRoutines resumes the tasks that are due. The shared runningTask ties these together: Resume
 * sets it, and Suspend needs it to find its task. Ending or stopping a task just marks it killed,
 * and DestroyFinished frees the coroutine later, once it is not executing.
 */
#include <algorithm>

#include "platform/engine/core/Component.h"
#include "platform/engine/core/EngineInternals.h"
#include "platform/engine/core/Log.h"

namespace engine {
namespace {
using routine_detail::WaitKind;

bool IsDue(const RoutineTask& t, const Engine::Internals& in) {
    if (t.queuedFrame >= in.frame) return false;  // every wait lasts into the next frame
    switch (t.wait.kind) {
        case WaitKind::None:
        case WaitKind::NextFrame:
            return true;
        case WaitKind::Scaled:
            // A wait of 0.5 s begun at time 2.0 wakes at 2.5; the epsilon accepts a clock that
            // rounding left a hair below that.
            return in.time + Engine::Internals::kTimeEpsilon >= t.wakeAt;
        case WaitKind::Realtime:
            return in.realtime + Engine::Internals::kTimeEpsilon >= t.wakeAt;
        case WaitKind::Until:
            // An empty predicate is never due, while a missing operation below counts as done.
            return t.wait.predicate && t.wait.predicate();
        case WaitKind::Operation:
            return !t.wait.operation || t.wait.operation->IsDone();
        case WaitKind::EndOfFrame:
            return false;
    }
    return true;
}

// Runs the task until its next wait or its end.
void Resume(RoutineTask& t, Engine::Internals& in) {
    // A routine may start another one, so Resume can nest; the outer task is put back afterwards
    // so that its own next wait lands on it.
    RoutineTask* outer = in.runningTask;
    in.runningTask = &t;
    t.running = true;
    t.wait = {};
    t.wait.kind = WaitKind::NextFrame;  // a bare suspension resumes next frame
    t.queuedFrame = in.frame;
    std::coroutine_handle<> h = t.resumeAt;
    h.resume();
    t.running = false;
    in.runningTask = outer;
    // resumeAt is whichever handle suspended last, so the end of the whole sequence is judged by
    // root.
    if (t.root.done()) t.killed = true;
}

void DestroyFinished(Engine::Internals& in) {
    for (auto& t : in.tasks)
        if (t->killed && !t->running && t->root) {
            t->root.destroy();
            t->root = {};
        }
    std::erase_if(in.tasks, [](const std::unique_ptr<RoutineTask>& t) { return !t->root && !t->running; });
}
}  // namespace

// Returning instead of rethrowing keeps the exception out of Resume and the frame loop; the
// coroutine goes on to its final suspend point.
void Routine::promise_type::unhandled_exception() { Log::Error("a timed sequence threw; it ends here"); }

void routine_detail::Suspend(std::coroutine_handle<> resumeAt, WaitRequest&& request) {
    auto& in = Engine::Current().internals();
    RoutineTask* t = in.runningTask;
    if (!t) {
        Log::Error("a wait was awaited outside a running sequence");
        return;
    }
    t->resumeAt = resumeAt;
    // Replaces the NextFrame wait that Resume set beforehand.
    t->wait = std::move(request);
    t->queuedFrame = in.frame;
    if (t->wait.kind == WaitKind::Scaled) t->wakeAt = in.time + t->wait.seconds;
    else if (t->wait.kind == WaitKind::Realtime) t->wakeAt = in.realtime + t->wait.seconds;
}

void Engine::Internals::RunRoutines(bool endOfFrame) {
    const size_t n = tasks.size();
    // The count is taken once: routines started during this pass have already run to their first
    // wait. Tasks sit behind pointers, so the reference t survives growth of the list.
    for (size_t i = 0; i < n; ++i) {
        RoutineTask& t = *tasks[i];
        if (t.killed || t.running) continue;
        // The end-of-frame pass skips IsDue and its frame test, so a wait for the end of the frame
        // can finish in the frame it began.
        bool due = endOfFrame ? t.wait.kind == WaitKind::EndOfFrame : IsDue(t, *this);
        if (!due) continue;
        // The owner is gone, so the routine is dropped without being resumed, as its code may
        // still use that component.
        if (!t.owner) {
            t.killed = true;
            continue;
        }
        Resume(t, *this);
    }
    DestroyFinished(*this);
}

RoutineId Component::StartRoutine(Routine routine) {
    if (!routine.Valid()) return 0;
    auto& in = Engine::Current().internals();
    if (destroying_) return 0;
    auto task = std::make_unique<RoutineTask>();
    task->id = ++in.lastRoutineId;
    task->owner = this;
    task->root = routine.Release();
    task->resumeAt = task->root;
    RoutineTask& t = *task;
    const RoutineId id = t.id;
    in.tasks.push_back(std::move(task));
    Resume(t, in);  // up to the first wait, like a direct call
    const bool finished = t.killed;
    // While another routine runs, RunRoutines may be walking the list, so removal is left to the
    // end of its pass.
    if (finished && in.runningTask == nullptr) DestroyFinished(in);
    return finished ? 0 : id;
}

void Component::StopRoutine(RoutineId id) {
    if (id == 0) return;
    // A routine that stops itself still runs on to its next wait. An id that belongs to another
    // component is ignored.
    for (auto& t : Engine::Current().internals().tasks)
        if (t->id == id && t->owner.Get() == this) t->killed = true;
}

void Component::StopAllRoutines() { Engine::Current().internals().KillRoutinesOf(*this); }

}  // namespace engine
