#pragma once
// Pointer events of the UI event system and the handler interfaces a component implements
// to receive them. One PointerEventData lives per pointer id from press to release; a
// handler may set pointerPress and pointerDrag, and the event system then sends the rest
// of the gesture (drags, up, click, end drag) to the objects it set.
#include <vector>

#include "platform/engine/core/Math.h"
#include "platform/engine/core/Object.h"
#include "platform/engine/core/SceneObject.h"

namespace engine {

struct PointerEventData {
    int pointerId = -1;
    Vector2 position;                        // screen pixels, origin bottom-left
    Vector2 delta;                           // movement since the previous event of this pointer
    Vector2 pressPosition;                   // where the pointer went down
    Ref<SceneObject> pointerEnter;           // the object the pointer is over (its handler chain root)
    Ref<SceneObject> pointerPress;           // receives up and click
    Ref<SceneObject> rawPointerPress;        // what the press hit, handler or not
    Ref<SceneObject> pointerDrag;            // receives begin drag, drag, end drag
    Ref<SceneObject> pointerCurrentRaycast;  // topmost raycast target under the pointer now
    Ref<SceneObject> pointerPressRaycast;    // topmost raycast target when pressed
    std::vector<Ref<SceneObject>> hovered;   // every object that got enter and not yet exit
    bool eligibleForClick = false;
    bool dragging = false;
    bool pressed = false;  // the pointer is down
    int clickCount = 0;
    double clickTime = 0;  // unscaled seconds of the last click
    bool used = false;     // a handler may mark the event as consumed
    bool IsPointerMoving() const { return delta.x != 0 || delta.y != 0; }
};

class IPointerDownHandler {
public:
    virtual ~IPointerDownHandler() = default;
    virtual void OnPointerDown(PointerEventData& eventData) = 0;
};
class IPointerUpHandler {
public:
    virtual ~IPointerUpHandler() = default;
    virtual void OnPointerUp(PointerEventData& eventData) = 0;
};
class IPointerClickHandler {
public:
    virtual ~IPointerClickHandler() = default;
    virtual void OnPointerClick(PointerEventData& eventData) = 0;
};
class IPointerEnterHandler {
public:
    virtual ~IPointerEnterHandler() = default;
    virtual void OnPointerEnter(PointerEventData& eventData) = 0;
};
class IPointerExitHandler {
public:
    virtual ~IPointerExitHandler() = default;
    virtual void OnPointerExit(PointerEventData& eventData) = 0;
};
class IBeginDragHandler {
public:
    virtual ~IBeginDragHandler() = default;
    virtual void OnBeginDrag(PointerEventData& eventData) = 0;
};
class IDragHandler {
public:
    virtual ~IDragHandler() = default;
    virtual void OnDrag(PointerEventData& eventData) = 0;
};
class IEndDragHandler {
public:
    virtual ~IEndDragHandler() = default;
    virtual void OnEndDrag(PointerEventData& eventData) = 0;
};

namespace PointerEvents {
// Sends the event to every enabled component of `target` that implements H; returns
// whether one did. Components that turn the object off midway stop the rest.
template <class H> bool Execute(SceneObject* target, PointerEventData& data, void (H::*handler)(PointerEventData&)) {
    if (!target || !target->activeInHierarchy()) return false;
    // Handlers may add or remove components: send to the ones there now (through handles,
    // so one a handler destroyed is passed over). An object's few are listed on the stack.
    constexpr size_t kFew = 16;
    const auto& components = target->components();
    const size_t count = components.size();
    Ref<Component> few[kFew];
    std::vector<Ref<Component>> many(count > kFew ? count : 0);
    Ref<Component>* list = count > kFew ? many.data() : few;
    for (size_t i = 0; i < count; ++i) list[i] = components[i].get();
    const Ref<SceneObject> self(target);
    bool handled = false;
    for (size_t i = 0; i < count; ++i) {
        Component* c = list[i].Get();
        if (!c) continue;
        if (!c->isActiveAndEnabled()) continue;
        if (auto* h = dynamic_cast<H*>(c)) {
            (h->*handler)(data);
            handled = true;
            if (!self || !target->activeInHierarchy()) break;
        }
    }
    return handled;
}
// The object itself or its nearest ancestor with an enabled H handler; null when none.
template <class H> SceneObject* FindHandler(SceneObject* start) {
    for (SceneObject* o = start; o; o = o->Parent()) {
        if (!o->activeInHierarchy()) continue;
        for (const auto& c : o->components())
            if (c->isActiveAndEnabled() && dynamic_cast<H*>(c.get())) return o;
    }
    return nullptr;
}
// Sends to the nearest handler up the tree from `start`; returns that object or null.
template <class H>
SceneObject* ExecuteHierarchy(SceneObject* start, PointerEventData& data, void (H::*handler)(PointerEventData&)) {
    SceneObject* target = FindHandler<H>(start);
    if (target) Execute<H>(target, data, handler);
    return target;
}
}  // namespace PointerEvents

}  // namespace engine
