#pragma once
// What an uploaded file must be before it is stored: its type from its bytes, within the size
// cap of its kind, and a picture of the size the format's view shows (images decoded, videos
// probed and their first picture decoded).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace console {

enum class FileType { Unknown, Png, Jpeg, Mp4, WebM };

FileType SniffType(std::string_view bytes);
std::string_view TypeName(FileType type);
std::string_view MediaType(FileType type);  // "image/png", ...
std::string_view Extension(FileType type);  // "png", ...
bool IsImage(FileType type);

constexpr size_t kImageCap = 2 * 1024 * 1024;
constexpr size_t kVideoCap = 20 * 1024 * 1024;
constexpr double kShortestVideo = 1.0;  // seconds
constexpr double kLongestVideo = 60.0;

// The pixel size the landscape view of a creative kind shows it at, from the views'
// templates (icon tile 150x150, full-screen media 800x450, video tile 400x220).
struct FormatSize {
    int width = 0;
    int height = 0;
};
std::optional<FormatSize> TemplateSize(int adType);
// A picture fits a kind when its sides keep the template's proportions within 10% and each
// lies between a quarter and four times the template's.
std::optional<std::string> PictureSizeProblem(int adType, int width, int height);

// The name a person's file came with: only shown and logged, never a path on disk.
std::optional<std::string> FileNameProblem(std::string_view name);

struct CheckedFile {
    FileType type = FileType::Unknown;
    int width = 0;
    int height = 0;
    double seconds = 0;  // videos
    std::string codec;   // videos
    std::string sha256;  // of the bytes, lower-case hex
    // Where it is stored below the creative base: "<project>/<sha256>.<ext>".
    std::string Link(int32_t projectId) const;
};

// Checks an upload for a creative of `adType`; `error` says what is wrong when it is refused.
std::optional<CheckedFile> CheckCreative(int adType, std::string_view name, std::string_view bytes, std::string& error);

// The size an image's header gives, and whether the whole image decodes (PNG and JPEG).
bool ImageHeaderSize(std::string_view bytes, int& width, int& height);
bool ImageDecodes(std::string_view bytes, std::string& reason);

struct VideoFacts {
    std::string container;
    std::string codec;
    int width = 0;
    int height = 0;
    double seconds = 0;
};
// Probes a video held in memory and decodes its first picture; nullopt with the reason when
// it is not a video FFmpeg can read.
std::optional<VideoFacts> ProbeVideo(std::string_view bytes, std::string& reason);

}  // namespace console
