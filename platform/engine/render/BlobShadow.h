#pragma once
// A soft dark ellipse on the ground under a moving thing (a rider on his bike, a walker, a
// car), drawn where the sun casts no shadow map: the contact shadow that tells where the thing
// stands. It lies at the object's origin (its feet or wheels), turned with its heading, `size`
// across (x) and along (z) in metres; `darkness` is how much of the ground's light the centre
// takes away, fading to nothing at the edge.
#include "platform/engine/core/Component.h"
#include "platform/engine/core/Math.h"
#include "platform/engine/core/Reflection.h"

namespace engine {

class BlobShadow : public Component {
public:
    Vector2 size{1, 1};
    float darkness = 0.45f;

    static void Fields(FieldList<BlobShadow>& f);
};

}  // namespace engine
