#pragma once
// An event a widget raises (a click, a changed value): calls bound in scene data first, in
// their authored order, then the listeners added in code, in the order added.
//
//   "onClick": {"calls": [{"target": "Canvas/Menu", "component": "Zelk_MainMenu", "method": "PlayGame"}]}
//
// A bound call names a registered method on the target object (on the named component type,
// or on every component that has it when no type is given): one without arguments, or, with
// an "argument" member holding an integer or a text, one taking that value:
//
//   {"target": "Canvas/Demo", "component": "Zelk_Demo", "method": "UpdateScore", "argument": 10}
#include <limits>
#include <string>
#include <vector>

#include "platform/engine/core/CallbackList.h"
#include "platform/engine/core/Object.h"
#include "platform/engine/core/Reflection.h"

namespace engine {

class SceneObject;

template <> struct FieldCodec<MethodArgument> {
    static void Read(const Json& v, MethodArgument& out, ReadContext& ctx) {
        if (v.is_null()) {
            out = std::monostate{};
        } else if (v.is_number_integer() && v.get<long long>() >= std::numeric_limits<int32_t>::min() &&
                   v.get<long long>() <= std::numeric_limits<int32_t>::max()) {
            out = static_cast<int32_t>(v.get<long long>());
        } else if (v.is_string()) {
            out = v.get<std::string>();
        } else {
            ctx.Error("expected a 32-bit integer or a text argument, got " + v.dump());
        }
    }
    static Json Write(const MethodArgument& a, WriteContext&) {
        if (const auto* i = std::get_if<int32_t>(&a)) return *i;
        if (const auto* t = std::get_if<std::string>(&a)) return *t;
        return Json();
    }
};

struct BoundCall {
    Ref<SceneObject> target;
    std::string component;  // empty: every component of the target with that method
    std::string method;
    MethodArgument argument;  // none: a method without arguments
    static void Fields(FieldList<BoundCall>& f) {
        f.Add("target", &BoundCall::target)
            .Add("component", &BoundCall::component)
            .Add("method", &BoundCall::method)
            .Add("argument", &BoundCall::argument);
    }
    // Logs and does nothing when the target is gone or has no such method for the argument.
    void Call() const;

private:
    std::string Taking() const;  // the argument's kind, for messages
};

template <class... Args> class SceneEvent {
public:
    CallbackId AddListener(typename CallbackList<Args...>::Callback fn) { return listeners_.Add(std::move(fn)); }
    bool RemoveListener(CallbackId id) { return listeners_.Remove(id); }
    // Removes the listeners added in code; bound calls stay, as they are part of the scene.
    void RemoveAllListeners() { listeners_.Clear(); }
    size_t ListenerCount() const { return listeners_.Count(); }

    void Raise(Args... args) {
        for (const auto& call : calls) call.Call();
        listeners_.Raise(args...);
    }

    std::vector<BoundCall> calls;
    static void Fields(FieldList<SceneEvent>& f) { f.Add("calls", &SceneEvent::calls); }

private:
    CallbackList<Args...> listeners_;
};

}  // namespace engine
