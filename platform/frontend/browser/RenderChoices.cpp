#include "platform/frontend/RenderChoices.h"

namespace frontend {
// Under the browsers' software renderer (SwiftShader) the map's second pass and its wait made
// the frame many times slower; the browser draws blob shadows under moving things instead
// (one draw, no second pass).
bool ShadowMapWanted() { return false; }
}  // namespace frontend
