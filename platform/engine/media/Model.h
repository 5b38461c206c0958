#pragma once
// Model files read into a ModelAsset (ModelData.h), the resource ".glb" loads as. A fault is
// logged as "model FILE: FAULT" and gives a broken asset, empty, that draws nothing.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/engine/media/ModelData.h"

namespace engine {

std::shared_ptr<ModelAsset> ModelFromBytes(const uint8_t* bytes, size_t size, std::string name);
// A regular file of at most the loader's limit, never read through a link.
std::shared_ptr<ModelAsset> LoadModelFile(const std::string& file);

}  // namespace engine
