#include "platform/engine/core/SceneObject.h"

#include "platform/engine/core/Component.h"
#include "platform/engine/core/ComponentType.h"
#include "platform/engine/core/EngineInternals.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/core/ObjectBuilder.h"

namespace engine {

GameObject::GameObject(std::string n, bool rectTransform) : name(std::move(n)) {
    std::unique_ptr<Transform> t = rectTransform ? std::make_unique<RectTransform>() : std::make_unique<Transform>();
    transform_ = t.get();
    t->gameObject_ = this;
    t->transform_ = t.get();
    t->awoken_ = true;
    t->enabledState_ = true;
    components_.push_back(std::move(t));
}

GameObject::~GameObject() {
    // Components before the transform they may point at.
    while (components_.size() > 1) components_.pop_back();
}

GameObject* GameObject::Create(std::string name, GameObject* parent, bool rectTransform) {
    auto& in = Engine::Current().internals();
    std::unique_ptr<GameObject> owned(new GameObject(std::move(name), rectTransform));
    GameObject* raw = owned.get();
    in.RegisterObject(std::move(owned));
    if (parent) raw->transform_->SetParent(&parent->transform(), false);
    return raw;
}

bool GameObject::activeInHierarchy() const {
    for (const GameObject* o = this; o; o = o->Parent())
        if (!o->activeSelf_) return false;
    return true;
}

GameObject* GameObject::Parent() const {
    Transform* p = transform_->parent();
    return p ? &p->gameObject() : nullptr;
}

int GameObject::ChildCount() const { return transform_->childCount(); }

GameObject* GameObject::ChildAt(int index) const {
    Transform* t = transform_->GetChild(index);
    return t ? &t->gameObject() : nullptr;
}

bool GameObject::keptAcrossLoads() const { return sceneHandle_ == builder::kPersistentScene; }

void GameObject::SetActive(bool active) {
    if (activeSelf_ == active) return;
    bool was = activeInHierarchy();
    activeSelf_ = active;
    bool now = activeInHierarchy();
    if (was != now) PropagateActive(now);
}

void GameObject::PropagateActive(bool now) {
    // A call-in may hide, show or even destroy this object at once: check through a handle.
    Ref<GameObject> self(this);
    for (size_t i = 0; self && i < components_.size(); ++i) {
        if (activeInHierarchy() != now || destroying_) return;
        Component* c = components_[i].get();
        if (c->destroying_) continue;
        if (now) {
            if (!c->awoken_) {
                c->awoken_ = true;
                c->Awake();
                if (!self) return;
            }
            if (c->enabled_ && !c->destroying_ && activeInHierarchy()) c->SetEnabledState(true);
        } else if (c->enabledState_ && c != transform_) {
            c->SetEnabledState(false);
        }
    }
    // Children may be added or removed by the call-ins: index, and re-check each.
    for (int i = 0; self && i < transform_->childCount(); ++i) {
        GameObject& child = transform_->GetChild(i)->gameObject();
        if (child.activeSelf_ && !child.destroying_) child.PropagateActive(now);
    }
}

void GameObject::Attach(std::unique_ptr<Component> component, uint8_t frameCallIns) {
    Component* c = component.get();
    c->gameObject_ = this;
    c->transform_ = transform_;
    componentCallIns_ |= frameCallIns;
    components_.push_back(std::move(component));
    Engine::Current().internals().RegisterBehaviour(c, frameCallIns);
    if (activeInHierarchy() && !destroying_) {
        // Awake may destroy this very object at once: look again through handles.
        Ref<Component> alive(c);
        c->awoken_ = true;
        c->Awake();
        if (alive && c->enabled_ && !c->destroying_ && activeInHierarchy()) c->SetEnabledState(true);
    }
}

Component* GameObject::AddComponent(const ComponentType& type) {
    std::unique_ptr<Component> c = type.create();
    Component* raw = c.get();
    Attach(std::move(c), type.frameCallIns);
    return raw;
}

bool GameObject::IsDead(const Component& c) { return c.destroying_; }

bool GameObject::SendMessage(std::string_view method) {
    bool any = false;
    for (size_t i = 0; i < components_.size(); ++i) any |= components_[i]->CallMethod(method);
    return any;
}

GameObject* GameObject::Find(std::string_view nameOrPath) {
    auto& engine = Engine::Current();
    if (nameOrPath.find('/') != std::string_view::npos) {
        size_t slash = nameOrPath.find('/');
        std::string_view rootName = nameOrPath.substr(0, slash);
        for (GameObject* root : engine.RootObjects()) {
            if (root->name != rootName || !root->activeInHierarchy()) continue;
            if (Transform* t = root->transform().Find(nameOrPath.substr(slash + 1)); t && t->gameObject().activeInHierarchy())
                return &t->gameObject();
        }
        return nullptr;
    }
    for (GameObject* o : engine.AllObjects())
        if (o->name == nameOrPath && o->activeInHierarchy()) return o;
    return nullptr;
}

GameObject* GameObject::FindWithTag(std::string_view tag) {
    for (GameObject* o : Engine::Current().AllObjects())
        if (o->tag == tag && o->activeInHierarchy()) return o;
    return nullptr;
}

std::vector<GameObject*> GameObject::FindGameObjectsWithTag(std::string_view tag) {
    std::vector<GameObject*> out;
    for (GameObject* o : Engine::Current().AllObjects())
        if (o->tag == tag && o->activeInHierarchy()) out.push_back(o);
    return out;
}

}  // namespace engine
