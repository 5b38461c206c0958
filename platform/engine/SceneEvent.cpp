/*
 * Resolves a call authored in scene data by its names each time the event fires, on one component
 * type or on the whole target object, and logs a warning when nothing takes it.
 */
#include "platform/engine/SceneEvent.h"

#include "platform/engine/ComponentType.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Log.h"

namespace engine {

void BoundCall::Call() const {
    GameObject* o = target.Get();
    if (!o) {
        Log::Warning("event call \"" + method + "\": its target object is gone");
        return;
    }
    if (component.empty()) {
        if (!o->SendMessage(method)) Log::Warning("event call: no component of \"" + o->name + "\" has \"" + method + "\"");
        return;
    }
    // The first component of that type to accept the method ends the search, so a second one of
    // the same type is not called.
    for (const auto& c : o->components()) {
        const ComponentType* type = ComponentTypeOf(*c);
        if (type && type->name == component && c->CallMethod(method)) return;
    }
    Log::Warning("event call: \"" + o->name + "\" has no " + component + "." + method);
}

}  // namespace engine
