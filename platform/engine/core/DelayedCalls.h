#pragma once
// The engine's delayed calls of registered methods by name (Component::CallLater), kept as a
// heap by due time over reused slots: scheduling and running a call cost log n whatever
// the number pending, and once the slots have grown a frame allocates nothing.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/engine/core/Object.h"

namespace engine {

class Component;
struct MethodInfo;

class DelayedCallQueue {
public:
    // `repeat`: seconds between repeats; negative: once.
    void Add(Component& target, std::string_view method, double at, double repeat);
    void Cancel(const Component& target, std::string_view method);
    void CancelAll(const Component& target);
    bool Has(const Component& target, std::string_view method) const;
    // Runs the calls due by `now`, in the order they were scheduled (a repeating call keeps
    // its first place). A call scheduled meanwhile waits for the next run, and a repeating
    // call runs at most once per run; a run asked for by a call itself does nothing.
    void Run(double now);
    size_t pending() const { return live_; }

private:
    struct Call {
        Ref<Component> target;
        const MethodInfo* method = nullptr;  // looked up when scheduled; null: see unresolved_
        double at = 0;
        float repeat = -1;
        uint32_t generation = 0;  // counts the slot's reuses
        uint32_t nextFree = 0;    // the next free slot, while this one is free
        uint64_t serial = 0;      // scheduling order; 0 marks a free slot
    };
    // Earliest first. An entry is stale once its slot was freed (the generations differ).
    // During a run the heap's vector also holds the due calls after the heap, and after
    // those what the calls schedule, so a run needs no memory of its own.
    struct Entry {
        double at;
        uint32_t slot;
        uint32_t generation;
    };
    static bool Later(const Entry& a, const Entry& b) { return a.at > b.at; }
    bool Current(const Entry& e) const {
        const Call& c = slots_[e.slot];
        return c.serial != 0 && c.generation == e.generation;
    }
    std::string_view NameOf(uint32_t slot) const;
    void Push(uint32_t slot);
    void Free(uint32_t slot);
    void DropStaleEntries();
    void EndRun(size_t heapEnd, size_t batchEnd);

    static constexpr uint32_t kNoSlot = 0xffffffffu;
    std::vector<Call> slots_;
    uint32_t firstFree_ = kNoSlot;
    std::vector<Entry> heap_;
    bool running_ = false;
    std::vector<std::pair<uint32_t, std::string>> unresolved_;  // names no registered method had, by slot
    uint64_t lastSerial_ = 0;
    size_t live_ = 0;
};

}  // namespace engine
