#pragma once
// glTF 2.0 binary models (.glb) read into ModelData. A model file is outside input: its
// container, every count, accessor, buffer view, index, node link and joint is checked
// before anything is read through it, and a file that leans on anything outside itself (an
// outside or data URI, a required extension) is refused.
//
// The data comes out in the engine's axes: glTF is right-handed with its front along +Z and
// its left along +X; the engine is left-handed (+X right), so X is mirrored on load
// (positions, normals, joint and node poses, inverse binds, clips) and each triangle's
// winding turned back. A model authored facing +Z faces the engine's forward.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/engine/media/ModelData.h"

namespace engine::model {

// The most a model may hold; more is refused as a fault.
struct Limits {
    static constexpr size_t fileBytes = 32u << 20;
    static constexpr size_t jsonDepth = 32;
    static constexpr size_t nodes = 1024;
    static constexpr size_t meshes = 256;
    static constexpr size_t primitivesPerMesh = 64;
    static constexpr size_t materials = 256;
    static constexpr size_t images = 16;
    static constexpr int imageSide = 2048;
    static constexpr size_t skins = 16;
    static constexpr size_t jointsPerSkin = 64;  // the renderer's joint arrays hold this many
    static constexpr size_t animations = 64;
    static constexpr size_t channelsPerAnimation = 1024;
    static constexpr size_t keysPerChannel = 1u << 16;
    static constexpr size_t vertices = 1u << 18;  // in all the model's meshes
    static constexpr size_t indices = 3u << 19;   // in all the model's meshes
    static constexpr size_t accessors = 8192;
    static constexpr size_t bufferViews = 8192;
};

// Fills `out` from the bytes of a .glb file. False, with the fault in one line (`fault`),
// when the file is broken, hostile or beyond the limits; `out` is then left empty.
bool ReadGlb(const uint8_t* bytes, size_t size, ModelData& out, std::string& fault);

}  // namespace engine::model
