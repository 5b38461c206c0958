#pragma once
// Allocations per iteration of a benchmark, counted by the program's counting allocator.
#include <cstdint>

#include <benchmark/benchmark.h>

#include "tests/support/CountingAllocator.h"

namespace benchsupport {
using testsupport::AllocationCount;
using testsupport::SetAllocationObserver;

// Reports allocations per iteration of the measured loop as the counter "allocs/iter".
class AllocationScope {
public:
    explicit AllocationScope(benchmark::State& state) : state_(state), start_(AllocationCount()) {}
    ~AllocationScope() {
        state_.counters["allocs/iter"] =
            benchmark::Counter(static_cast<double>(AllocationCount() - start_), benchmark::Counter::kAvgIterations);
    }

private:
    benchmark::State& state_;
    uint64_t start_;
};
}  // namespace benchsupport
