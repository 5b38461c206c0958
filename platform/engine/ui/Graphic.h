#pragma once
// A visible UI element (text, image, raw image). Only enabled graphics on active objects
// with raycastTarget set take pointer events.
#include "platform/engine/core/Component.h"
#include "platform/engine/core/Math.h"
#include "platform/engine/core/Reflection.h"

namespace engine {

class Graphic : public Component {
public:
    Color color = Color::White();
    bool raycastTarget = true;

    static void Fields(FieldList<Graphic>& f);
};

}  // namespace engine
