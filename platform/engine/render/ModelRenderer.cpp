/*
 * Finds the mesh named by a renderer and answers questions about its data, pose and extent. The
 * accessors go through Resolve, which caches the lookup until a name changes. Skinned meshes take
 * their matrices from a matching character pose first, then from those set by hand, and get a
 * wider bounding sphere.
 */
#include "platform/engine/render/ModelRenderer.h"

#include <algorithm>

#include "platform/engine/animation/CharacterPose.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/core/Resources.h"
#include "platform/engine/core/Transform.h"
#include "platform/engine/media/ModelData.h"

namespace engine {

void ModelRenderer::Fields(FieldList<ModelRenderer>& f) {
    f.Add("model", &ModelRenderer::model)
        .Add("mesh", &ModelRenderer::mesh)
        .Add("color", &ModelRenderer::color)
        .Add("castShadows", &ModelRenderer::castShadows);
}

void ModelRenderer::Resolve() const {
    // Failures are cached too, so a bad name is neither loaded nor logged again until model or
    // mesh changes. The flag tells a first call apart from one with empty names.
    if (resolved_ && resolvedModel_ == model && resolvedMesh_ == mesh) return;
    resolved_ = true;
    resolvedModel_ = model;
    resolvedMesh_ = mesh;
    model_.reset();
    mesh_ = -1;
    if (model.empty()) return;
    model_ = Resources::Load<ModelAsset>(model);
    // A broken model stays in model_ while mesh_ remains -1, so the accessors must test mesh_, not
    // model_.
    if (!model_ || model_->broken()) return;
    mesh_ = model_->FindMesh(mesh);
    if (mesh_ < 0) Log::Error("model " + model + " has no mesh \"" + mesh + "\" (" + sceneObject().name + ")");
}

const ModelAsset* ModelRenderer::loaded() const {
    Resolve();
    return mesh_ >= 0 ? model_.get() : nullptr;
}

std::shared_ptr<const ModelAsset> ModelRenderer::asset() const {
    Resolve();
    return mesh_ >= 0 ? model_ : nullptr;
}

int ModelRenderer::meshIndex() const {
    Resolve();
    return mesh_;
}

const MeshData* ModelRenderer::meshData() const {
    const ModelAsset* m = loaded();
    return m ? &m->data.meshes[static_cast<size_t>(mesh_)] : nullptr;
}

bool ModelRenderer::skinned() const {
    const MeshData* d = meshData();
    return d && d->skin >= 0;
}

std::span<const Matrix4> ModelRenderer::skinMatrices() const {
    const MeshData* d = meshData();
    if (!d || d->skin < 0) return {};
    // A pose is used only if model, skin and joint count all agree; a set pose needs just the
    // count. Otherwise the empty span means the rest pose.
    const size_t joints = model_->data.skins[static_cast<size_t>(d->skin)].jointNames.size();
    if (const CharacterPose* pose = FindCharacterPose(transform());
        pose && pose->model() == &model_->data && pose->skinIndex() == d->skin && pose->skinMatrices().size() == joints)
        return pose->skinMatrices();
    return skin_.size() == joints ? std::span<const Matrix4>(skin_) : std::span<const Matrix4>();
}

// Copies the matrices without checking their count; skinMatrices does that when read.
void ModelRenderer::SetSkinMatrices(std::span<const Matrix4> matrices) { skin_.assign(matrices.begin(), matrices.end()); }

Vector3 ModelRenderer::boundsCenter() const {
    const ModelAsset* m = loaded();
    const Transform& t = transform();
    if (!m || skinned()) return t.position();
    return t.TransformPoint(m->meshBounds[static_cast<size_t>(mesh_)].center);
}

float ModelRenderer::boundsRadius() const {
    const ModelAsset* m = loaded();
    if (!m) return 0;
    const Bounds& b = m->meshBounds[static_cast<size_t>(mesh_)];
    const Vector3 s = transform().lossyScale();
    const float scale = std::max({std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)});
    // A posed skeleton reaches further than its rest box: a fallen rider lies as long as he stood.
    if (skinned()) return ((b.center - Vector3{}).Magnitude() + b.extents.Magnitude()) * 1.5f * scale;
    return b.extents.Magnitude() * scale;
}

Bounds ModelRenderer::bounds() const {
    const float r = boundsRadius();
    return Bounds(boundsCenter(), Vector3{r, r, r} * 2.0f);
}

}  // namespace engine
