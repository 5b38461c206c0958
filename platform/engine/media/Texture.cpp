#include "platform/engine/media/Texture.h"

#include <zlib.h>

#include <climits>
#include <cstring>

#include "platform/engine/core/Log.h"
#include "platform/engine/media/ImageDecoder.h"

namespace engine {
namespace {
constexpr int kMaxTextureSide = 8192;

uint32_t BigEndian32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// The decoder reserves what a chunk's length claims and grows its buffer without bound while
// it inflates, so a small damaged PNG can ask for gigabytes. Check the chunks against the
// bytes there are, and inflate the pixel data here first, counting, against what the
// header's size can hold at most (eight bytes a pixel, a filter byte per row and pass).
bool PngDataFitsItsSize(const uint8_t* bytes, size_t size) {
    size_t at = 8;
    uint64_t limit = 0;
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return false;
    std::vector<uint8_t> scratch(64 * 1024);
    uint64_t produced = 0;
    bool ok = true, ended = false;
    // Every chunk is walked, also past the end of the pixel data: the decoder gathers each
    // later pixel chunk too, reserving what its length claims.
    while (ok && at + 12 <= size) {
        const uint32_t length = BigEndian32(bytes + at);
        const uint8_t* type = bytes + at + 4;
        // A chunk longer than what is left: the decoder would reserve all of it up front.
        if (length > size - at - 12) {
            ok = false;
            break;
        }
        const uint8_t* data = bytes + at + 8;
        if (std::memcmp(type, "IHDR", 4) == 0 && length >= 8) {
            const uint64_t w = BigEndian32(data), h = BigEndian32(data + 4);
            limit = h * (1 + w * 8) + 7 * h + 1024;
        } else if (std::memcmp(type, "IDAT", 4) == 0 && !ended) {
            if (limit == 0) break;
            z.next_in = const_cast<Bytef*>(data);
            z.avail_in = length;
            while (z.avail_in > 0 && ok && !ended) {
                z.next_out = scratch.data();
                z.avail_out = static_cast<uInt>(scratch.size());
                const int r = inflate(&z, Z_NO_FLUSH);
                produced += scratch.size() - z.avail_out;
                if (produced > limit) ok = false;
                else if (r == Z_STREAM_END) ended = true;
                else if (r != Z_OK) break;  // damaged data: the decoder reports it
            }
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            break;
        }
        at += 12 + size_t(length);
    }
    inflateEnd(&z);
    return ok;
}
}  // namespace

void Texture::Assign(int width, int height, std::vector<uint8_t> rgba) {
    width_ = width;
    height_ = height;
    pixels_ = std::move(rgba);
    ++version_;
}

void Texture::Clear() {
    width_ = height_ = 0;
    pixels_.clear();
    pixels_.shrink_to_fit();
    ++version_;
}

Texture2D::Texture2D(int width, int height) {
    if (width > 0 && height > 0) Assign(width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 4, 0));
}

bool Texture2D::LoadImage(const std::vector<uint8_t>& bytes) { return LoadImage(bytes.data(), bytes.size()); }

bool Texture2D::LoadImage(const uint8_t* bytes, size_t size) { return LoadDecoded(Decode(bytes, size)); }

DecodedImage Texture2D::Decode(const uint8_t* bytes, size_t size) {
    DecodedImage out;
    if (!bytes || size == 0 || size > static_cast<size_t>(INT_MAX)) {
        out.error = "no image data";
        return out;
    }
    // PNG and JPEG only: the decoder's other readers (PNM among them) read past the end of
    // some damaged inputs, and no image of the game comes in those formats.
    const bool png = size >= 8 && std::memcmp(bytes, "\x89PNG\r\n\x1a\n", 8) == 0;
    const bool jpeg = size >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
    if (!png && !jpeg) {
        out.error = "not a PNG or JPEG image";
        return out;
    }
    int w = 0, h = 0;
    // Images come from downloads too: refuse sizes no texture here needs before decoding.
    if (image::HeaderSize(bytes, size, w, h) && (w > kMaxTextureSide || h > kMaxTextureSide)) {
        out.error =
            std::to_string(w) + "x" + std::to_string(h) + " is larger than " + std::to_string(kMaxTextureSide) + " pixels a side";
        return out;
    }
    if (png && !PngDataFitsItsSize(bytes, size)) {
        out.error = "its pixel data is larger than its size allows";
        return out;
    }
    std::string reason;
    image::Pixels pixels;
    if (!image::DecodeRgba(bytes, size, w, h, pixels, reason)) {
        out.error = reason.empty() ? "unknown image format" : reason;
        return out;
    }
    out.rgba = std::move(pixels);
    out.width = w;
    out.height = h;
    return out;
}

bool Texture2D::LoadDecoded(const DecodedImage& image) {
    if (!image.error.empty() || !image.rgba || image.width <= 0 || image.height <= 0) {
        const std::string label = name.empty() ? std::string("texture") : "texture \"" + name + "\"";
        Log::Error("cannot decode " + label + ": " + (image.error.empty() ? std::string("no image data") : image.error));
        return false;
    }
    destroyed_ = false;
    const uint8_t* rgba = image.rgba.get();
    Assign(image.width, image.height, std::vector<uint8_t>(rgba, rgba + static_cast<size_t>(image.width) * image.height * 4));
    return true;
}

std::shared_ptr<Texture2D> Texture2D::FromEncoded(const std::vector<uint8_t>& bytes, std::string textureName) {
    auto t = std::make_shared<Texture2D>();
    t->name = std::move(textureName);
    if (!t->LoadImage(bytes)) return nullptr;
    return t;
}

void Texture2D::SetPixels(int width, int height, std::vector<uint8_t> rgba) {
    if (width <= 0 || height <= 0 || rgba.size() != static_cast<size_t>(width) * height * 4) {
        Log::Error("texture \"" + name + "\": pixel data does not match " + std::to_string(width) + "x" + std::to_string(height));
        return;
    }
    destroyed_ = false;
    Assign(width, height, std::move(rgba));
}

void Texture2D::Destroy() {
    Clear();
    destroyed_ = true;
}

void RenderTexture::Create() {
    if (requestedWidth_ > 0 && requestedHeight_ > 0)
        Assign(requestedWidth_, requestedHeight_,
               std::vector<uint8_t>(static_cast<size_t>(requestedWidth_) * requestedHeight_ * 4, 0));
}

void RenderTexture::Release() { Clear(); }

void RenderTexture::Write(int width, int height, const uint8_t* rgba) {
    if (width <= 0 || height <= 0 || !rgba) return;
    size_t bytes = static_cast<size_t>(width) * height * 4;
    if (width_ != width || height_ != height || pixels_.size() != bytes) {
        width_ = width;
        height_ = height;
        pixels_.assign(bytes, 0);
    }
    std::memcpy(pixels_.data(), rgba, bytes);
    ++version_;
}

}  // namespace engine
