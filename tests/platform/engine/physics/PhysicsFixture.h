#pragma once
// Small scene pieces shared by the physics tests.
#include <string>
#include <vector>

#include "platform/engine/core/SceneObject.h"
#include "platform/engine/core/Transform.h"
#include "platform/engine/physics/Collider.h"
#include "platform/engine/physics/Rigidbody.h"

namespace physicstest {

// Remembers every trigger enter its object receives, by the other collider's object name.
class TriggerLog : public engine::Component {
public:
    std::vector<std::string> entered;
    void OnTriggerEntered(engine::Collider& other) override { entered.push_back(other.sceneObject().name); }
    int Count(const std::string& name) const {
        int n = 0;
        for (const auto& e : entered) n += e == name;
        return n;
    }
};

inline engine::SceneObject* Box(const std::string& name, engine::Vector3 at, engine::Vector3 size, bool trigger) {
    auto* o = engine::SceneObject::Create(name);
    o->transform().SetPosition(at);
    auto* c = o->AddComponent<engine::BoxCollider>();
    c->size = size;
    c->isTrigger = trigger;
    return o;
}

}  // namespace physicstest
