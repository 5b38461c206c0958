#pragma once
// Counts heap allocations (operator new, malloc, calloc, realloc) of the whole program that
// links this library. The address sanitizer keeps its own allocator, so there nothing is
// replaced and the count stays 0.
#include <cstdint>

#include "platform/engine/core/AddressSanitizer.h"

namespace testsupport {
inline constexpr bool kCountsAllocations = !ZELK_ADDRESS_SANITIZER;

uint64_t AllocationCount();
// Called on every counted allocation, before it is made (null: none). It must not recurse
// into itself when it allocates.
void SetAllocationObserver(void (*observer)());
}  // namespace testsupport
