/*
 * Registers the colour and raycast flag, which Image inherits.
 */
#include "platform/engine/ui/Graphic.h"

namespace engine {

void Graphic::Fields(FieldList<Graphic>& f) { f.Add("color", &Graphic::color).Add("raycastTarget", &Graphic::raycastTarget); }

}  // namespace engine
