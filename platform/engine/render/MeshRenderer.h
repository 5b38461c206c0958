#pragma once
// A primitive shape to draw at the object's transform, unit-sized like the colliders
// (cube 1x1x1, sphere diameter 1, capsule 1 wide and 2 tall, cylinder 1 wide and 2 tall,
// plane 10x10 on XZ, quad 1x1 on XY).
#include "platform/engine/core/Bounds.h"
#include "platform/engine/core/Component.h"
#include "platform/engine/core/Enum.h"
#include "platform/engine/core/Math.h"
#include "platform/engine/core/Reflection.h"

namespace engine {

enum class PrimitiveType { Sphere, Capsule, Cylinder, Cube, Plane, Quad };

template <> struct EnumNames<PrimitiveType> {
    static constexpr std::pair<PrimitiveType, const char*> entries[] = {
        {PrimitiveType::Sphere, "Sphere"}, {PrimitiveType::Capsule, "Capsule"}, {PrimitiveType::Cylinder, "Cylinder"},
        {PrimitiveType::Cube, "Cube"},     {PrimitiveType::Plane, "Plane"},     {PrimitiveType::Quad, "Quad"},
    };
};

class MeshRenderer : public Component {
public:
    PrimitiveType primitive = PrimitiveType::Cube;
    Color color{1, 1, 1, 1};
    bool castShadows = true;

    Bounds bounds() const;  // world-space box of the shape
    static void Fields(FieldList<MeshRenderer>& f);
};

}  // namespace engine
