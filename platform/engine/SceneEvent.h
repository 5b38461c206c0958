#pragma once
// An event a widget raises (a click, a changed value): calls bound in scene data first, in
// their authored order, then the listeners added in code, in the order added.
//
//   "onClick": {"calls": [{"target": "Canvas/Menu", "component": "Zelk_MainMenu", "method": "PlayGame"}]}
//
// A bound call names a registered method without arguments on the target object (on the
// named component type, or on every component that has it when no type is given).
#include <string>
#include <vector>

#include "platform/engine/CallbackList.h"
#include "platform/engine/Object.h"
#include "platform/engine/Reflection.h"

namespace engine {

class GameObject;

struct BoundCall {
    Ref<GameObject> target;
    std::string component;  // empty: every component of the target with that method
    std::string method;
    static void Fields(FieldList<BoundCall>& f) {
        f.Add("target", &BoundCall::target).Add("component", &BoundCall::component).Add("method", &BoundCall::method);
    }
    // Logs and does nothing when the target is gone or has no such method.
    void Call() const;
};

template <class... Args>
class SceneEvent {
public:
    CallbackId AddListener(typename CallbackList<Args...>::Callback fn) { return listeners_.Add(std::move(fn)); }
    bool RemoveListener(CallbackId id) { return listeners_.Remove(id); }
    // Removes the listeners added in code; bound calls stay, as they are part of the scene.
    void RemoveAllListeners() { listeners_.Clear(); }
    size_t ListenerCount() const { return listeners_.Count(); }

    void Invoke(Args... args) {
        for (const auto& call : calls) call.Call();
        listeners_.Raise(args...);
    }

    std::vector<BoundCall> calls;
    static void Fields(FieldList<SceneEvent>& f) { f.Add("calls", &SceneEvent::calls); }

private:
    CallbackList<Args...> listeners_;
};

}  // namespace engine
