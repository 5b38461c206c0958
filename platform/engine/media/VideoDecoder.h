#pragma once
// What a video player needs of a platform's decoder (internal to the media folder): one
// file opened at a time, its picture shown onto a texture at the player's time. The player
// owns the clock; the decoder follows it. Desktop decodes with FFmpeg, the browser build
// with the page's own video element.
#include <memory>
#include <string>

namespace engine {

class RenderTexture;

class VideoDecoder {
public:
    enum class Status { Closed, Opening, Ready, Failed };

    VideoDecoder();
    ~VideoDecoder();
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    // Starts opening a local file (a path, no URL scheme); Poll tells when it is done.
    void Open(const std::string& path);
    // Opening until the file is probed and its first picture decoded, then Ready or Failed
    // (with the reason in error()). A decoder may finish within the first call.
    Status Poll();
    const std::string& error() const;

    int width() const;
    int height() const;
    double length() const;     // seconds; 0 when the file does not say
    double frameRate() const;  // 0 when unknown
    long frameCount() const;

    // The first picture, right after opening.
    void ShowFirstPicture(RenderTexture& target);
    // The picture on screen at time t; the target is written only when that picture changed
    // (or the target did: another texture, or one released).
    void ShowAt(double t, RenderTexture& target);
    bool hasPicture() const;  // a picture has been written to a texture since opening
    void Rewind();
    // Whether the player's time now runs with real time; a decoder may run ahead on a clock
    // of its own meanwhile, ShowAt keeps it to the player's time.
    void SetPlaying(bool playing);
    void Close();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace engine
