/*
 * Sorts the components of the current engine's object tree into one list for each kind the frame
 * needs. Gather empties the lists and sends a Walker down from each object that has no parent. The
 * active state travels down with the walk, so one inactive ancestor keeps the drawn kinds of its
 * whole branch out. The lists hold plain pointers and own nothing.
 */
#include "platform/frontend/SceneSweep.h"

#include "platform/engine/core/Engine.h"
#include "platform/engine/core/SceneObject.h"
#include "platform/engine/core/Transform.h"
#include "platform/engine/render/BlobShadow.h"
#include "platform/engine/render/Light.h"
#include "platform/engine/render/LineRenderer.h"
#include "platform/engine/render/MeshRenderer.h"
#include "platform/engine/render/ModelRenderer.h"
#include "platform/engine/render/ParticleSystem.h"
#include "platform/engine/ui/Slider.h"
#include "platform/engine/ui/Toggle.h"

namespace frontend {
namespace {

struct Walker {
    SceneSweep& out;

    void Visit(engine::SceneObject& o, bool parentActive) {
        const bool active = parentActive && o.activeSelf();
        for (const auto& owned : o.components()) {
            engine::Component* c = owned.get();
            // Taken before the active test, and so the walk also goes on through inactive
            // branches.
            if (auto* s = dynamic_cast<engine::Slider*>(c)) out.sliders.push_back(s);
            if (auto* t = dynamic_cast<engine::Toggle*>(c)) out.toggles.push_back(t);
            if (!active || !c->isActiveAndEnabled()) continue;
            // The first kind that matches wins, so a component lands in at most one of these
            // lists.
            if (auto* m = dynamic_cast<engine::MeshRenderer*>(c)) out.meshes.push_back(m);
            else if (auto* model = dynamic_cast<engine::ModelRenderer*>(c)) out.models.push_back(model);
            else if (auto* l = dynamic_cast<engine::LineRenderer*>(c)) out.lines.push_back(l);
            else if (auto* p = dynamic_cast<engine::ParticleSystem*>(c)) out.particles.push_back(p);
            else if (auto* light = dynamic_cast<engine::Light*>(c)) out.lights.push_back(light);
            else if (auto* blob = dynamic_cast<engine::BlobShadow*>(c)) out.blobs.push_back(blob);
        }
        const engine::Transform& t = o.transform();
        for (int i = 0; i < t.childCount(); ++i)
            if (engine::Transform* child = t.GetChild(i)) Visit(child->sceneObject(), active);
    }
};

}  // namespace

void SceneSweep::Gather() {
    lights.clear();
    meshes.clear();
    models.clear();
    lines.clear();
    particles.clear();
    blobs.clear();
    sliders.clear();
    toggles.clear();
    Walker walker{*this};
    // Starting at the parentless objects alone keeps children from being gathered twice.
    for (engine::SceneObject* o : engine::Engine::Current().AllObjects())
        if (!o->Parent()) walker.Visit(*o, true);
}

}  // namespace frontend
