/*
 * Decides whether an uploaded creative may be stored and, when it may, yields its type, size and
 * hash. CheckCreative runs its tests roughly from cheap to costly: name, kind, leading bytes, byte
 * cap, then an image's header and full decode or a probe of the video. The first failure fills the
 * error text and ends the check. The file's own name serves the messages alone; the sniffed type
 * and the hash make the link it is stored under. Nothing is kept between calls.
 */
#include "server/console/Uploads.h"

#include <cmath>

#include "platform/engine/media/ImageDecoder.h"
#include "platform/storage/Sha256.h"
#include "server/console/Rules.h"

namespace console {
namespace {

// substr clamps its length, so input shorter than the magic compares unequal instead of being read
// past its end.
bool StartsWith(std::string_view bytes, std::string_view magic) { return bytes.substr(0, magic.size()) == magic; }

const uint8_t* Data(std::string_view bytes) { return reinterpret_cast<const uint8_t*>(bytes.data()); }

}  // namespace

FileType SniffType(std::string_view bytes) {
    if (StartsWith(bytes, std::string_view("\x89PNG\r\n\x1a\n", 8))) return FileType::Png;
    if (StartsWith(bytes, "\xff\xd8\xff")) return FileType::Jpeg;
    // The box type stands at offset 4, after a four-byte box size. The brand that follows is not
    // looked at, so other files of the same family count as Mp4 here and meet the codec test in
    // CheckCreative.
    if (bytes.size() >= 12 && bytes.substr(4, 4) == "ftyp") return FileType::Mp4;
    if (StartsWith(bytes, "\x1a\x45\xdf\xa3")) return FileType::WebM;
    return FileType::Unknown;
}

std::string_view TypeName(FileType type) {
    switch (type) {
        case FileType::Png:
            return "PNG";
        case FileType::Jpeg:
            return "JPEG";
        case FileType::Mp4:
            return "MP4";
        case FileType::WebM:
            return "WebM";
        // Listed without a default, so that a compiler that warns about unhandled enum values
        // points here when FileType grows.
        case FileType::Unknown:
            break;
    }
    return "unknown";
}

std::string_view MediaType(FileType type) {
    switch (type) {
        case FileType::Png:
            return "image/png";
        case FileType::Jpeg:
            return "image/jpeg";
        case FileType::Mp4:
            return "video/mp4";
        case FileType::WebM:
            return "video/webm";
        case FileType::Unknown:
            break;
    }
    return "application/octet-stream";
}

std::string_view Extension(FileType type) {
    switch (type) {
        case FileType::Png:
            return "png";
        case FileType::Jpeg:
            return "jpg";
        case FileType::Mp4:
            return "mp4";
        case FileType::WebM:
            return "webm";
        case FileType::Unknown:
            break;
    }
    // A link from CheckCreative does not end in this, because Unknown is refused before a
    // CheckedFile is returned.
    return "bin";
}

bool IsImage(FileType type) { return type == FileType::Png || type == FileType::Jpeg; }

std::optional<FormatSize> TemplateSize(int adType) {
    switch (adType) {
        case 1:
            return FormatSize{150, 150};  // IconAd's Icon
        case 2:                           // InterstitialAd's Media
        // An interstitial image and an interstitial video fill the same area, so both kinds share
        // one size.
        case 7:
            return FormatSize{800, 450};  // InterstitialVideoAd's Media
        case 4:
            return FormatSize{400, 220};  // VideoAd's Surface
        default:
            return std::nullopt;
    }
}

std::optional<std::string> PictureSizeProblem(int adType, int width, int height) {
    auto size = TemplateSize(adType);
    if (!size) return "the kind " + std::to_string(adType) + " is no creative the game shows";
    std::string name(AdTypeName(adType));
    std::string have = std::to_string(width) + "x" + std::to_string(height);
    std::string shown = std::to_string(size->width) + "x" + std::to_string(size->height);
    // Has to precede the ratio, which divides by the height.
    if (width <= 0 || height <= 0) return "the picture has no size";
    // The quotient of the two ratios makes the tolerance relative. For 800x450 the wanted ratio is
    // 1.778: 1280x720 gives a quotient of 1.0 and passes, 1024x768 gives 0.75 and is refused.
    double want = static_cast<double>(size->width) / size->height, got = static_cast<double>(width) / height;
    if (std::abs(got / want - 1.0) > 0.10)
        return "the " + name + " is shown at " + shown + "; a picture of " + have + " has other proportions";
    // Multiplying avoids the rounding of an integer division: for the 150-pixel icon a side of 38
    // passes (152) and 37 does not (148), while 150 / 4 would round to 37 and let it in.
    if (width * 4 < size->width || height * 4 < size->height)
        return "the " + name + " is shown at " + shown + "; " + have + " is less than a quarter of that";
    if (width > size->width * 4 || height > size->height * 4)
        return "the " + name + " is shown at " + shown + "; " + have + " is more than four times that";
    return std::nullopt;
}

std::optional<std::string> FileNameProblem(std::string_view name) {
    if (name.empty()) return "the file has no name";
    if (name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos)
        return "a file name holds no path (no '/' or '\\')";
    // front() needs a non-empty name, so the empty test has to stay first.
    if (name == "." || name == ".." || name.front() == '.') return "a file name does not begin with a dot";
    return TextProblem("the file name", name, 100);
}

// The hash stands for the content, so the same bytes uploaded twice to a project give the same
// link, while two projects get separate paths.
std::string CheckedFile::Link(int32_t projectId) const {
    return std::to_string(projectId) + "/" + sha256 + "." + std::string(Extension(type));
}

bool ImageHeaderSize(std::string_view bytes, int& width, int& height) {
    return engine::image::HeaderSize(Data(bytes), bytes.size(), width, height);
}

// The decoded size and pixels are dropped; only success or the reason matters.
bool ImageDecodes(std::string_view bytes, std::string& reason) {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    return engine::image::DecodeRgba(Data(bytes), bytes.size(), width, height, rgba, reason);
}

std::optional<CheckedFile> CheckCreative(int adType, std::string_view name, std::string_view bytes, std::string& error) {
    if (auto p = FileNameProblem(name)) {
        error = *p;
        return std::nullopt;
    }
    std::string shown = "\"" + std::string(name) + "\": ";
    // An unknown kind must stop here, since wantsImage below would take it for a video.
    if (!KnownAdType(adType)) {
        error = shown + "the kind " + std::to_string(adType) + " is no creative the game shows";
        return std::nullopt;
    }
    if (bytes.empty()) {
        error = shown + "the file is empty";
        return std::nullopt;
    }
    CheckedFile file;
    file.type = SniffType(bytes);
    bool wantsImage = adType == 1 || adType == 2;
    // Must come before the next test: Unknown is no image, so for a video kind it would count as a
    // match.
    if (file.type == FileType::Unknown) {
        error = shown + "its bytes are no PNG, JPEG, MP4 or WebM file, whatever its name says";
        return std::nullopt;
    }
    if (IsImage(file.type) != wantsImage) {
        error = shown + "the " + std::string(AdTypeName(adType)) + " is " +
                (wantsImage ? "a PNG or JPEG image" : "an MP4 or WebM video") + "; its bytes are " +
                std::string(TypeName(file.type));
        return std::nullopt;
    }
    size_t cap = wantsImage ? kImageCap : kVideoCap;
    if (bytes.size() > cap) {
        error = shown + "the file is " + std::to_string(bytes.size()) + " bytes; a " + std::string(TypeName(file.type)) +
                " may have " + std::to_string(cap);
        return std::nullopt;
    }
    if (wantsImage) {
        // The header's size first: a picture of a hundred million pixels is refused unread.
        if (!ImageHeaderSize(bytes, file.width, file.height)) {
            error = shown + "the image has no header the decoder reads";
            return std::nullopt;
        }
        if (auto p = PictureSizeProblem(adType, file.width, file.height)) {
            error = shown + *p;
            return std::nullopt;
        }
        std::string reason;
        // A header can be intact while the pixel data is cut short, so the whole image is decoded
        // once.
        if (!ImageDecodes(bytes, reason)) {
            error = shown + "the image does not decode (" + reason + ")";
            return std::nullopt;
        }
    } else {
        std::string reason;
        auto facts = ProbeVideo(bytes, reason);
        if (!facts) {
            error = shown + "not a video: " + reason;
            return std::nullopt;
        }
        // FFmpeg names a demuxer by a comma-separated list, such as "matroska,webm", so the name
        // is searched and not compared.
        bool mp4 = facts->container.find("mp4") != std::string::npos;
        bool webm = facts->container.find("webm") != std::string::npos;
        bool playable = (mp4 && facts->codec == "h264") || (webm && (facts->codec == "vp8" || facts->codec == "vp9"));
        if (!playable) {
            error = shown + "its video is " + facts->codec + "; the game plays H.264 in MP4, or VP8 or VP9 in WebM";
            return std::nullopt;
        }
        // A video whose length the probe could not find reports 0 seconds and is refused here as
        // too short.
        if (facts->seconds < kShortestVideo || facts->seconds > kLongestVideo) {
            char length[32];
            std::snprintf(length, sizeof length, "%.1f", facts->seconds);
            error = shown + "the video lasts " + length + " s; a creative lasts 1 to 60 s";
            return std::nullopt;
        }
        if (auto p = PictureSizeProblem(adType, facts->width, facts->height)) {
            error = shown + *p;
            return std::nullopt;
        }
        file.width = facts->width;
        file.height = facts->height;
        file.seconds = facts->seconds;
        file.codec = facts->codec;
    }
    // Hashed last, so a refused file costs no hashing.
    file.sha256 = storage::Sha256Hex(bytes);
    return file;
}

}  // namespace console
