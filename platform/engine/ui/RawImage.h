#pragma once
// A UI element that shows a whole texture (a downloaded creative, a video surface).
#include <memory>

#include "platform/engine/media/Texture.h"
#include "platform/engine/ui/Graphic.h"
#include "platform/engine/ui/RectLayout.h"

namespace engine {

class RawImage : public Graphic {
public:
    std::shared_ptr<Texture> texture;  // empty: draws nothing but the colour
    Rect uvRect{0, 0, 1, 1};

    static void Fields(FieldList<RawImage>& f);
};

}  // namespace engine
