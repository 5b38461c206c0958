#pragma once
// What a frame draws, gathered in one walk over the object tree from its roots: inactive
// branches are skipped whole, so no object's parents are walked again for every kind of
// component the renderer asks for.
#include <vector>

namespace engine {
class BlobShadow;
class Light;
class LineRenderer;
class MeshRenderer;
class ModelRenderer;
class ParticleSystem;
class Slider;
class Toggle;
}  // namespace engine

namespace frontend {

struct SceneSweep {
    // Active and enabled, in tree order.
    std::vector<engine::Light*> lights;
    std::vector<engine::MeshRenderer*> meshes;
    std::vector<engine::ModelRenderer*> models;
    std::vector<engine::LineRenderer*> lines;
    std::vector<engine::ParticleSystem*> particles;
    std::vector<engine::BlobShadow*> blobs;
    // Hidden ones too: their fill and check mark objects are drawn by what they say.
    std::vector<engine::Slider*> sliders;
    std::vector<engine::Toggle*> toggles;

    // Refills the lists from the current engine's objects; keeps their storage.
    void Gather();
};

}  // namespace frontend
