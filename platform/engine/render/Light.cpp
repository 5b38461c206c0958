/*
 * Lists the light's type, colour, intensity, range and spot angle under fixed names for
 * reflection.
 */
#include "platform/engine/render/Light.h"

namespace engine {

void Light::Fields(FieldList<Light>& f) {
    f.Add("type", &Light::type)
        .Add("color", &Light::color)
        .Add("intensity", &Light::intensity)
        .Add("range", &Light::range)
        .Add("spotAngle", &Light::spotAngle);
}

}  // namespace engine
