/*
 * Reads the framebuffer back as RGBA bytes and has stb_image_write encode them as a PNG.
 */
#include "platform/frontend/Screenshot.h"

#include <stb/stb_image_write.h>

#include <vector>

#include "platform/engine/core/Log.h"

namespace frontend {

bool WriteScreenshot(const GlApi& gl, int width, int height, const std::string& path) {
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 4);
    // Packs rows without padding, as the width * 4 stride below expects; an alignment of 8 would
    // pad odd widths.
    gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.ReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    stbi_flip_vertically_on_write(1);  // GL's rows start at the bottom
    if (!stbi_write_png(path.c_str(), width, height, 4, pixels.data(), width * 4)) {
        engine::Log::Error("screenshot not written: " + path);
        return false;
    }
    engine::Log::Info("screenshot written: " + path);
    return true;
}

}  // namespace frontend
