/*
 * Adds the texture to the field list inherited from Graphic.
 */
#include "platform/engine/ui/RawImage.h"

namespace engine {

void RawImage::Fields(FieldList<RawImage>& f) { f.Inherit<Graphic>().Add("texture", &RawImage::texture); }

}  // namespace engine
