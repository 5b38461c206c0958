/*
 * Keeps a component's enabled flag, its lifecycle callbacks and its timed calls by method name.
 * SetEnabled records the wish and, on an active object, turns it into Awake, OnEnable or
 * OnDisable. Timed calls wait in one list shared by the whole engine, so cancelling and querying
 * scan it for entries aimed at this component.
 */
#include "platform/engine/Component.h"

#include "platform/engine/ComponentType.h"
#include "platform/engine/EngineInternals.h"
#include "platform/engine/Log.h"

namespace engine {

Component::~Component() = default;

Transform& Component::transform() const { return gameObject_->transform(); }
const std::string& Component::name() const { return gameObject_->name; }

void Component::SetEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    // The flag is already stored, so a change on an inactive object is remembered without running
    // callbacks.
    if (destroying_ || !gameObject_->activeInHierarchy()) return;
    if (enabled && !awoken_) {
        awoken_ = true;
        Awake();
    }
    SetEnabledState(enabled);
}

void Component::SetEnabledState(bool on) {
    // Repeated requests stop here, so OnEnable and OnDisable strictly alternate.
    if (enabledState_ == on) return;
    enabledState_ = on;
    if (on) OnEnable();
    else OnDisable();
}

bool Component::CallMethod(std::string_view method) {
    const ComponentType* type = ComponentTypeOf(*this);
    if (!type) return false;
    const MethodInfo* m = type->FindMethod(method);
    if (!m) return false;
    m->call(this);
    return true;
}

void Component::Invoke(std::string_view method, float delaySeconds) {
    auto& in = Engine::Current().internals();
    // The name is not checked here. The -1 marks a single call; InvokeRepeating clamps its
    // interval to zero or more, so the two never clash.
    in.delayedCalls.push_back({Ref<Component>(this), std::string(method), in.time + std::max(0.0f, delaySeconds), -1, false});
}

void Component::InvokeRepeating(std::string_view method, float delaySeconds, float repeatSeconds) {
    auto& in = Engine::Current().internals();
    in.delayedCalls.push_back(
        {Ref<Component>(this), std::string(method), in.time + std::max(0.0f, delaySeconds), std::max(0.0f, repeatSeconds), false});
}

void Component::CancelInvoke(std::string_view method) {
    // Entries are only flagged, not erased, which is why IsInvoking skips cancelled ones.
    for (auto& c : Engine::Current().internals().delayedCalls)
        if (c.target.Get() == this && c.method == method) c.cancelled = true;
}

void Component::CancelInvoke() {
    for (auto& c : Engine::Current().internals().delayedCalls)
        if (c.target.Get() == this) c.cancelled = true;
}

bool Component::IsInvoking(std::string_view method) const {
    for (const auto& c : Engine::Current().internals().delayedCalls)
        if (!c.cancelled && c.target.Get() == this && c.method == method) return true;
    return false;
}

}  // namespace engine
