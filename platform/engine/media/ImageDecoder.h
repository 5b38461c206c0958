#pragma once
// PNG and JPEG decoding, with the decoder built into the engine the same way for every
// platform.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine::image {

// The size the image's header gives; false when the bytes have no header the decoder reads.
bool HeaderSize(const uint8_t* bytes, size_t size, int& width, int& height);

// Pixels as the decoder leaves them. Its large blocks come straight from the system and go
// back to it when freed, so a decode on a helper thread leaves no grown heap of that thread
// behind (each thread allocates from a heap of its own).
struct FreePixels {
    void operator()(uint8_t* pixels) const;
};
using Pixels = std::unique_ptr<uint8_t, FreePixels>;

// RGBA rows from the top (width * height * 4 bytes); false, with the decoder's reason, when
// the image cannot be read.
bool DecodeRgba(const uint8_t* bytes, size_t size, int& width, int& height, Pixels& rgba, std::string& reason);
// The same, copied into a vector.
bool DecodeRgba(const uint8_t* bytes, size_t size, int& width, int& height, std::vector<uint8_t>& rgba, std::string& reason);

}  // namespace engine::image
