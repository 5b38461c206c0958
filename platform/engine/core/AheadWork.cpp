/*
 * Runs queued jobs on a small set of threads, started by the first job and joined at exit. Run
 * adds a job under the mutex, and Serve takes the oldest one and executes it with the mutex
 * released, so jobs can overlap and may queue others.
 */
#include "platform/engine/core/AheadWork.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace engine {
namespace {

class Helpers {
public:
    ~Helpers() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            jobs_.clear();  // at exit nobody waits for them
        }
        wake_.notify_all();
        // A job already being executed is finished before its thread can be joined, so a long one
        // delays the exit.
        for (std::thread& t : threads_) t.join();
    }

    bool Run(std::function<void()> job) {
        std::lock_guard lock(mutex_);
        if (threads_.empty() && !Start()) return false;
        jobs_.push_back(std::move(job));
        wake_.notify_one();
        return true;
    }

private:
    bool Start() {
        try {
            for (int i = 0; i < kAheadThreads; ++i) threads_.emplace_back([this] { Serve(); });
        } catch (const std::system_error&) {
            // Fewer threads than asked for still serve the queue. With none started, the next Run
            // tries again.
            if (threads_.empty()) return false;
        }
        return true;
    }

    void Serve() {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
                if (stopping_) return;
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            job();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    std::vector<std::thread> threads_;
    bool stopping_ = false;
};

}  // namespace

bool RunAhead(std::function<void()> job) {
    static Helpers helpers;
    return helpers.Run(std::move(job));
}

}  // namespace engine
