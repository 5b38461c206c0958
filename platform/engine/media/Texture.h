#pragma once
// Textures: RGBA8 pixels in rows from the top, kept for the renderer. `version` grows with
// every change of the pixels so the renderer knows when to upload again.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/core/Asset.h"

namespace engine {

class Texture : public Asset {
public:
    std::string name;
    int width() const { return width_; }
    int height() const { return height_; }
    const std::vector<uint8_t>& pixels() const { return pixels_; }
    uint64_t version() const { return version_; }

protected:
    void Assign(int width, int height, std::vector<uint8_t> rgba);
    void Clear();
    int width_ = 0;
    int height_ = 0;
    std::vector<uint8_t> pixels_;
    uint64_t version_ = 0;
};

// Pixels decoded from image file bytes, or why there are none.
struct DecodedImage {
    int width = 0, height = 0;
    std::shared_ptr<const uint8_t> rgba;  // width * height * 4 bytes, as the decoder left them
    std::string error;                    // empty when decoded
};

// A texture decoded from image file bytes (PNG, JPEG, and what else stb_image reads).
class Texture2D : public Texture {
public:
    Texture2D() = default;
    Texture2D(int width, int height);  // transparent black

    // Replaces the contents with the decoded image. On corrupt or unsupported data, or an
    // image over 8192 pixels a side, logs an error naming the reason and returns false;
    // the texture is then left unchanged.
    bool LoadImage(const std::vector<uint8_t>& bytes);
    bool LoadImage(const uint8_t* bytes, size_t size);
    // A new texture from encoded bytes, or null (with the error logged).
    static std::shared_ptr<Texture2D> FromEncoded(const std::vector<uint8_t>& bytes, std::string name = {});
    // LoadImage in two halves, so an image can be decoded ahead, off the frame: Decode logs
    // nothing and touches no texture (any thread may call it); LoadDecoded copies its pixels,
    // or logs its error as LoadImage would and leaves the texture unchanged.
    static DecodedImage Decode(const uint8_t* bytes, size_t size);
    bool LoadDecoded(const DecodedImage& image);

    void SetPixels(int width, int height, std::vector<uint8_t> rgba);  // size must be width*height*4
    // Frees the pixels; the texture is then empty (0 x 0) and tests as destroyed.
    void Destroy();
    bool isDestroyed() const { return destroyed_; }

private:
    bool destroyed_ = false;
};

// A texture something renders into (a video player's target). Release frees the pixels;
// the next frame written creates them again.
class RenderTexture : public Texture {
public:
    RenderTexture() = default;
    RenderTexture(int width, int height) : requestedWidth_(width), requestedHeight_(height) {}
    int requestedWidth() const { return requestedWidth_; }
    int requestedHeight() const { return requestedHeight_; }
    bool IsCreated() const { return !pixels_.empty(); }
    void Create();  // allocates the requested size (transparent black)
    void Release();
    // Writes a whole frame; a different size re-creates the texture at that size.
    void Write(int width, int height, const uint8_t* rgba);

private:
    int requestedWidth_ = 0;
    int requestedHeight_ = 0;
};

}  // namespace engine
