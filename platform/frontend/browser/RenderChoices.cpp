#include "platform/frontend/RenderChoices.h"

namespace frontend {
// Under the browsers' software renderer (SwiftShader) the map's second pass and its wait made
// the frame many times slower; the browser draws without it until it is measured cheap.
bool ShadowMapWanted() { return false; }
}  // namespace frontend
