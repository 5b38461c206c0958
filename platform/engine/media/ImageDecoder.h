#pragma once
// PNG and JPEG decoding, with the decoder built into the engine the same way for every
// platform.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace engine::image {

// The size the image's header gives; false when the bytes have no header the decoder reads.
bool HeaderSize(const uint8_t* bytes, size_t size, int& width, int& height);

// RGBA rows from the top; false, with the decoder's reason, when the image cannot be read.
bool DecodeRgba(const uint8_t* bytes, size_t size, int& width, int& height, std::vector<uint8_t>& rgba, std::string& reason);

}  // namespace engine::image
