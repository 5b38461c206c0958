#pragma once
// Work done ahead of the frame that needs it (files read and parsed while a scene waits), on
// two helper threads shared by every user, in the order it was handed over. A job touches
// nothing the frame's thread uses (no log, no scene).
#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <utility>

namespace engine {

inline constexpr int kAheadThreads = 2;

// False when no helper thread can be had.
bool RunAhead(std::function<void()> job);

// A result worked out once: by a helper when one gets to it first, or else by the thread that
// asks for it, which then does not wait behind the rest of the queue.
template <class R> class AheadResult {
public:
    AheadResult() = default;
    explicit AheadResult(std::function<R()> work) : state_(std::make_shared<State>(std::move(work))) {
        std::weak_ptr<State> weak = state_;
        // Without helpers the work is done when asked for.
        RunAhead([weak] {
            if (auto s = weak.lock()) s->RunIfUnclaimed();
        });
    }
    explicit operator bool() const { return static_cast<bool>(state_); }
    // Whether a helper has it in hand or done (asking then waits for, rather than redoes, it).
    bool Claimed() const { return state_ && state_->claimed.load(); }
    R Get() {
        state_->RunIfUnclaimed();
        return state_->result.get();
    }

private:
    struct State {
        explicit State(std::function<R()> work) : task(std::move(work)), result(task.get_future().share()) {}
        void RunIfUnclaimed() {
            if (!claimed.exchange(true)) task();
        }
        std::atomic<bool> claimed{false};
        std::packaged_task<R()> task;
        std::shared_future<R> result;
    };
    std::shared_ptr<State> state_;
};

}  // namespace engine
