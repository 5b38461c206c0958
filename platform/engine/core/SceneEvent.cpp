/*
 * Carries out one call bound in scene data by looking up the target and offering the method to its
 * components. With no component type given, each component gets the call; otherwise the first one
 * of that type to accept it ends the search.
 */
#include "platform/engine/core/SceneEvent.h"

#include "platform/engine/core/ComponentType.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/core/SceneObject.h"

namespace engine {

void BoundCall::Call() const {
    SceneObject* o = target.Get();
    if (!o) {
        Log::Warning("event call \"" + method + "\": its target object is gone");
        return;
    }
    if (component.empty()) {
        bool any = false;
        if (std::holds_alternative<std::monostate>(argument)) {
            any = o->CallMethod(method);
        } else {
            const auto& all = o->components();
            // The index and the fresh size() keep the loop valid if a called method adds
            // components.
            for (size_t i = 0; i < all.size(); ++i) any |= all[i]->CallMethod(method, argument);
        }
        if (!any) Log::Warning("event call: no component of \"" + o->name + "\" has \"" + method + "\"" + Taking());
        return;
    }
    for (const auto& c : o->components()) {
        const ComponentType* type = ComponentTypeOf(*c);
        // A false result moves on to the next component of the same type.
        if (type && type->name == component && c->CallMethod(method, argument)) return;
    }
    Log::Warning("event call: \"" + o->name + "\" has no " + component + "." + method + Taking());
}

std::string BoundCall::Taking() const {
    if (std::holds_alternative<int32_t>(argument)) return " taking an integer";
    if (std::holds_alternative<std::string>(argument)) return " taking a text";
    return "";
}

}  // namespace engine
