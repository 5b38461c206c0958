#include <new>

#include "platform/engine/core/AddressSanitizer.h"
#include "platform/engine/core/Routine.h"

namespace engine::routine_detail {
namespace {
constexpr std::size_t kGranule = 64;
constexpr std::size_t kClasses = 32;  // frames up to 2 KiB come from the arena
constexpr std::size_t kFirstChunk = 16u << 10;
constexpr std::size_t kLargestChunk = 1u << 20;

// Under the address sanitizer every frame takes the heap, so a use after the end still shows.
constexpr bool kUseArena = !ZELK_ADDRESS_SANITIZER;

struct FreeBlock {
    FreeBlock* next;
};
struct alignas(kGranule) Chunk {
    Chunk* previous;
};

// Per thread: blocks are cut from chunks that double in size and, once freed, kept on a
// list per size class for the next frame of that class. Chunks stay with the thread (the
// arena holds no more than the most frames that were ever alive at once). Plain data, so
// the thread keeps no exit handler for it.
struct Arena {
    FreeBlock* free[kClasses];
    char* cursor;
    char* end;
    Chunk* chunks;
    std::size_t nextChunk;
};
thread_local Arena arena;

std::size_t ClassOf(std::size_t size) { return (size + kGranule - 1) / kGranule - 1; }

void NewChunk(std::size_t atLeast) {
    std::size_t bytes = arena.nextChunk ? arena.nextChunk : kFirstChunk;
    while (bytes < atLeast + sizeof(Chunk)) bytes *= 2;
    auto* chunk = static_cast<Chunk*>(::operator new(bytes));
    chunk->previous = arena.chunks;
    arena.chunks = chunk;
    arena.cursor = reinterpret_cast<char*>(chunk) + sizeof(Chunk);
    arena.end = reinterpret_cast<char*>(chunk) + bytes;
    arena.nextChunk = bytes < kLargestChunk ? bytes * 2 : bytes;
}
}  // namespace

void ReserveFrames(std::size_t bytes) {
    if (!kUseArena) return;
    if (static_cast<std::size_t>(arena.end - arena.cursor) < bytes) NewChunk(bytes);
}

void* AllocateFrame(std::size_t size) {
    const std::size_t c = ClassOf(size);
    if (!kUseArena || c >= kClasses) return ::operator new(size);
    if (FreeBlock* b = arena.free[c]) {
        arena.free[c] = b->next;
        return b;
    }
    const std::size_t bytes = (c + 1) * kGranule;
    if (static_cast<std::size_t>(arena.end - arena.cursor) < bytes) NewChunk(bytes);
    void* block = arena.cursor;
    arena.cursor += bytes;
    return block;
}

void FreeFrame(void* frame, std::size_t size) noexcept {
    if (!frame) return;
    const std::size_t c = ClassOf(size);
    if (!kUseArena || c >= kClasses) {
        ::operator delete(frame);
        return;
    }
    auto* b = static_cast<FreeBlock*>(frame);
    b->next = arena.free[c];
    arena.free[c] = b;
}

}  // namespace engine::routine_detail
