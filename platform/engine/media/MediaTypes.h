#pragma once
#include <memory>
#include <string>
#include <vector>

namespace engine {
class Texture2D;

// Registers the audio and video component types and the resource loaders for images,
// render textures, sounds and mixers (RegisterEngineTypes calls it).
void RegisterMediaTypes();

// The image files a texture loads from, and a new texture read from one (null, with the
// error logged, when it cannot be read or decoded).
const std::vector<std::string>& ImageExtensions();
std::shared_ptr<Texture2D> LoadTextureFile(const std::string& file);
}  // namespace engine
