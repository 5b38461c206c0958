/*
 * Handles a component's enabled switch, calls to its registered methods by name, and its delayed
 * calls, which are queued in the current engine's internals.
 */
#include "platform/engine/core/Component.h"

#include "platform/engine/core/ComponentType.h"
#include "platform/engine/core/EngineInternals.h"
#include "platform/engine/core/Log.h"

namespace engine {

Component::~Component() = default;

const std::string& Component::name() const { return sceneObject_->name; }

void Component::SetEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    // On an inactive or dying object only the flag changes, and no call-in runs.
    if (destroying_ || !sceneObject_->activeInHierarchy()) return;
    if (enabled && !created_) {
        // Marked before the call, so a nested SetEnabled from OnCreated cannot run it a second
        // time.
        created_ = true;
        OnCreated();
    }
    SetEnabledState(enabled);
}

void Component::SetEnabledState(bool on) {
    // Ignoring an unchanged state keeps OnEnable and OnDisable strictly alternating.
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

bool Component::CallMethod(std::string_view method, const MethodArgument& argument) {
    // An empty argument goes to the plain overload; otherwise the variant's index selects a method
    // taking that kind.
    if (std::holds_alternative<std::monostate>(argument)) return CallMethod(method);
    const ComponentType* type = ComponentTypeOf(*this);
    const MethodInfo* m = type ? type->FindMethod(method, argument.index()) : nullptr;
    if (!m || !m->callWith) return false;
    m->callWith(this, argument);
    return true;
}

void Component::CallLater(std::string_view method, float delaySeconds) {
    auto& in = Engine::Current().internals();
    // The due time is absolute, and negative delays count as zero. The -1 sets a single call apart
    // from CallRepeating, whose interval is clamped to zero or more.
    in.delayedCalls.Add(*this, method, in.time + std::max(0.0f, delaySeconds), -1);
}

void Component::CallRepeating(std::string_view method, float delaySeconds, float repeatSeconds) {
    auto& in = Engine::Current().internals();
    in.delayedCalls.Add(*this, method, in.time + std::max(0.0f, delaySeconds), std::max(0.0f, repeatSeconds));
}

void Component::CancelCalls(std::string_view method) { Engine::Current().internals().delayedCalls.Cancel(*this, method); }

void Component::CancelCalls() { Engine::Current().internals().delayedCalls.CancelAll(*this); }

bool Component::IsCallPending(std::string_view method) const {
    return Engine::Current().internals().delayedCalls.Has(*this, method);
}

}  // namespace engine
