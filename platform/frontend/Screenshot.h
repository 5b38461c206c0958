#pragma once
#include <string>

#include "platform/frontend/GlApi.h"

namespace frontend {
// Writes the current back buffer to a PNG; false (logged) when it cannot.
bool WriteScreenshot(const GlApi& gl, int width, int height, const std::string& path);
}  // namespace frontend
