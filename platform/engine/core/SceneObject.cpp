/*
 * Holds an object's components and carries its active state to them and to its children. The
 * constructor puts the transform first, Attach adds the others and wakes them if the object is
 * active, and SetActive calls PropagateActive when the effective state changes. Component code
 * runs in the midst of these steps and may hide or destroy the object, so they watch it through
 * Ref handles and test its state again. The Find functions search the engine's objects and return
 * active ones.
 */
#include "platform/engine/core/SceneObject.h"

#include "platform/engine/core/Component.h"
#include "platform/engine/core/ComponentType.h"
#include "platform/engine/core/EngineInternals.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/core/ObjectBuilder.h"

namespace engine {

SceneObject::SceneObject(std::string n, bool uiRect) : name(std::move(n)) {
    std::unique_ptr<Transform> t = uiRect ? std::make_unique<UiRect>() : std::make_unique<Transform>();
    transform_ = t.get();
    t->sceneObject_ = this;
    t->transform_ = t.get();
    // The transform does not pass through Attach, so it is marked created and enabled here, and
    // PropagateActive will not call OnCreated on it.
    t->created_ = true;
    t->enabledState_ = true;
    components_.push_back(std::move(t));
}

SceneObject::~SceneObject() {
    // Components before the transform they may point at.
    while (components_.size() > 1) components_.pop_back();
}

SceneObject* SceneObject::Create(std::string name, SceneObject* parent, bool uiRect) {
    auto& in = Engine::Current().internals();
    // The constructor is private, which puts it out of reach of make_unique.
    std::unique_ptr<SceneObject> owned(new SceneObject(std::move(name), uiRect));
    SceneObject* raw = owned.get();
    in.RegisterObject(std::move(owned));
    if (parent) raw->transform_->SetParent(&parent->transform(), false);
    return raw;
}

bool SceneObject::activeInHierarchy() const {
    for (const SceneObject* o = this; o; o = o->Parent())
        if (!o->activeSelf_) return false;
    return true;
}

SceneObject* SceneObject::Parent() const {
    Transform* p = transform_->parent();
    return p ? &p->sceneObject() : nullptr;
}

int SceneObject::ChildCount() const { return transform_->childCount(); }

SceneObject* SceneObject::ChildAt(int index) const {
    Transform* t = transform_->GetChild(index);
    return t ? &t->sceneObject() : nullptr;
}

bool SceneObject::keptAcrossLoads() const { return sceneHandle_ == builder::kPersistentScene; }

void SceneObject::SetActive(bool active) {
    if (activeSelf_ == active) return;
    // Showing a child of a hidden parent changes activeSelf_ but leaves the effective state false
    // before and after, so no component is told.
    bool was = activeInHierarchy();
    activeSelf_ = active;
    bool now = activeInHierarchy();
    if (was != now) PropagateActive(now);
}

void SceneObject::PropagateActive(bool now) {
    // A call-in may hide, show or even destroy this object at once: check through a handle.
    Ref<SceneObject> self(this);
    for (size_t i = 0; self && i < components_.size(); ++i) {
        // If a call-in flipped the state back, the nested SetActive has already spread the newer
        // state, and going on would undo it.
        if (activeInHierarchy() != now || destroying_) return;
        Component* c = components_[i].get();
        if (c->destroying_) continue;
        if (now) {
            // A component attached while the object was inactive gets its OnCreated here, on the
            // first activation; later ones just enable it.
            if (!c->created_) {
                c->created_ = true;
                c->OnCreated();
                if (!self) return;
            }
            // Tested again because OnCreated may have disabled or destroyed the component or
            // hidden the object.
            if (c->enabled_ && !c->destroying_ && activeInHierarchy()) c->SetEnabledState(true);
        } else if (c->enabledState_ && c != transform_) {
            // The transform is left out and stays enabled while its object is hidden.
            c->SetEnabledState(false);
        }
    }
    // Children may be added or removed by the call-ins: index, and re-check each.
    for (int i = 0; self && i < transform_->childCount(); ++i) {
        SceneObject& child = transform_->GetChild(i)->sceneObject();
        // A child switched off by its own flag is inactive either way, so nothing changes for it
        // or its descendants.
        if (child.activeSelf_ && !child.destroying_) child.PropagateActive(now);
    }
}

void SceneObject::Attach(std::unique_ptr<Component> component, uint8_t frameCallIns) {
    Component* c = component.get();
    c->sceneObject_ = this;
    c->transform_ = transform_;
    componentCallIns_ |= frameCallIns;
    components_.push_back(std::move(component));
    Engine::Current().internals().RegisterBehaviour(c, frameCallIns);
    // On an inactive object the component stays uncreated until PropagateActive reaches it.
    if (activeInHierarchy() && !destroying_) {
        // OnCreated may destroy this very object at once: look again through handles.
        Ref<Component> alive(c);
        // Set before the call, so that hiding and showing the object from within OnCreated does
        // not create the component twice.
        c->created_ = true;
        c->OnCreated();
        if (alive && c->enabled_ && !c->destroying_ && activeInHierarchy()) c->SetEnabledState(true);
    }
}

Component* SceneObject::AddComponent(const ComponentType& type) {
    std::unique_ptr<Component> c = type.create();
    Component* raw = c.get();
    Attach(std::move(c), type.frameCallIns);
    return raw;
}

// Defined here because the header's templates need it where Component is only forward declared.
bool SceneObject::IsDead(const Component& c) { return c.destroying_; }

bool SceneObject::CallMethod(std::string_view method) {
    bool any = false;
    // The |= does not short-circuit, so components after the first match are called too.
    for (size_t i = 0; i < components_.size(); ++i) any |= components_[i]->CallMethod(method);
    return any;
}

SceneObject* SceneObject::Find(std::string_view nameOrPath) {
    auto& engine = Engine::Current();
    if (nameOrPath.find('/') != std::string_view::npos) {
        size_t slash = nameOrPath.find('/');
        // "Canvas/Menu/Play" looks for a root named "Canvas" and hands "Menu/Play" to its
        // transform. If that root lacks the path, another root of the same name is tried.
        std::string_view rootName = nameOrPath.substr(0, slash);
        for (SceneObject* root : engine.RootObjects()) {
            if (root->name != rootName || !root->activeInHierarchy()) continue;
            if (Transform* t = root->transform().Find(nameOrPath.substr(slash + 1)); t && t->sceneObject().activeInHierarchy())
                return &t->sceneObject();
        }
        return nullptr;
    }
    for (SceneObject* o : engine.AllObjects())
        if (o->name == nameOrPath && o->activeInHierarchy()) return o;
    return nullptr;
}

SceneObject* SceneObject::FindWithTag(std::string_view tag) {
    for (SceneObject* o : Engine::Current().AllObjects())
        if (o->tag == tag && o->activeInHierarchy()) return o;
    return nullptr;
}

std::vector<SceneObject*> SceneObject::FindAllWithTag(std::string_view tag) {
    std::vector<SceneObject*> out;
    for (SceneObject* o : Engine::Current().AllObjects())
        if (o->tag == tag && o->activeInHierarchy()) out.push_back(o);
    return out;
}

}  // namespace engine
