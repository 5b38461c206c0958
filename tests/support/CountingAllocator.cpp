/*
 * Replaces the C allocation functions and the global operators new and delete, so that each
 * allocation request raises one counter and calls an optional observer before glibc provides the
 * memory. Both are relaxed atomics shared by all threads: the count is exact but orders no other
 * memory.
 */
#include "tests/support/CountingAllocator.h"

#include <atomic>
#include <cstdlib>
#include <new>

// glibc's own entry points, so that the counting versions below can forward to them.
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);
}

namespace {
std::atomic<uint64_t> allocations{0};
std::atomic<void (*)()> observer{nullptr};
}  // namespace

namespace testsupport {
uint64_t AllocationCount() { return allocations.load(std::memory_order_relaxed); }
void SetAllocationObserver(void (*o)()) { observer.store(o, std::memory_order_relaxed); }
}  // namespace testsupport

#if !ZELK_ADDRESS_SANITIZER
namespace {
void Count() {
    allocations.fetch_add(1, std::memory_order_relaxed);
    // Loaded once into a local, so clearing the observer on another thread cannot turn the tested
    // pointer null before the call.
    if (auto* o = observer.load(std::memory_order_relaxed)) o();
}
}  // namespace

// C allocations count too: Bullet, libcurl and the C library allocate through malloc.
extern "C" void* malloc(size_t size) {
    Count();
    return __libc_malloc(size);
}
extern "C" void* calloc(size_t n, size_t size) {
    Count();
    return __libc_calloc(n, size);
}
extern "C" void* realloc(void* p, size_t size) {
    Count();
    return __libc_realloc(p, size);
}
extern "C" void free(void* p) { __libc_free(p); }

void* operator new(std::size_t size) {
    Count();
    // Going straight to glibc avoids a second count in malloc. A zero size becomes 1 because new
    // must not return null.
    if (void* p = __libc_malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { __libc_free(p); }
void operator delete[](void* p) noexcept { __libc_free(p); }
void operator delete(void* p, std::size_t) noexcept { __libc_free(p); }
void operator delete[](void* p, std::size_t) noexcept { __libc_free(p); }
#endif
