#pragma once
// A visible UI element (text, image, raw image). Only enabled graphics on active objects
// with raycastTarget set take pointer events.
#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/engine/Reflection.h"

namespace engine {

class Graphic : public Component {
public:
    Color color = Color::White();
    bool raycastTarget = true;

    static void Fields(FieldList<Graphic>& f);
};

}  // namespace engine
