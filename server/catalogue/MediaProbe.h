#pragma once
// What the catalogue records of a creative's bytes: digest, type, size and, for the images
// and videos the game shows, their pixel dimensions (read from the file's own header).
#include <cstdint>
#include <string>
#include <string_view>

namespace catalogue {

struct MediaInfo {
    std::string sha256;     // lower-case hex
    std::string mediaType;  // from the name's extension ("image/png", ...)
    int64_t bytes = 0;
    int width = 0;  // 0: not known (not an image or video, or a header it cannot read)
    int height = 0;
};

MediaInfo ProbeMedia(const std::string& name, std::string_view bytes);

}  // namespace catalogue
