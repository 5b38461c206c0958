#pragma once
// A UI image: a sprite tinted by the colour. A Filled image draws the share fillAmount of
// it (0 .. 1, always limited to that range) along its fill method.
#include <memory>

#include "platform/engine/ui/Graphic.h"
#include "platform/engine/ui/Sprite.h"

namespace engine {

enum class ImageType { Simple, Sliced, Tiled, Filled };
enum class FillMethod { Horizontal, Vertical, Radial90, Radial180, Radial360 };
template <> struct EnumNames<ImageType> {
    static constexpr std::pair<ImageType, const char*> entries[] = {
        {ImageType::Simple, "Simple"}, {ImageType::Sliced, "Sliced"}, {ImageType::Tiled, "Tiled"}, {ImageType::Filled, "Filled"}};
};
template <> struct EnumNames<FillMethod> {
    static constexpr std::pair<FillMethod, const char*> entries[] = {{FillMethod::Horizontal, "Horizontal"},
                                                                     {FillMethod::Vertical, "Vertical"},
                                                                     {FillMethod::Radial90, "Radial90"},
                                                                     {FillMethod::Radial180, "Radial180"},
                                                                     {FillMethod::Radial360, "Radial360"}};
};

class Image : public Graphic {
public:
    std::shared_ptr<Sprite> sprite;
    ImageType type = ImageType::Simple;
    FillMethod fillMethod = FillMethod::Horizontal;
    int fillOrigin = 0;
    bool fillClockwise = true;
    bool preserveAspect = false;

    float fillAmount() const;
    void SetFillAmount(float amount);  // limited to 0 .. 1; NaN counts as 0

    static void Fields(FieldList<Image>& f);

private:
    float fillAmount_ = 1;
};

}  // namespace engine
