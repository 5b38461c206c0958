#pragma once
// What a model file holds once read and checked: plain arrays the renderer uploads and the
// animation system samples. Nothing here points back into the file; every index is in range.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/core/Asset.h"
#include "platform/engine/core/Bounds.h"
#include "platform/engine/core/Math.h"

namespace engine {

// Column-major 4x4, as the shaders take it.
using Matrix4 = std::array<float, 16>;

struct MeshVertex {
    Vector3 position{};
    Vector3 normal{0, 1, 0};
    Vector2 uv{};
    Color color{1, 1, 1, 1};
    std::array<std::uint8_t, 4> joints{};  // skin joint indices; all 0 for a static mesh
    std::array<float, 4> weights{};        // sum to 1 for a skinned mesh, all 0 otherwise
};

struct MeshMaterial {
    std::string name;
    Color baseColor{1, 1, 1, 1};
    int baseColorTexture = -1;  // index into ModelData::images, -1 without one
};

// One drawable piece: a material's triangles.
struct MeshPrimitiveData {
    std::vector<MeshVertex> vertices;
    std::vector<std::uint32_t> indices;  // triangles; every index < vertices.size()
    int material = -1;                   // index into ModelData::materials, -1 for the default
};

struct MeshData {
    std::string name;
    std::vector<MeshPrimitiveData> primitives;
    int skin = -1;  // index into ModelData::skins for a skinned mesh
};

struct ImageData {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;  // sRGB, 4 bytes a pixel, top row first
};

// A node's local pose.
struct JointPose {
    Vector3 translation{};
    Quaternion rotation{};
    Vector3 scale{1, 1, 1};
};

// A skeleton as a flat pose array: parents come before their children.
struct SkinData {
    std::string name;
    std::vector<std::string> jointNames;
    std::vector<int> parents;  // -1 for a root; parents[i] < i
    std::vector<JointPose> restPose;
    std::vector<Matrix4> inverseBind;
};

enum class ChannelPath : std::uint8_t { Translation, Rotation, Scale };
enum class ChannelInterpolation : std::uint8_t { Linear, Step, CubicSpline };

struct AnimationChannelData {
    int joint = 0;  // index into the skin's joints
    ChannelPath path = ChannelPath::Translation;
    ChannelInterpolation interpolation = ChannelInterpolation::Linear;
    std::vector<float> times;   // seconds, ascending
    std::vector<float> values;  // 3 or 4 floats a key (times 3 for cubic splines: in, value, out)
};

struct AnimationData {
    std::string name;
    int skin = 0;
    float length = 0;  // seconds
    std::vector<AnimationChannelData> channels;
};

// A node that is not a joint, for static scenery and rigid parts (a bike's wheels).
struct ModelNodeData {
    std::string name;
    int parent = -1;  // parents come first
    JointPose local{};
    int mesh = -1;
};

struct ModelData {
    std::vector<MeshData> meshes;
    std::vector<MeshMaterial> materials;
    std::vector<ImageData> images;
    std::vector<SkinData> skins;
    std::vector<AnimationData> animations;
    std::vector<ModelNodeData> nodes;
};

// A model file as a resource: the loader registered for ".glb" makes one, so every user of
// Resources::Load<ModelAsset>("Models/Rider") shares the one read of the file.
// A broken file still gives one, empty, with its fault (media/Model.h): the fault is logged
// once per file and whatever names it draws nothing.
class ModelAsset : public Asset {
public:
    ModelData data;
    std::string name;                // the file
    std::string fault;               // why the file was not read; empty when it was
    std::vector<Bounds> meshBounds;  // per mesh, round its rest pose in the model's space

    bool broken() const { return !fault.empty(); }
    // The mesh of that name (the first mesh for an empty name); -1 when there is none.
    int FindMesh(std::string_view meshName) const {
        if (meshName.empty()) return data.meshes.empty() ? -1 : 0;
        for (size_t i = 0; i < data.meshes.size(); ++i)
            if (data.meshes[i].name == meshName) return static_cast<int>(i);
        return -1;
    }
};

}  // namespace engine
