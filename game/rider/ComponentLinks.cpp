#include "game/rider/ComponentLinks.h"

#include <string>

#include "platform/engine/core/Component.h"
#include "platform/engine/core/ComponentType.h"
#include "platform/engine/core/SceneObject.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/core/Reflection.h"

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

engine::Component* FindComponentNamed(const engine::GameObject& object, std::string_view typeName) {
    for (const auto& c : object.components()) {
        const engine::ComponentType* type = engine::ComponentTypeOf(*c);
        if (type && type->name == typeName && !c->gameObject().isDestroying()) return c.get();
    }
    return nullptr;
}

bool SetField(engine::Component& component, std::string_view field, const engine::Json& value) {
    const engine::FieldInfo* f = FindField(component, field);
    if (!f) {
        std::string message = "no field \"";
        message.append(field).append("\" on the component of ").append(component.gameObject().name);
        engine::Log::Warning(message);
        return false;
    }
    engine::ReadContext ctx{"", component.gameObject().name};
    f->read(&component, value, ctx);
    return ctx.errors == 0;
}

engine::GameObject* ReferencedObject(const engine::Component& component, std::string_view field) {
    const engine::FieldInfo* f = FindField(component, field);
    if (!f) return nullptr;
    const engine::GameObject* target = nullptr;
    engine::WriteContext ctx;
    ctx.encodeObject = [&target](const engine::GameObject* o) {
        target = o;
        return engine::Json();
    };
    engine::Json ignored;
    f->write(&component, ignored, ctx);
    return const_cast<engine::GameObject*>(target);
}

int ListLength(const engine::Component& component, std::string_view field) {
    const engine::FieldInfo* f = FindField(component, field);
    if (!f) return 0;
    engine::WriteContext ctx;
    engine::Json value;
    f->write(&component, value, ctx);
    return value.is_array() ? static_cast<int>(value.size()) : 0;
}

}  // namespace links
