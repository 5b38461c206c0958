/*
 * Describes a creative from its name and its bytes. The digest and size come from the whole input
 * and the media type from the name's extension, while the dimensions come from the content alone.
 * Three header readers are tried in turn, PNG, JPEG, then MP4 boxes, and the first that succeeds
 * fills the width and height. A mislabelled file can therefore carry one format's type and
 * another's dimensions.
 */
#include "server/catalogue/MediaProbe.h"

#include <algorithm>
#include <cctype>

#include "platform/storage/Sha256.h"

namespace catalogue {
namespace {

// The caller must have checked that four bytes exist at the offset. Each byte goes through uint8_t
// first, since a signed char of 0x80 or more would spread its sign over the higher bits.
uint32_t Big32(std::string_view b, size_t at) {
    return (uint32_t(uint8_t(b[at])) << 24) | (uint32_t(uint8_t(b[at + 1])) << 16) | (uint32_t(uint8_t(b[at + 2])) << 8) |
           uint32_t(uint8_t(b[at + 3]));
}
uint16_t Big16(std::string_view b, size_t at) { return uint16_t((uint8_t(b[at]) << 8) | uint8_t(b[at + 1])); }

bool Png(std::string_view b, MediaInfo& info) {
    if (b.size() < 24 || b.substr(0, 8) != std::string_view("\x89PNG\r\n\x1a\n", 8) || b.substr(12, 4) != "IHDR") return false;
    info.width = static_cast<int>(Big32(b, 16));
    info.height = static_cast<int>(Big32(b, 20));
    return true;
}

bool Jpeg(std::string_view b, MediaInfo& info) {
    if (b.size() < 4 || uint8_t(b[0]) != 0xFF || uint8_t(b[1]) != 0xD8) return false;
    size_t at = 2;
    while (at + 4 <= b.size()) {
        if (uint8_t(b[at]) != 0xFF) return false;
        uint8_t marker = uint8_t(b[at + 1]);
        // 0xFF may be repeated as padding before a marker, so step one byte and look again.
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        // These markers stand alone with no length field; reading one would take the following
        // data for a size.
        if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            at += 2;
            continue;
        }
        uint16_t length = Big16(b, at + 2);
        if (length < 2) return false;
        // Start of frame: every SOFn but the DHT, JPG and DAC markers that share the range.
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            if (at + 9 > b.size()) return false;
            info.height = Big16(b, at + 5);
            info.width = Big16(b, at + 7);
            return true;
        }
        // The length counts its own two bytes but not the marker's two: a length of 16 moves 18
        // bytes on.
        at += 2 + length;
    }
    return false;
}

// An MP4's first track header with a picture size (tkhd keeps it as 16.16 fixed point).
bool Mp4Boxes(std::string_view b, size_t from, size_t to, MediaInfo& info, int depth) {
    size_t at = from;
    while (depth < 8 && at + 8 <= to) {
        uint64_t size = Big32(b, at);
        std::string_view type = b.substr(at + 4, 4);
        size_t header = 8;
        if (size == 1) {
            if (at + 16 > to) return false;
            size = (uint64_t(Big32(b, at + 8)) << 32) | Big32(b, at + 12);
            header = 16;
        } else if (size == 0) {
            size = to - at;
        }
        // A box must cover its own header, which keeps the loop advancing, and must end inside its
        // parent. Comparing with the space left avoids overflow in at + size.
        if (size < header || size > to - at) return false;
        size_t end = at + size;
        if (type == "moov" || type == "trak") {
            if (Mp4Boxes(b, at + header, end, info, depth + 1)) return true;
        } else if (type == "tkhd" && end - at >= header + 4) {
            int version = uint8_t(b[at + header]);
            size_t fields = version == 1 ? 92 : 80;  // width and height are the last 8 bytes
            if (at + header + fields + 4 <= end) {
                uint32_t w = Big32(b, at + header + fields - 4) >> 16, h = Big32(b, at + header + fields) >> 16;
                // Audio tracks carry a zero size, so the search goes on to the next track.
                if (w && h) {
                    info.width = static_cast<int>(w);
                    info.height = static_cast<int>(h);
                    return true;
                }
            }
        }
        at = end;
    }
    return false;
}

std::string Extension(const std::string& name) {
    size_t dot = name.rfind('.');
    // A dot in a directory name does not count: "ads.v2/banner" has no extension.
    if (dot == std::string::npos || name.find('/', dot) != std::string::npos) return {};
    std::string ext = name.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext;
}

}  // namespace

MediaInfo ProbeMedia(const std::string& name, std::string_view bytes) {
    MediaInfo info;
    info.sha256 = storage::Sha256Hex(bytes);
    info.bytes = static_cast<int64_t>(bytes.size());
    std::string ext = Extension(name);
    if (ext == "png") info.mediaType = "image/png";
    else if (ext == "jpg" || ext == "jpeg") info.mediaType = "image/jpeg";
    else if (ext == "mp4") info.mediaType = "video/mp4";
    else if (ext == "webm") info.mediaType = "video/webm";
    else info.mediaType = "application/octet-stream";
    bool read = Png(bytes, info) || Jpeg(bytes, info) || Mp4Boxes(bytes, 0, bytes.size(), info, 0);
    // A PNG dimension above the int range turns negative in the cast, and then both are reset to
    // 0, so callers never see half a size.
    if (!read || info.width <= 0 || info.height <= 0) info.width = info.height = 0;
    return info;
}

}  // namespace catalogue
