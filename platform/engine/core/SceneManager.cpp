/*
 * Replaces the active scene and paces background loads. The functions in the SceneManager
 * namespace only record requests or read state on the current engine; the switch itself happens in
 * SwitchScene. That checks the scene's document before destroying anything, so a missing or broken
 * scene leaves the old one running, and it raises the change event last, once the new objects are
 * built.
 */
#include "platform/engine/core/SceneManager.h"

#include <algorithm>

#include "platform/engine/core/EngineInternals.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/core/ObjectBuilder.h"
#include "platform/engine/core/Resources.h"

namespace engine {
namespace {
Engine::Internals& In() { return Engine::Current().internals(); }
std::string ScenePath(std::string_view name) { return "Scenes/" + std::string(name); }
}  // namespace

void Engine::Internals::SwitchScene(const std::string& name) {
    auto json = Resources::LoadJson(ScenePath(name));
    if (!json || !json->is_object() || !json->contains("objects")) {
        Log::Error("cannot load the scene \"" + name + "\"; staying in \"" + activeScene.name + "\"");
        return;
    }
    // Copied now because activeScene is overwritten before the event that reports both.
    Scene previous = activeScene;
    // The instances go with the scene, but for those built for the next one; they are
    // that scene's first uses and are not built again.
    std::erase_if(prepared, [](const PreparedTemplate& p) { return !p.forNextScene; });
    std::vector<SceneObject*> carried;
    for (PreparedTemplate& p : prepared) {
        std::erase_if(p.ready, [](const PreparedInstance& r) { return !r.Waiting(); });
        for (const PreparedInstance& r : p.ready) carried.push_back(r.root.Get());
        // Unless marked again, these entries are dropped at the following switch.
        p.forNextScene = false;
        p.wanted = 0;
    }
    // Only roots are tested, so the kept flag of a child is not consulted here.
    for (auto& slot : objects) {
        SceneObject* o = slot.get();
        if (o && !o->destroying_ && !o->transform().parent() && !o->keptAcrossLoads() &&
            std::find(carried.begin(), carried.end(), o) == carried.end())
            DestroyNow(*o);
    }
    Compact();
    // The fresh handle makes a reloaded scene compare unequal to its earlier self despite the same
    // name.
    activeScene = Scene{name, ++lastSceneHandle};
    // Carried objects were made before this handle existed, so it is written through their whole
    // tree. The lambda receives itself as `self` in order to recurse.
    auto adopt = [this](auto& self, SceneObject& o) -> void {
        o.sceneHandle_ = activeScene.handle;
        for (int i = 0; i < o.transform().childCount(); ++i) self(self, o.transform().GetChild(i)->sceneObject());
    };
    for (SceneObject* o : carried) adopt(adopt, *o);
    builder::BuildObjects((*json)["objects"], nullptr, Resources::Resolve(ScenePath(name)));
    Log::Info("scene loaded: " + name);
    activeSceneChanged.Raise(previous, activeScene);
}

void Engine::Internals::AdvanceBackgroundLoad() {
    if (!backgroundLoad) return;
    // This copy keeps the operation alive after the reset below, which comes before the switch so
    // that a background load started during the switch is not wiped out.
    auto op = backgroundLoad;
    double elapsed = realtime - op->startedAt;
    // Zero seconds counts as finished and avoids the division. With 2 seconds set, 1 elapsed gives
    // a share of 0.5 and a progress of 0.45.
    float share = backgroundLoadSeconds <= 0 ? 1.0f : static_cast<float>(std::min(1.0, elapsed / backgroundLoadSeconds));
    // Never lets progress fall, even if the duration is raised midway.
    op->progress = std::max(op->progress, 0.9f * share);
    if (share >= 1.0f && op->activationAllowed) {
        backgroundLoad.reset();
        SwitchScene(op->sceneName);
        op->progress = 1.0f;
        op->done = true;
    }
}

namespace SceneManager {
// A second call before the switch overwrites the first name.
void LoadScene(std::string_view name) { In().pendingSceneLoad = std::string(name); }

std::shared_ptr<SceneLoadOperation> LoadSceneInBackground(std::string_view name) {
    auto& in = In();
    auto op = std::make_shared<SceneLoadOperation>();
    op->sceneName = std::string(name);
    op->startedAt = in.realtime;
    if (!SceneExists(name)) {
        Log::Error("cannot load the scene \"" + std::string(name) + "\": no such scene");
        return op;  // never completes, like a load that cannot start
    }
    if (in.backgroundLoad) Log::Warning("a background scene load replaces " + in.backgroundLoad->sceneName);
    // The operation replaced here is no longer advanced, so it stays not done.
    in.backgroundLoad = op;
    return op;
}

Scene GetActiveScene() { return In().activeScene; }

bool SceneExists(std::string_view name) { return !Resources::Resolve(ScenePath(name)).empty(); }

void SetBackgroundLoadSeconds(double seconds) { In().backgroundLoadSeconds = std::max(0.0, seconds); }

CallbackList<const Scene&, const Scene&>& activeSceneChanged() { return In().activeSceneChanged; }
}  // namespace SceneManager

}  // namespace engine
