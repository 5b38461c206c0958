// Creative images: any bytes given to the decoder.
#include <vector>

#include "platform/engine/media/Texture.h"
#include "tests/fuzz/FuzzEngine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::QuietEngine();
    auto tex = engine::Texture2D::FromEncoded(std::vector<uint8_t>(data, data + size));
    if (tex && (tex->width() <= 0 || tex->height() <= 0 ||
                tex->pixels().size() != static_cast<size_t>(tex->width()) * tex->height() * 4))
        __builtin_trap();  // a decoded texture must be whole
    return 0;
}
