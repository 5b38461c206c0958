/*
 * Registers the image's fields and limits the fill share on both writing and reading.
 */
#include "platform/engine/ui/Image.h"

#include <cmath>

namespace engine {

void Image::Fields(FieldList<Image>& f) {
    f.Inherit<Graphic>()
        .Add("sprite", &Image::sprite)
        .Add("type", &Image::type)
        .Add("fillMethod", &Image::fillMethod)
        .Add("fillOrigin", &Image::fillOrigin)
        .Add("fillClockwise", &Image::fillClockwise)
        .Add("preserveAspect", &Image::preserveAspect)
        .Add("fillAmount", &Image::fillAmount_);
}

float Image::fillAmount() const { return std::isnan(fillAmount_) ? 0.0f : Scalar::Clamp01(fillAmount_); }
void Image::SetFillAmount(float amount) { fillAmount_ = std::isnan(amount) ? 0.0f : Scalar::Clamp01(amount); }

}  // namespace engine
