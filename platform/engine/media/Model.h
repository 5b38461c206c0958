#pragma once
// Model files read into a ModelAsset (ModelData.h), the resource ".glb" loads as. A fault is
// logged as "model FILE: FAULT" and gives a broken asset, empty, that draws nothing.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/media/ModelData.h"

namespace engine {

std::shared_ptr<ModelAsset> ModelFromBytes(const uint8_t* bytes, size_t size, std::string name);
// A regular file of at most the loader's limit, never read through a link.
std::shared_ptr<ModelAsset> LoadModelFile(const std::string& file);
// Hands these model resources (not loaded yet) to the helper threads to read, so that the
// frame that first needs one need not parse it: its load takes what was read, waits for a read
// under way and reads one not begun itself. The asset and its log lines are those of a load
// in that frame.
void ReadModelsAhead(const std::vector<std::string>& resourcePaths);

}  // namespace engine
