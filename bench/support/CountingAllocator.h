#pragma once
// Counts heap allocations (operator new, malloc, calloc, realloc), for "allocations per iteration".
#include <cstdint>

#include <benchmark/benchmark.h>

namespace benchsupport {
uint64_t AllocationCount();
// Called on every counted allocation, before it is made (null: none). It must not recurse
// into itself when it allocates.
void SetAllocationObserver(void (*observer)());

// Reports allocations per iteration of the measured loop as the counter "allocs/iter".
class AllocationScope {
public:
    explicit AllocationScope(benchmark::State& state) : state_(state), start_(AllocationCount()) {}
    ~AllocationScope() {
        state_.counters["allocs/iter"] = benchmark::Counter(
            static_cast<double>(AllocationCount() - start_), benchmark::Counter::kAvgIterations);
    }

private:
    benchmark::State& state_;
    uint64_t start_;
};
}  // namespace benchsupport
