#pragma once
// A model read from a .glb file (see ModelLoader.h), kept by resource path. A broken file
// still gives a Model, an empty one with its fault, so the fault is logged once per file and
// whatever names it draws nothing.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/core/Asset.h"
#include "platform/engine/core/Bounds.h"
#include "platform/engine/media/ModelData.h"

namespace engine {

class Model : public Asset {
public:
    std::string name;
    ModelData data;
    std::vector<Bounds> meshBounds;  // per mesh, round its rest pose in the model's space
    std::string fault;               // why the file was not read; empty when it was

    bool broken() const { return !fault.empty(); }
    // The mesh of that name (the first mesh for an empty name); -1 when there is none.
    int FindMesh(std::string_view meshName) const;

    // Reads the bytes of a .glb; on a fault logs "model NAME: FAULT" and returns a broken model.
    static std::shared_ptr<Model> FromBytes(const uint8_t* bytes, size_t size, std::string name);
    // Reads a .glb file (a regular file of at most the loader's limit, never through a link).
    static std::shared_ptr<Model> LoadFile(const std::string& file);
};

}  // namespace engine
