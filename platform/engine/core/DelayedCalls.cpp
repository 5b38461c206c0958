#include "platform/engine/core/DelayedCalls.h"

#include <algorithm>

#include "platform/engine/core/Component.h"
#include "platform/engine/core/ComponentType.h"
#include "platform/engine/core/Log.h"

namespace engine {
namespace {
// The clock sums frame times: a call due within this of now is due now.
constexpr double kTimeEpsilon = 1e-9;
}  // namespace

std::string_view DelayedCallQueue::NameOf(uint32_t slot) const {
    if (const MethodInfo* m = slots_[slot].method) return m->name;
    for (const auto& [s, name] : unresolved_)
        if (s == slot) return name;
    return {};
}

void DelayedCallQueue::Add(Component& target, std::string_view method, double at, double repeat) {
    uint32_t slot;
    if (firstFree_ != kNoSlot) {
        slot = firstFree_;
        firstFree_ = slots_[slot].nextFree;
    } else {
        slot = static_cast<uint32_t>(slots_.size());
        slots_.emplace_back();
    }
    Call& c = slots_[slot];
    c.target = &target;
    const ComponentType* type = ComponentTypeOf(target);
    c.method = type ? type->FindMethod(method) : nullptr;
    // Still looked up by name when due, and reported then when nothing answers.
    if (!c.method) unresolved_.emplace_back(slot, std::string(method));
    c.at = at;
    c.repeat = static_cast<float>(repeat);
    c.serial = ++lastSerial_;
    ++live_;
    Push(slot);
}

void DelayedCallQueue::Push(uint32_t slot) {
    const Call& c = slots_[slot];
    heap_.push_back({c.at, slot, c.generation});
    if (!running_) std::push_heap(heap_.begin(), heap_.end(), Later);
}

void DelayedCallQueue::Free(uint32_t slot) {
    Call& c = slots_[slot];
    if (!c.method) std::erase_if(unresolved_, [slot](const auto& u) { return u.first == slot; });
    c.serial = 0;
    c.target = nullptr;
    c.method = nullptr;
    ++c.generation;
    c.nextFree = firstFree_;
    firstFree_ = slot;
    --live_;
}

void DelayedCallQueue::DropStaleEntries() {
    // Cancelled calls leave their entries behind; sweep them once they outnumber the live.
    if (running_ || heap_.size() < 64 || heap_.size() < 2 * live_) return;
    std::erase_if(heap_, [this](const Entry& e) { return !Current(e); });
    std::make_heap(heap_.begin(), heap_.end(), Later);
}

void DelayedCallQueue::Cancel(const Component& target, std::string_view method) {
    for (uint32_t i = 0; i < slots_.size(); ++i) {
        const Call& c = slots_[i];
        if (c.serial != 0 && c.target.Get() == &target && NameOf(i) == method) Free(i);
    }
    DropStaleEntries();
}

void DelayedCallQueue::CancelAll(const Component& target) {
    for (uint32_t i = 0; i < slots_.size(); ++i)
        if (slots_[i].serial != 0 && slots_[i].target.Get() == &target) Free(i);
    DropStaleEntries();
}

bool DelayedCallQueue::Has(const Component& target, std::string_view method) const {
    for (uint32_t i = 0; i < slots_.size(); ++i) {
        const Call& c = slots_[i];
        if (c.serial != 0 && c.target.Get() == &target && NameOf(i) == method) return true;
    }
    return false;
}

void DelayedCallQueue::Run(double now) {
    if (running_) return;
    running_ = true;
    // The due calls leave the heap for the end of the vector: [heapEnd, batchEnd).
    size_t heapEnd = heap_.size();
    while (heapEnd > 0 && heap_.front().at <= now + kTimeEpsilon) {
        std::pop_heap(heap_.begin(), heap_.begin() + static_cast<std::ptrdiff_t>(heapEnd), Later);
        --heapEnd;
    }
    const auto batch = heap_.begin() + static_cast<std::ptrdiff_t>(heapEnd);
    heap_.erase(std::remove_if(batch, heap_.end(), [this](const Entry& e) { return !Current(e); }), heap_.end());
    std::sort(heap_.begin() + static_cast<std::ptrdiff_t>(heapEnd), heap_.end(),
              [this](const Entry& a, const Entry& b) { return slots_[a.slot].serial < slots_[b.slot].serial; });
    const size_t batchEnd = heap_.size();
    // Whatever a call does (even throw), the heap is whole again afterwards.
    struct Finish {
        DelayedCallQueue& q;
        size_t heapEnd, batchEnd;
        ~Finish() { q.EndRun(heapEnd, batchEnd); }
    } finish{*this, heapEnd, batchEnd};
    for (size_t i = heapEnd; i < batchEnd; ++i) {
        const Entry e = heap_[i];   // by value: the calls may grow the vector
        if (!Current(e)) continue;  // cancelled by a call before it
        Call& c = slots_[e.slot];
        Component* target = c.target.Get();
        if (!target) {
            Free(e.slot);
            continue;
        }
        const MethodInfo* method = c.method;
        std::string unresolved;
        if (!method) unresolved = NameOf(e.slot);
        if (c.repeat >= 0) {
            c.at += std::max(static_cast<double>(c.repeat), 1e-6);
            Push(e.slot);
        } else {
            Free(e.slot);
        }
        // `c` may move from here on: the call may schedule more.
        if (method) method->call(target);
        else if (!target->CallMethod(unresolved))
            Log::Error("delayed call: " + target->name() + " has no method \"" + unresolved + "\"");
    }
}

void DelayedCallQueue::EndRun(size_t heapEnd, size_t batchEnd) {
    // What the calls scheduled takes the batch's place and joins the heap.
    heap_.erase(heap_.begin() + static_cast<std::ptrdiff_t>(heapEnd), heap_.begin() + static_cast<std::ptrdiff_t>(batchEnd));
    for (size_t i = heapEnd; i < heap_.size(); ++i)
        std::push_heap(heap_.begin(), heap_.begin() + static_cast<std::ptrdiff_t>(i) + 1, Later);
    running_ = false;
    DropStaleEntries();
}

}  // namespace engine
