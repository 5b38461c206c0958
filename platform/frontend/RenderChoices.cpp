/*
 * Turns the sun's shadow map on as the default choice.
 */
#include "platform/frontend/RenderChoices.h"

namespace frontend {
bool ShadowMapWanted() { return true; }
}  // namespace frontend
