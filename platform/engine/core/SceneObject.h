#pragma once
// A node of the scene graph: name, tag, active flag, one Transform, its components.
// Objects belong to the engine; destroy them with engine::Destroy.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/core/FrameCallIns.h"
#include "platform/engine/core/Object.h"

namespace engine {

class Component;
class Transform;
struct ComponentType;

class SceneObject : public Object {
public:
    // Creates an active object in the active scene (or under `parent`).
    static SceneObject* Create(std::string name = "SceneObject", SceneObject* parent = nullptr, bool uiRect = false);
    ~SceneObject() override;

    std::string name;
    std::string tag = "Untagged";
    int layer = 0;

    Transform& transform() const { return *transform_; }
    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const;
    void SetActive(bool active);
    bool CompareTag(std::string_view t) const { return tag == t; }

    // The scene this object belongs to; objects kept across loads report the persistent scene.
    int sceneHandle() const { return sceneHandle_; }
    bool keptAcrossLoads() const;
    bool isDestroying() const { return destroying_; }
    // Objects are numbered from 1 in the order this engine made them.
    uint64_t creationNumber() const { return creationNumber_; }

    template <class T> T* AddComponent() {
        auto owned = std::make_unique<T>();
        T* raw = owned.get();
        Attach(std::move(owned), FrameCallInsOf<T>());
        return raw;
    }
    Component* AddComponent(const ComponentType& type);

    template <class T> T* GetComponent() const {
        for (const auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !IsDead(*c)) return t;
        return nullptr;
    }
    template <class T> std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        for (const auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !IsDead(*c)) out.push_back(t);
        return out;
    }
    template <class T> T* GetComponentInChildren(bool includeInactive = false) const {
        T* found = nullptr;
        auto visit = [&](const SceneObject& o) {
            found = o.GetComponent<T>();
            return found == nullptr;
        };
        VisitTree(includeInactive, visit);
        return found;
    }
    template <class T> std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
        std::vector<T*> out;
        auto visit = [&](const SceneObject& o) {
            for (T* t : o.GetComponents<T>()) out.push_back(t);
            return true;
        };
        VisitTree(includeInactive, visit);
        return out;
    }
    template <class T> T* GetComponentInParent() const {
        for (const SceneObject* o = this; o; o = o->Parent())
            if (T* t = o->GetComponent<T>()) return t;
        return nullptr;
    }
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
    // The call-ins any component ever attached here takes (FrameCallIn bits; a removed
    // component's stay counted).
    uint8_t componentCallIns() const { return componentCallIns_; }

    SceneObject* Parent() const;
    int ChildCount() const;
    SceneObject* ChildAt(int index) const;  // null when out of range

    // Calls a registered method of that name on every component that has one.
    bool CallMethod(std::string_view method);

    // First active object with this name, or a '/'-separated path from a root.
    static SceneObject* Find(std::string_view nameOrPath);
    static SceneObject* FindWithTag(std::string_view tag);
    static std::vector<SceneObject*> FindAllWithTag(std::string_view tag);

private:
    friend class Engine;
    friend class Transform;
    friend class Component;
    friend void KeepAcrossScenes(SceneObject&);
    SceneObject(std::string name, bool uiRect);
    void Attach(std::unique_ptr<Component> component, uint8_t frameCallIns);
    void PropagateActive(bool nowActive);
    static bool IsDead(const Component& c);
    // Pre-order walk; `visit` returns false to stop. Returns false once stopped.
    template <class F> bool VisitTree(bool includeInactive, F& visit) const;

    Transform* transform_ = nullptr;
    std::vector<std::unique_ptr<Component>> components_;
    bool activeSelf_ = true;
    bool destroying_ = false;
    uint8_t componentCallIns_ = 0;
    int sceneHandle_ = 0;
    size_t storeSlot_ = 0;
    uint64_t creationNumber_ = 0;
};

template <class F> bool SceneObject::VisitTree(bool includeInactive, F& visit) const {
    if (!includeInactive && !activeInHierarchy()) return true;
    if (!visit(*this)) return false;
    for (int i = 0, n = ChildCount(); i < n; ++i)
        if (!ChildAt(i)->VisitTree(includeInactive, visit)) return false;
    return true;
}
}  // namespace engine

// Most users of objects need their transforms and components too.
#include "platform/engine/core/Transform.h"
