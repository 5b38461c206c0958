/*
 * Encodes small pixel patterns to PNG or JPEG in memory, damages some of them by hand, and checks
 * what the texture decoder gives back. Good images must keep their size and, for PNG, their exact
 * pixels. Bad ones must give no texture, a log line with the reason, and no change to a texture
 * that already holds an image. The last test takes the same bytes through asset files and the
 * resource loader.
 */
#include <stb/stb_image_write.h>

#include "platform/engine/core/Resources.h"
#include "platform/engine/media/Texture.h"
#include "platform/engine/ui/Sprite.h"
#include "tests/platform/engine/media/MediaFixture.h"

namespace mediatest {
namespace {
using namespace engine;

std::vector<uint8_t> Encode(bool jpeg, int w, int h, const std::vector<uint8_t>& rgba) {
    std::vector<uint8_t> out;
    // The writer hands over its output through a callback, possibly in several pieces, so each
    // call appends. The lambda captures nothing because it has to turn into a plain function
    // pointer; the vector travels as the context argument.
    auto sink = [](void* ctx, void* data, int size) {
        auto* v = static_cast<std::vector<uint8_t>*>(ctx);
        v->insert(v->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    };
    if (jpeg) stbi_write_jpg_to_func(sink, &out, w, h, 4, rgba.data(), 95);
    else stbi_write_png_to_func(sink, &out, w, h, 4, rgba.data(), w * 4);
    return out;
}

std::vector<uint8_t> Pattern(int w, int h) {
    // The cast comes first so that the whole product is computed as size_t and not as int.
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
    for (int i = 0; i < w * h; ++i) {
        // Values wrap at 256 in larger images: pixel 7 gives 280, stored as 24. Alpha stays at
        // 255.
        px[i * 4 + 0] = static_cast<uint8_t>(i * 40);
        px[i * 4 + 1] = static_cast<uint8_t>(255 - i * 20);
        px[i * 4 + 2] = 128;
        px[i * 4 + 3] = 255;
    }
    return px;
}

// A whole PNG with, after its pixel data, one more pixel chunk whose length claims a gigabyte
// that is not there.
std::vector<uint8_t> WithAGigabytePixelChunkAfterItsData(std::vector<uint8_t> png) {
    // PNG lengths are big-endian, so 0x40 0 0 0 claims 2^30 bytes, while only four bytes follow
    // the chunk's type.
    const std::vector<uint8_t> chunk{0x40, 0, 0, 0, 'I', 'D', 'A', 'T', 0xfa, 0xfa, 0xfa, 0xfa};
    // The closing chunk is 12 bytes long: length, type and checksum, with no data.
    png.insert(png.end() - 12, chunk.begin(), chunk.end());  // before IEND
    return png;
}

// The signature and header of a PNG that claims an enormous size (no pixel data follows).
std::vector<uint8_t> HugePngHeader() {
    std::vector<uint8_t> b{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    // Each side goes out with its highest byte first: 10000 is 0x2710 and becomes 0, 0, 0x27,
    // 0x10.
    for (uint32_t side : {10000u, 9000u})
        for (int i = 3; i >= 0; --i) b.push_back(static_cast<uint8_t>(side >> (8 * i)));
    // Bit depth 8 and colour type 6, which is RGBA, then compression, filter and interlace, and
    // four bytes in the checksum's place.
    b.insert(b.end(), {8, 6, 0, 0, 0, 0, 0, 0, 0});
    return b;
}

class TextureTest : public MediaTest {};

TEST_F(TextureTest, DecodesPngAndJpegWithTheirOwnSize) {
    struct Case {
        const char* what;
        bool jpeg;
        int w, h;
    };
    for (const Case& k : {Case{"png", false, 3, 2}, Case{"jpeg", true, 16, 8}}) {
        auto source = Pattern(k.w, k.h);
        auto tex = Texture2D::FromEncoded(Encode(k.jpeg, k.w, k.h, source), k.what);
        ASSERT_TRUE(tex) << k.what;
        EXPECT_EQ(tex->width(), k.w) << k.what;
        EXPECT_EQ(tex->height(), k.h) << k.what;
        ASSERT_EQ(tex->pixels().size(), source.size()) << k.what;
        // JPEG is lossy, so only the size and the number of bytes are compared for it.
        if (!k.jpeg) {
            EXPECT_EQ(tex->pixels(), source);  // lossless, rows from the top
        }
    }
}

TEST_F(TextureTest, CorruptImagesGiveAClearErrorAndNoTexture) {
    auto good = Encode(false, 3, 2, Pattern(3, 2));
    std::vector<uint8_t> truncated(good.begin(), good.begin() + good.size() / 2);
    std::vector<uint8_t> flipped = good;
    // The signature and header chunk take 33 bytes. Damage from byte 40 on leaves the image size
    // readable, so the failure has to come from the data behind it.
    for (size_t i = 40; i < flipped.size(); ++i) flipped[i] ^= 0x5a;
    const std::pair<const char*, std::vector<uint8_t>> cases[] = {
        {"empty", {}},
        {"text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}},
        {"truncated png", truncated},
        {"png with damaged data", flipped},
        {"bare graymap header", {'P', '5'}},
        {"png with a gigabyte pixel chunk after its data", WithAGigabytePixelChunkAfterItsData(good)},
        {"png header claiming 10000 x 9000", HugePngHeader()},  // last: its message is checked below
    };
    for (const auto& [what, bytes] : cases) {
        Log::StartCapture();
        EXPECT_EQ(Texture2D::FromEncoded(bytes, what), nullptr) << what;
        EXPECT_TRUE(Log::CapturedContains(std::string("cannot decode texture \"") + what + "\": ")) << what;
    }
    EXPECT_TRUE(Log::CapturedContains("10000x9000 is larger than 8192 pixels a side"));
    // Refused before the decoder reserves what the chunk claims (it doubled its buffer to 2 GB).
    Log::StartCapture();
    Texture2D::FromEncoded(WithAGigabytePixelChunkAfterItsData(good), "late chunk");
    EXPECT_TRUE(Log::CapturedContains("its pixel data is larger than its size allows"));
    // A failed load leaves an existing texture as it was.
    Texture2D tex;
    ASSERT_TRUE(tex.LoadImage(good));
    auto before = tex.pixels();
    // The version must stand still along with the pixels; a new number would report a change that
    // did not happen.
    auto version = tex.version();
    EXPECT_FALSE(tex.LoadImage(truncated));
    EXPECT_EQ(tex.pixels(), before);
    EXPECT_EQ(tex.version(), version);
    EXPECT_EQ(tex.width(), 3);
}

TEST_F(TextureTest, DestroyFreesThePixelsAndResourcesLoadImagesByPath) {
    WriteBytes(Asset("Marlowood/Icon.png"), Encode(false, 4, 4, Pattern(4, 4)));
    WriteBytes(Asset("Broken.png"), {1, 2, 3, 4});
    auto tex = Resources::Load<Texture2D>("Marlowood/Icon");
    ASSERT_TRUE(tex);
    EXPECT_EQ(tex->width(), 4);
    EXPECT_EQ(tex->resourcePath, "Marlowood/Icon");
    // The same path serves a second asset type: the sprite covers its texture's full 4 x 4 pixels.
    auto sprite = Resources::Load<Sprite>("Marlowood/Icon");
    ASSERT_TRUE(sprite && sprite->texture);
    EXPECT_EQ(sprite->rect, (Rect{0, 0, 4, 4}));
    EXPECT_EQ(Resources::Load<Texture2D>("Broken"), nullptr);
    EXPECT_TRUE(Log::CapturedContains("resource could not be loaded"));

    // The handle still points to the object after Destroy, so its size and pixels can be read and
    // must be empty.
    tex->Destroy();
    EXPECT_TRUE(tex->isDestroyed());
    EXPECT_EQ(tex->width(), 0);
    EXPECT_TRUE(tex->pixels().empty());
}

}  // namespace
}  // namespace mediatest
