/*
 * Reaches components through the reflection tables registered for their types, so callers need no
 * class definition. Setting a field runs its reader on JSON; the queries run its writer and
 * inspect what comes out. An unregistered type or unknown field gives null, false or 0.
 */
#include "game/rider/ComponentLinks.h"

#include <string>

#include "platform/engine/core/Component.h"
#include "platform/engine/core/ComponentType.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/core/Reflection.h"
#include "platform/engine/core/SceneObject.h"

namespace links {

namespace {
const engine::FieldInfo* FindField(const engine::Component& component, std::string_view field) {
    const engine::ComponentType* type = engine::ComponentTypeOf(component);
    if (!type) return nullptr;
    for (const auto& f : type->fields)
        if (f.name == field) return &f;
    return nullptr;
}
}  // namespace

engine::Component* FindComponentNamed(const engine::SceneObject& object, std::string_view typeName) {
    for (const auto& c : object.components()) {
        const engine::ComponentType* type = engine::ComponentTypeOf(*c);
        // Components of an object already being destroyed are passed over. The caller does not own
        // the result.
        if (type && type->name == typeName && !c->sceneObject().isDestroying()) return c.get();
    }
    return nullptr;
}

bool SetField(engine::Component& component, std::string_view field, const engine::Json& value) {
    const engine::FieldInfo* f = FindField(component, field);
    if (!f) {
        std::string message = "no field \"";
        message.append(field).append("\" on the component of ").append(component.sceneObject().name);
        engine::Log::Warning(message);
        return false;
    }
    engine::ReadContext ctx{"", component.sceneObject().name};
    f->read(&component, value, ctx);
    // A known field still gives false when its reader counted an error in the value.
    return ctx.errors == 0;
}

engine::SceneObject* ReferencedObject(const engine::Component& component, std::string_view field) {
    const engine::FieldInfo* f = FindField(component, field);
    if (!f) return nullptr;
    const engine::SceneObject* target = nullptr;
    engine::WriteContext ctx;
    // The writer hands the referenced object to this hook, which keeps the pointer and returns a
    // dummy value. If the hook is not called, the result stays null.
    ctx.encodeObject = [&target](const engine::SceneObject* o) {
        target = o;
        return engine::Json();
    };
    engine::Json ignored;
    f->write(&component, ignored, ctx);
    return const_cast<engine::SceneObject*>(target);
}

int ListLength(const engine::Component& component, std::string_view field) {
    const engine::FieldInfo* f = FindField(component, field);
    if (!f) return 0;
    engine::WriteContext ctx;
    engine::Json value;
    // The whole list is serialized just to be counted, so the cost grows with its contents.
    f->write(&component, value, ctx);
    return value.is_array() ? static_cast<int>(value.size()) : 0;
}

}  // namespace links
