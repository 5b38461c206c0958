#pragma once
// A region of a texture to draw, with its pivot (fractions of the region).
#include <memory>

#include "platform/engine/core/Asset.h"
#include "platform/engine/core/Math.h"
#include "platform/engine/media/Texture.h"
#include "platform/engine/ui/RectLayout.h"

namespace engine {

class Sprite : public Asset {
public:
    std::shared_ptr<Texture> texture;
    Rect rect;  // in texture pixels, origin bottom-left
    Vector2 pivot{0.5f, 0.5f};

    // A sprite over `rect` of the texture (the whole texture when rect is empty).
    static std::shared_ptr<Sprite> Create(std::shared_ptr<Texture> texture, Rect rect = {}, Vector2 pivot = {0.5f, 0.5f});
};

}  // namespace engine
