#pragma once
// An ordered list of callbacks raised in the order added. Raising an empty list does
// nothing; adding or removing during a raise is safe (a callback added during a raise
// first runs in the next one).
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace engine {

using CallbackId = uint64_t;

template <class... Args> class CallbackList {
public:
    using Callback = std::function<void(Args...)>;

    CallbackId Add(Callback fn) {
        CallbackId id = ++lastId_;
        entries_.push_back({id, std::move(fn), true});
        return id;
    }
    // Returns whether the callback was present.
    bool Remove(CallbackId id) {
        for (auto& e : entries_) {
            if (e.id == id && e.alive) {
                e.alive = false;
                if (raising_ == 0) Compact();
                return true;
            }
        }
        return false;
    }
    void Clear() {
        for (auto& e : entries_) e.alive = false;
        if (raising_ == 0) Compact();
    }
    bool Empty() const {
        for (const auto& e : entries_)
            if (e.alive) return false;
        return true;
    }
    size_t Count() const {
        size_t n = 0;
        for (const auto& e : entries_) n += e.alive ? 1 : 0;
        return n;
    }
    void Raise(Args... args) {
        const size_t n = entries_.size();
        ++raising_;
        for (size_t i = 0; i < n; ++i) {
            if (!entries_[i].alive) continue;
            Callback fn = entries_[i].fn;  // the entry may be removed while it runs
            fn(args...);
        }
        if (--raising_ == 0) Compact();
    }

private:
    struct Entry {
        CallbackId id;
        Callback fn;
        bool alive;
    };
    void Compact() {
        std::erase_if(entries_, [](const Entry& e) { return !e.alive; });
    }
    std::vector<Entry> entries_;
    CallbackId lastId_ = 0;
    int raising_ = 0;
};

}  // namespace engine
