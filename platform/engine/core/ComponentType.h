#pragma once
// The registry of component types by name, for scenes, templates, delayed calls by name
// and animation events. Each layer registers its types once at start:
//   RegisterComponent<DetectPackage>("DetectPackage");
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "platform/engine/core/FrameCallIns.h"
#include "platform/engine/core/Reflection.h"

namespace engine {

class Component;

struct ComponentType {
    std::string name;
    std::type_index type = typeid(void);
    std::function<std::unique_ptr<Component>()> create;
    uint8_t frameCallIns = kEveryFrameCallIn;  // which per-frame call-ins its components take
    std::vector<FieldInfo> fields;
    std::vector<MethodInfo> methods;

    // The method of that name taking that kind of argument (0: none, see MethodArgument).
    const MethodInfo* FindMethod(std::string_view method, size_t argumentKind = 0) const;
};

void RegisterComponentType(ComponentType type);
const ComponentType* FindComponentType(std::string_view name);
const ComponentType* ComponentTypeOf(const Component& component);  // null when unregistered

template <class T> void RegisterComponent(std::string name) {
    ComponentType t;
    t.name = std::move(name);
    t.type = typeid(T);
    t.create = [] { return std::make_unique<T>(); };
    t.frameCallIns = FrameCallInsOf<T>();
    if constexpr (HasFields<T>::value) {
        FieldList<T> list;
        T::Fields(list);
        t.fields = std::move(list.fields);
        t.methods = std::move(list.methods);
    }
    RegisterComponentType(std::move(t));
}

}  // namespace engine
