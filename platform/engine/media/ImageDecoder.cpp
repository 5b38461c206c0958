#include "platform/engine/media/ImageDecoder.h"

#include <climits>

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

bool HeaderSize(const uint8_t* bytes, size_t size, int& width, int& height) {
    if (!bytes || size == 0 || size > static_cast<size_t>(INT_MAX)) return false;
    int channels = 0;
    return stbi_info_from_memory(bytes, static_cast<int>(size), &width, &height, &channels) != 0;
}

bool DecodeRgba(const uint8_t* bytes, size_t size, int& width, int& height, std::vector<uint8_t>& rgba, std::string& reason) {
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
    rgba.assign(decoded, decoded + static_cast<size_t>(width) * height * 4);
    stbi_image_free(decoded);
    return true;
}

}  // namespace engine::image
