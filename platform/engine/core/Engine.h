#pragma once
// The engine: owns every object, runs the frame loop and its services.
//
// One frame, Engine::Step(realDt):
//   Input (UI pointer events) -> Physics (sync, step, trigger enters) -> Start, Update ->
//   Routines -> DelayedCalls -> Animation (state machines, events) -> IK -> AfterAnimation ->
//   EndOfFrame (end-of-frame routines, scene switch, destruction) -> Render.
// Services (physics, animation, UI, audio, web, ...) hook the phases they need.
#include <cstdint>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/engine/core/SceneObject.h"
#include "platform/engine/core/Template.h"

namespace engine {

enum class FramePhase { Input, Physics, Update, Routines, DelayedCalls, Animation, IK, AfterAnimation, EndOfFrame, Render };

class EngineService {
public:
    virtual ~EngineService() = default;
    virtual void OnPhase(FramePhase /*phase*/) {}
};

struct EngineConfig {
    std::string assetsDir;             // resources resolve below it; empty: the built-in assets folder
    std::string persistentDataFolder;  // empty: a folder under the user's data directory
    uint64_t seed = 12345;
    std::string identifier = "com.marlowood.zelkora";
    std::string version = "1.0.0";
    std::string productName = "Zelkora Delivery";
    int screenWidth = 1280;
    int screenHeight = 720;
    float screenDpi = 160;
};

class Engine {
public:
    explicit Engine(EngineConfig config = {});
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    static Engine& Current();
    static bool HasCurrent();

    void Step(double realDeltaSeconds);
    void StepFrames(int frames, double deltaSeconds);
    // Steps until the predicate holds or the frame limit passes; returns whether it held.
    template <class P> bool StepUntil(P&& predicate, int maxFrames, double deltaSeconds) {
        for (int i = 0; i < maxFrames; ++i) {
            if (predicate()) return true;
            Step(deltaSeconds);
        }
        return predicate();
    }

    template <class S> S& Service() {
        auto it = serviceIndex_.find(typeid(S));
        if (it != serviceIndex_.end()) return *static_cast<S*>(it->second);
        auto owned = std::make_unique<S>();
        S& ref = *owned;
        AddService(typeid(S), std::move(owned));
        return ref;
    }
    template <class S> S* FindService() const {
        auto it = serviceIndex_.find(typeid(S));
        return it == serviceIndex_.end() ? nullptr : static_cast<S*>(it->second);
    }

    const EngineConfig& config() const { return config_; }
    bool quitRequested() const { return quitRequested_; }
    void RequestQuit() { quitRequested_ = true; }
    // The app was paused or resumed (outside input: passes the door, OutsideInput.h);
    // sends OnAppPaused to every live component.
    void SetAppPaused(bool paused);
    void DeliverApplicationPaused(bool paused);  // past the door
    bool appPaused() const { return appPaused_; }

    // Every live object, roots and children alike, in creation order.
    std::vector<SceneObject*> AllObjects() const;
    std::vector<SceneObject*> RootObjects() const;

    FramePhase currentPhase() const { return phase_; }

    struct Internals;
    Internals& internals() { return *internals_; }

private:
    void AddService(std::type_index type, std::unique_ptr<EngineService> service);
    void RunPhase(FramePhase phase);

    EngineConfig config_;
    std::unique_ptr<Internals> internals_;
    std::vector<std::unique_ptr<EngineService>> services_;
    std::unordered_map<std::type_index, EngineService*> serviceIndex_;
    FramePhase phase_ = FramePhase::Input;
    bool quitRequested_ = false;
    bool appPaused_ = false;
};

// Builds a fresh copy of a template (or of a live object) and returns its root, active
// unless the template's root is authored inactive. References inside the copy point into
// the copy; references outside it are kept.
SceneObject* Spawn(const Template& tmpl, Transform* parent = nullptr);
SceneObject* Spawn(const Template& tmpl, Vector3 position, Quaternion rotation, Transform* parent = nullptr);
SceneObject* Spawn(const SceneObject& original, Transform* parent = nullptr);
SceneObject* Spawn(const SceneObject& original, Vector3 position, Quaternion rotation, Transform* parent = nullptr);
// Keeps `count` instances of `tmpl` built ahead (0: none), at most one built a frame at the
// frame's end, inactive, so that a Spawn of it that finds one ready only places and activates
// it: a large template costs its build in a quiet frame instead of the one that needs it.
// A ready instance is the same as a fresh one until it is taken; a scene switch drops them all.
void KeepReady(const Template& tmpl, int count);
// The same for the scene that loads next: the instances built by then go over to it at the
// switch (and belong to it from then on, not built again once taken); a later KeepReady of
// the template in that scene takes them over as its own.
void KeepReadyForNextScene(const Template& tmpl, int count);
// Instances of `tmpl` built ahead and waiting.
int ReadyCount(const Template& tmpl);

// Destroys at the end of this frame, or after `delaySeconds` of scaled time. Children go
// with their parent. Destroying a Transform destroys its object.
void Destroy(Object* target, float delaySeconds = 0);
void DestroyAtOnce(Object* target);
// Keeps a root object (and its children) alive across scene loads.
void KeepAcrossScenes(SceneObject& object);

template <class T> T* FindFirst(bool includeInactive = false) {
    for (SceneObject* o : Engine::Current().AllObjects()) {
        if (!includeInactive && !o->activeInHierarchy()) continue;
        if (T* t = o->GetComponent<T>(); t && (includeInactive || t->isActiveAndEnabled())) return t;
    }
    return nullptr;
}
template <class T> std::vector<T*> FindAll(bool includeInactive = false) {
    std::vector<T*> out;
    for (SceneObject* o : Engine::Current().AllObjects()) {
        if (!includeInactive && !o->activeInHierarchy()) continue;
        for (T* t : o->GetComponents<T>())
            if (includeInactive || t->isActiveAndEnabled()) out.push_back(t);
    }
    return out;
}

}  // namespace engine
