#pragma once
// What the renderer draws on this build's graphics: the browser's own file decides apart.
namespace frontend {
// Whether the sun casts its shadow map.
bool ShadowMapWanted();
}  // namespace frontend
