#include "platform/engine/media/ImageDecoder.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
// Not in the browser (no pages to map) nor under the address sanitizer (which watches heap
// blocks, not mapped pages).
#if !defined(__EMSCRIPTEN__) && !defined(__SANITIZE_ADDRESS__)
#define ZELK_DECODER_MAPS_LARGE_BLOCKS 1
#include <sys/mman.h>
#endif

namespace {
// Each block starts with its total size; large ones are mapped pages of their own.
constexpr size_t kBlockHeader = 16;  // keeps the decoder's 16-byte alignment
#if ZELK_DECODER_MAPS_LARGE_BLOCKS
constexpr size_t kMappedFrom = 64 * 1024;
#endif

void* DecoderAlloc(size_t size) {
    if (size > SIZE_MAX - kBlockHeader) return nullptr;
    const size_t total = size + kBlockHeader;
    void* block = nullptr;
#if ZELK_DECODER_MAPS_LARGE_BLOCKS
    if (total >= kMappedFrom) {
        block = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (block == MAP_FAILED) return nullptr;
    } else
#endif
        block = std::malloc(total);
    if (!block) return nullptr;
    std::memcpy(block, &total, sizeof total);
    return static_cast<char*>(block) + kBlockHeader;
}

size_t BlockTotal(void* p) {
    size_t total = 0;
    std::memcpy(&total, static_cast<char*>(p) - kBlockHeader, sizeof total);
    return total;
}

void DecoderFree(void* p) {
    if (!p) return;
    char* block = static_cast<char*>(p) - kBlockHeader;
#if ZELK_DECODER_MAPS_LARGE_BLOCKS
    if (const size_t total = BlockTotal(p); total >= kMappedFrom) {
        munmap(block, total);
        return;
    }
#endif
    std::free(block);
}

void* DecoderRealloc(void* p, size_t size) {
    if (!p) return DecoderAlloc(size);
    void* moved = DecoderAlloc(size);
    if (!moved) return nullptr;  // the old block stays the caller's
    std::memcpy(moved, p, std::min(BlockTotal(p) - kBlockHeader, size));
    DecoderFree(p);
    return moved;
}
}  // namespace

#define STBI_MALLOC(size) DecoderAlloc(size)
#define STBI_REALLOC(p, size) DecoderRealloc(p, size)
#define STBI_FREE(p) DecoderFree(p)

// The decoder is compiled here, private to this file (the build defines its implementation for
// this file alone), with its internal consistency checks off as in any release build of it: the
// system library keeps them, and a damaged JPEG's Huffman table aborted the whole game there.
// Only the two formats the game reads.
#define STB_IMAGE_STATIC
#define STBI_NO_STDIO
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ASSERT(x) ((void)0)
#include <stb/stb_image.h>

namespace engine::image {

void FreePixels::operator()(uint8_t* pixels) const { stbi_image_free(pixels); }

bool HeaderSize(const uint8_t* bytes, size_t size, int& width, int& height) {
    if (!bytes || size == 0 || size > static_cast<size_t>(INT_MAX)) return false;
    int channels = 0;
    return stbi_info_from_memory(bytes, static_cast<int>(size), &width, &height, &channels) != 0;
}

bool DecodeRgba(const uint8_t* bytes, size_t size, int& width, int& height, Pixels& rgba, std::string& reason) {
    if (!bytes || size == 0 || size > static_cast<size_t>(INT_MAX)) {
        reason = "no image data";
        return false;
    }
    int channels = 0;
    stbi_uc* decoded = stbi_load_from_memory(bytes, static_cast<int>(size), &width, &height, &channels, 4);
    if (!decoded) {
        const char* why = stbi_failure_reason();
        reason = why ? why : "unknown image format";
        return false;
    }
    if (width <= 0 || height <= 0) {
        stbi_image_free(decoded);
        reason = "the image has no pixels";
        return false;
    }
    rgba.reset(decoded);
    return true;
}

bool DecodeRgba(const uint8_t* bytes, size_t size, int& width, int& height, std::vector<uint8_t>& rgba, std::string& reason) {
    Pixels pixels;
    if (!DecodeRgba(bytes, size, width, height, pixels, reason)) return false;
    rgba.assign(pixels.get(), pixels.get() + static_cast<size_t>(width) * height * 4);
    return true;
}

}  // namespace engine::image
