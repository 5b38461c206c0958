#pragma once
// A light for the renderer; directional lights shine along the object's forward axis.
#include "platform/engine/core/Component.h"
#include "platform/engine/core/Enum.h"
#include "platform/engine/core/Math.h"
#include "platform/engine/core/Reflection.h"

namespace engine {

enum class LightType { Spot, Directional, Point };

template <> struct EnumNames<LightType> {
    static constexpr std::pair<LightType, const char*> entries[] = {
        {LightType::Spot, "Spot"}, {LightType::Directional, "Directional"}, {LightType::Point, "Point"}};
};

class Light : public Component {
public:
    LightType type = LightType::Directional;
    Color color{1, 1, 1, 1};
    float intensity = 1;
    float range = 10;      // point and spot
    float spotAngle = 30;  // degrees

    static void Fields(FieldList<Light>& f);
};

}  // namespace engine
