/*
 * Turns a loaded model into GL objects the first time it is asked for and hands the same ones back
 * on later frames. Get finds the model by address, checks through a weak pointer that the entry
 * still belongs to it, and otherwise uploads the images first and then the primitives, which refer
 * to textures by index. Get stamps the frame number, and Evict uses it to drop models that are
 * gone or long undrawn. The GL context must be current throughout, the destructor included, and
 * pointers from Get end when their model is freed.
 */
#include "platform/frontend/ModelMeshes.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace frontend {
namespace {
using namespace engine;

// Interleaved: position, normal, uv (floats), colour (4 bytes), joints (4 bytes), weights (4 bytes).
struct PackedVertex {
    float position[3];
    float normal[3];
    float uv[2];
    uint8_t color[4];
    // Indices into the skin's joints, kept as whole numbers, while the colour and weight bytes are
    // scaled back to 0..1 by GL.
    uint8_t joints[4];
    uint8_t weights[4];
};
// 12 + 12 + 8 + 4 + 4 + 4 bytes, with no padding.
static_assert(sizeof(PackedVertex) == 44);

// Rounds to the nearest byte: 0.5 becomes 128, and 1.2 is first held to 1 and becomes 255.
uint8_t Unit(float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

}  // namespace

ModelMeshes::~ModelMeshes() {
    for (auto& [k, m] : models_) Free(m);
}

void ModelMeshes::Free(GpuModel& m) {
    for (auto& mesh : m.meshes)
        for (GpuPrimitive& p : mesh) {
            gl_.DeleteVertexArrays(1, &p.vao);
            gl_.DeleteBuffers(1, &p.vbo);
            gl_.DeleteBuffers(1, &p.ibo);
        }
    // Textures belong to the model and may be shared by its primitives, so they are deleted here
    // once and not in the loop above.
    if (!m.textures.empty()) gl_.DeleteTextures(static_cast<GLsizei>(m.textures.size()), m.textures.data());
    m.meshes.clear();
    m.textures.clear();
}

void ModelMeshes::Evict(int frame, int unusedFrames) {
    for (auto it = models_.begin(); it != models_.end();)
        if (it->second.source.expired() || frame - it->second.lastUsed > unusedFrames) {
            Free(it->second);
            it = models_.erase(it);
        } else ++it;
}

const GpuModel* ModelMeshes::Get(const std::shared_ptr<const ModelAsset>& model, GLuint instanceVbo, int frame) {
    if (!model) return nullptr;
    // A model not seen before gets an empty entry, whose weak pointer counts as expired, so it
    // falls through to the upload.
    GpuModel& g = models_[model.get()];
    if (!g.source.expired() && g.source.lock() == model) {
        g.lastUsed = frame;
        return &g;
    }
    Free(g);  // a new model at a freed one's address
    g.source = model;
    g.lastUsed = frame;
    const ModelData& d = model->data;
    for (const ImageData& image : d.images) {
        GLuint id = 0;
        gl_.GenTextures(1, &id);
        gl_.BindTexture(GL_TEXTURE_2D, id);
        gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
        gl_.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
        // sRGB: the sampler hands the shader linear colours.
        gl_.TexImage2D(GL_TEXTURE_2D, 0, GL_SRGB8_ALPHA8, image.width, image.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                       image.rgba.data());
        g.textures.push_back(id);
    }
    std::vector<PackedVertex> packed;
    for (const MeshData& mesh : d.meshes) {
        auto& out = g.meshes.emplace_back();
        for (const MeshPrimitiveData& p : mesh.primitives) {
            GpuPrimitive gp;
            packed.resize(p.vertices.size());
            for (size_t i = 0; i < p.vertices.size(); ++i) {
                const MeshVertex& v = p.vertices[i];
                PackedVertex& o = packed[i];
                std::memcpy(o.position, &v.position, sizeof o.position);
                std::memcpy(o.normal, &v.normal, sizeof o.normal);
                o.uv[0] = v.uv.x;
                o.uv[1] = v.uv.y;
                o.color[0] = Unit(v.color.r), o.color[1] = Unit(v.color.g), o.color[2] = Unit(v.color.b),
                o.color[3] = Unit(v.color.a);
                for (int k = 0; k < 4; ++k) {
                    o.joints[k] = v.joints[static_cast<size_t>(k)];
                    o.weights[k] = Unit(v.weights[static_cast<size_t>(k)]);
                }
            }
            gl_.GenVertexArrays(1, &gp.vao);
            gl_.BindVertexArray(gp.vao);
            gl_.GenBuffers(1, &gp.vbo);
            gl_.BindBuffer(GL_ARRAY_BUFFER, gp.vbo);
            gl_.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(packed.size() * sizeof(PackedVertex)), packed.data(),
                           GL_STATIC_DRAW);
            const GLsizei stride = sizeof(PackedVertex);
            auto at = [](size_t offset) { return reinterpret_cast<void*>(offset); };
            gl_.EnableVertexAttribArray(attrib::kPosition);
            gl_.VertexAttribPointer(attrib::kPosition, 3, GL_FLOAT, GL_FALSE, stride, at(offsetof(PackedVertex, position)));
            gl_.EnableVertexAttribArray(attrib::kNormal);
            gl_.VertexAttribPointer(attrib::kNormal, 3, GL_FLOAT, GL_FALSE, stride, at(offsetof(PackedVertex, normal)));
            gl_.EnableVertexAttribArray(attrib::kUv);
            gl_.VertexAttribPointer(attrib::kUv, 2, GL_FLOAT, GL_FALSE, stride, at(offsetof(PackedVertex, uv)));
            gl_.EnableVertexAttribArray(attrib::kColor);
            gl_.VertexAttribPointer(attrib::kColor, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, at(offsetof(PackedVertex, color)));
            gl_.EnableVertexAttribArray(attrib::kJoints);
            gl_.VertexAttribIPointer(attrib::kJoints, 4, GL_UNSIGNED_BYTE, stride, at(offsetof(PackedVertex, joints)));
            gl_.EnableVertexAttribArray(attrib::kWeights);
            gl_.VertexAttribPointer(attrib::kWeights, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, at(offsetof(PackedVertex, weights)));
            // Each pointer call records the array buffer bound at that moment, so the vertex
            // attributes are set before this and the instance attributes after it.
            gl_.BindBuffer(GL_ARRAY_BUFFER, instanceVbo);
            constexpr GLsizei instanceStride = 20 * sizeof(float);  // model matrix, then tint
            for (GLuint i = 0; i < 5; ++i) {
                gl_.EnableVertexAttribArray(attrib::kModel + i);
                gl_.VertexAttribPointer(attrib::kModel + i, 4, GL_FLOAT, GL_FALSE, instanceStride, at(i * 4 * sizeof(float)));
                gl_.VertexAttribDivisor(attrib::kModel + i, 1);
            }
            gl_.GenBuffers(1, &gp.ibo);
            // The index buffer binding is kept in the vertex array, so it must be made while
            // gp.vao is bound.
            gl_.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, gp.ibo);
            // 65536 vertices are numbered 0 to 65535, the most that 16 bits hold.
            if (p.vertices.size() <= 65536) {
                std::vector<uint16_t> small(p.indices.begin(), p.indices.end());
                gl_.BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(small.size() * 2), small.data(), GL_STATIC_DRAW);
                gp.indexType = GL_UNSIGNED_SHORT;
            } else {
                gl_.BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(p.indices.size() * 4), p.indices.data(),
                               GL_STATIC_DRAW);
                gp.indexType = GL_UNSIGNED_INT;
            }
            gp.indices = static_cast<GLsizei>(p.indices.size());
            // A negative index means no material, and the defaults stay: white, untextured, not
            // blended.
            if (p.material >= 0) {
                const MeshMaterial& m = d.materials[static_cast<size_t>(p.material)];
                gp.color = m.baseColor;
                gp.blended = m.baseColor.a < 0.999f;
                if (m.baseColorTexture >= 0) gp.texture = g.textures[static_cast<size_t>(m.baseColorTexture)];
            }
            out.push_back(gp);
        }
    }
    // Unbound so that a later index buffer binding does not alter the last primitive's vertex
    // array.
    gl_.BindVertexArray(0);
    return &g;
}

}  // namespace frontend
