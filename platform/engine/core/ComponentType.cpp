/*
 * Holds the one table of component types shared by the program. RegisterComponentType fills it,
 * and lookups go by name or by a live component's dynamic type. The name map owns the records; the
 * type map only points at them.
 */
#include "platform/engine/core/ComponentType.h"

#include <map>
#include <unordered_map>

#include "platform/engine/core/Component.h"
#include "platform/engine/core/Log.h"

namespace engine {
namespace {
struct Registry {
    std::map<std::string, std::unique_ptr<ComponentType>, std::less<>> byName;
    std::unordered_map<std::type_index, const ComponentType*> byType;
};
Registry& TheRegistry() {
    static Registry r;
    return r;
}
}  // namespace

const MethodInfo* ComponentType::FindMethod(std::string_view method, size_t argumentKind) const {
    for (const auto& m : methods)
        if (m.name == method && m.argumentKind == argumentKind) return &m;
    return nullptr;
}

void RegisterComponentType(ComponentType type) {
    auto& r = TheRegistry();
    auto it = r.byName.find(type.name);
    if (it != r.byName.end()) {
        if (it->second->type != type.type) Log::Error("component type name registered twice: " + type.name);
        return;
    }
    auto owned = std::make_unique<ComponentType>(std::move(type));
    r.byType[owned->type] = owned.get();
    // Copied first, because the record is moved into the map in the same call that needs its name
    // as the key.
    std::string name = owned->name;
    r.byName.emplace(std::move(name), std::move(owned));
}

const ComponentType* FindComponentType(std::string_view name) {
    auto& r = TheRegistry();
    auto it = r.byName.find(name);
    return it == r.byName.end() ? nullptr : it->second.get();
}

const ComponentType* ComponentTypeOf(const Component& component) {
    auto& r = TheRegistry();
    // typeid sees the most derived class, so an unregistered subclass of a registered type gives
    // null.
    auto it = r.byType.find(typeid(component));
    return it == r.byType.end() ? nullptr : it->second;
}

}  // namespace engine
