#pragma once
// What the renderer draws on this build's graphics: the browser's own file decides apart.
namespace frontend {
// Whether the sun casts its shadow map; without it, moving things get blob shadows.
bool ShadowMapWanted();
}  // namespace frontend
