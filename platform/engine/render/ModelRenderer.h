#pragma once
// A mesh of a model file to draw at the object's transform, beside MeshRenderer's primitive
// shapes: `model` is the resource path of a .glb ("Models/Bike"), `mesh` the name of a mesh
// in it (empty: its first). A skinned mesh is drawn in the pose its skin matrices give (one
// per joint of the mesh's skin, model space, already multiplied by the inverse binds); without
// them, in its rest pose. The pose is the one FindCharacterPose finds for the object (its
// animator's, on it or above it); SetSkinMatrices stands in where no animator poses it. A missing or broken file draws nothing
// (its fault logged once).
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/engine/core/Bounds.h"
#include "platform/engine/core/Component.h"
#include "platform/engine/core/Math.h"
#include "platform/engine/core/Reflection.h"
#include "platform/engine/media/ModelData.h"

namespace engine {

class ModelRenderer : public Component {
public:
    std::string model;
    std::string mesh;
    Color color{1, 1, 1, 1};  // multiplies the materials' colours
    bool castShadows = true;

    // The model, read on first use (shared by every renderer naming it); null when the file
    // is missing or broken, or names no such mesh.
    const ModelAsset* loaded() const;
    std::shared_ptr<const ModelAsset> asset() const;  // loaded(), shared
    int meshIndex() const;                            // into loaded()->data.meshes, -1 with no mesh to draw
    const MeshData* meshData() const;
    bool skinned() const;

    // The pose to draw a skinned mesh in (world from bind, one a joint): the animator's, else
    // the one set here; empty: the rest pose at the object's transform.
    std::span<const Matrix4> skinMatrices() const;
    void SetSkinMatrices(std::span<const Matrix4> matrices);

    // A sphere round the drawn mesh in world space (grown for a skinned pose's reach).
    Vector3 boundsCenter() const;
    float boundsRadius() const;
    Bounds bounds() const;

    static void Fields(FieldList<ModelRenderer>& f);

private:
    void Resolve() const;
    mutable std::shared_ptr<ModelAsset> model_;
    mutable std::string resolvedModel_, resolvedMesh_;
    mutable int mesh_ = -1;
    mutable bool resolved_ = false;
    std::vector<Matrix4> skin_;
};

}  // namespace engine
