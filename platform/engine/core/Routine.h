#pragma once
// Timed sequences: C++20 coroutines owned by a component and resumed by the frame loop.
//
//   Routine Countdown() {
//       co_await Wait(1.0f);           // scaled seconds
//       co_await WaitRealtime(0.5f);   // real seconds, ignores the time scale
//       co_await WaitUntil([&] { return ready; });
//       co_await request;              // any AsyncOperation
//       co_await NextFrame();
//       co_await EndOfFrame();
//       co_await OtherRoutine();       // runs a nested sequence to its end
//   }
//
// Every wait lasts at least until the next frame. A sequence ends when it returns, when it
// is stopped, or when its component's object is destroyed.
#include <coroutine>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>

#include "platform/engine/core/AsyncOperation.h"

namespace engine {

using RoutineId = uint64_t;

namespace routine_detail {
// Sequence frames (and the scheduler's records of them) come from a per-thread arena with
// a free list per size class: starting the same sequences again and again reuses their
// memory instead of going to the heap. `size` must be the size allocated.
void* AllocateFrame(std::size_t size);
void FreeFrame(void* frame, std::size_t size) noexcept;
// Makes room for `bytes` of frames ahead of need (an engine does at its start).
void ReserveFrames(std::size_t bytes);
}  // namespace routine_detail

class Routine {
public:
    struct promise_type {
        std::coroutine_handle<> continuation;
        static void* operator new(std::size_t size) { return routine_detail::AllocateFrame(size); }
        static void operator delete(void* frame, std::size_t size) noexcept { routine_detail::FreeFrame(frame, size); }
        Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        struct FinalAwaiter {
            bool await_ready() noexcept { return false; }
            std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> h) noexcept {
                auto next = h.promise().continuation;
                return next ? next : std::noop_coroutine();
            }
            void await_resume() noexcept {}
        };
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : handle_(h) {}
    Routine(Routine&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            Reset();
            handle_ = std::exchange(o.handle_, {});
        }
        return *this;
    }
    ~Routine() { Reset(); }

    Handle Release() { return std::exchange(handle_, {}); }
    bool Valid() const { return static_cast<bool>(handle_); }

    // Awaiting a routine runs it as a nested sequence.
    bool await_ready() const noexcept { return !handle_ || handle_.done(); }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<> parent) noexcept {
        handle_.promise().continuation = parent;
        return handle_;
    }
    void await_resume() const noexcept {}

private:
    void Reset() {
        if (handle_) handle_.destroy();
        handle_ = {};
    }
    Handle handle_;
};

namespace routine_detail {
enum class WaitKind { None, NextFrame, Scaled, Realtime, Until, Operation, EndOfFrame };
struct WaitRequest {
    WaitKind kind = WaitKind::None;
    double seconds = 0;
    std::function<bool()> predicate;
    const AsyncOperation* operation = nullptr;
};
// Records what the running sequence waits for and where it resumes.
void Suspend(std::coroutine_handle<> resumeAt, WaitRequest&& request);

struct Awaiter {
    WaitRequest request;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) { Suspend(h, std::move(request)); }
    void await_resume() const noexcept {}
};
}  // namespace routine_detail

inline routine_detail::Awaiter Wait(double seconds) { return {{routine_detail::WaitKind::Scaled, seconds, {}, nullptr}}; }
inline routine_detail::Awaiter WaitRealtime(double seconds) {
    return {{routine_detail::WaitKind::Realtime, seconds, {}, nullptr}};
}
inline routine_detail::Awaiter WaitUntil(std::function<bool()> predicate) {
    return {{routine_detail::WaitKind::Until, 0, std::move(predicate), nullptr}};
}
inline routine_detail::Awaiter WaitWhile(std::function<bool()> predicate) {
    return {{routine_detail::WaitKind::Until, 0, [p = std::move(predicate)] { return !p(); }, nullptr}};
}
inline routine_detail::Awaiter NextFrame() { return {{routine_detail::WaitKind::NextFrame, 0, {}, nullptr}}; }
inline routine_detail::Awaiter EndOfFrame() { return {{routine_detail::WaitKind::EndOfFrame, 0, {}, nullptr}}; }

inline routine_detail::Awaiter operator co_await(const AsyncOperation& op) {
    return {{routine_detail::WaitKind::Operation, 0, {}, &op}};
}

}  // namespace engine
