#pragma once
// A behaviour attached to a SceneObject. The engine calls these call-ins:
//   OnCreated         once, when the object is first active (created): siblings may not exist
//                     yet while a scene or template is still being built, fields are already set.
//   OnEnable          each time the component becomes enabled and its object active in hierarchy.
//   Start             once, before the first Update: all siblings exist.
//   Update            once a frame while enabled and active.
//   AfterAnimation    once a frame after animation and IK.
//   OnDisable         each time it stops being enabled-and-active (also before OnDestroy).
//   OnDestroy         once, when the component or its object is destroyed.
//   OnTriggerEntered  when a collider of this object starts to overlap a trigger (or is one).
//   OnIKPass          during the animator's IK pass, per layer.
//   OnAppPaused       when the app is paused (true) or resumed (false).
// Showing or hiding an object runs OnEnable/OnDisable within that same call.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/core/MethodArgument.h"
#include "platform/engine/core/Object.h"
#include "platform/engine/core/Routine.h"

namespace engine {

class SceneObject;
class Transform;
class Collider;

class Component : public Object {
public:
    ~Component() override;

    virtual void OnCreated() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void AfterAnimation() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnTriggerEntered(Collider& /*other*/) {}
    virtual void OnIKPass(int /*layerIndex*/) {}
    virtual void OnAppPaused(bool /*paused*/) {}

    SceneObject& sceneObject() const { return *sceneObject_; }
    Transform& transform() const;
    const std::string& name() const;

    bool enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    bool isActiveAndEnabled() const { return enabledState_; }

    template <class T> T* GetComponent() const;
    template <class T> T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T> T* GetComponentInParent() const;

    // Runs the sequence up to its first wait now; it then resumes in the frame loop until it
    // ends, is stopped, or this component's object is destroyed.
    RoutineId StartRoutine(Routine routine);
    void StopRoutine(RoutineId id);
    void StopAllRoutines();

    // Delayed calls of a registered method by name, on the scaled clock.
    void CallLater(std::string_view method, float delaySeconds);
    void CallRepeating(std::string_view method, float delaySeconds, float repeatSeconds);
    void CancelCalls(std::string_view method);
    void CancelCalls();
    bool IsCallPending(std::string_view method) const;

    // Calls a registered method by name on this component; false when it has none.
    bool CallMethod(std::string_view method);
    // The same with the one argument a bound call carries (none, an integer or a text); only a
    // method taking that kind of argument answers.
    bool CallMethod(std::string_view method, const MethodArgument& argument);

private:
    friend class SceneObject;
    friend class Engine;
    void SetEnabledState(bool on);  // runs OnEnable / OnDisable on a change
    SceneObject* sceneObject_ = nullptr;
    Transform* transform_ = nullptr;  // its object's, kept here: read by nearly every call-in
    bool enabled_ = true;
    bool created_ = false;
    bool started_ = false;
    bool enabledState_ = false;
    bool destroying_ = false;
    static constexpr uint32_t kNoSlot = UINT32_MAX;
    // Places in the engine's call-in lists (see Engine::Internals).
    uint32_t behaviourSlot_ = kNoSlot, startSlot_ = kNoSlot, updateSlot_ = kNoSlot, afterAnimationSlot_ = kNoSlot;
};

}  // namespace engine

#include "platform/engine/core/SceneObject.h"

namespace engine {
inline Transform& Component::transform() const { return *transform_; }
template <class T> T* Component::GetComponent() const { return sceneObject_->GetComponent<T>(); }
template <class T> T* Component::GetComponentInChildren(bool includeInactive) const {
    return sceneObject_->GetComponentInChildren<T>(includeInactive);
}
template <class T> T* Component::GetComponentInParent() const { return sceneObject_->GetComponentInParent<T>(); }
}  // namespace engine
