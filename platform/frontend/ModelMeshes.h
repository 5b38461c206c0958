#pragma once
// The GPU copies of model files' meshes and images: one vertex and index buffer per
// primitive, one texture per image, uploaded at first use and dropped once the model is gone.
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/engine/media/ModelData.h"
#include "platform/frontend/GlApi.h"

namespace frontend {

// Vertex attribute locations the mesh shaders share.
namespace attrib {
constexpr GLuint kPosition = 0, kNormal = 1, kModel = 2 /* 2..5 */, kTint = 6, kColor = 7, kUv = 8, kJoints = 9, kWeights = 10;
}

struct GpuPrimitive {
    GLuint vao = 0, vbo = 0, ibo = 0;
    GLsizei indices = 0;
    GLenum indexType = GL_UNSIGNED_SHORT;
    engine::Color color{1, 1, 1, 1};  // the material's, linear
    GLuint texture = 0;               // 0: none (white)
    bool blended = false;             // the material lets the background through
};

struct GpuModel {
    std::weak_ptr<const engine::ModelAsset> source;
    std::vector<std::vector<GpuPrimitive>> meshes;
    std::vector<GLuint> textures;
    int lastUsed = 0;
};

class ModelMeshes {
public:
    explicit ModelMeshes(const GlApi& gl) : gl_(gl) {}
    ~ModelMeshes();
    // The model's buffers (uploaded now if new); `instanceVbo` is bound as the per-instance
    // model matrix and tint of each primitive's vertex array.
    const GpuModel* Get(const std::shared_ptr<const engine::ModelAsset>& model, GLuint instanceVbo, int frame);
    // Frees what no model holds any more or was not drawn for `unusedFrames`.
    void Evict(int frame, int unusedFrames);

private:
    void Free(GpuModel& m);
    const GlApi& gl_;
    std::unordered_map<const engine::ModelAsset*, GpuModel> models_;
};

}  // namespace frontend
