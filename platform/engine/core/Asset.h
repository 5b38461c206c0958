#pragma once
// Something loaded from a resource path (a texture, a clip, an animator controller).
#include <string>

namespace engine {

class Asset {
public:
    virtual ~Asset() = default;
    std::string resourcePath;  // empty for assets made in code
};

}  // namespace engine
