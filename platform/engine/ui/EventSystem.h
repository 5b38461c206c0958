#pragma once
// The UI event system: routes pointer input to the topmost raycast target.
//
// Input arrives as a queue (the front end or a test calls InjectPointer) and is processed in
// FramePhase::Input, one event at a time in the order queued. Per pointer id:
//   Down: enter/exit for the new hover target, then pointer down to the nearest down
//         handler up the tree from the hit (or, failing that, the nearest click handler),
//         which becomes pointerPress; the nearest drag handler becomes pointerDrag.
//   Move: delta = movement since this pointer's previous event; enter/exit; while pressed,
//         begin drag once the press has moved pixelDragThreshold pixels from where it went
//         down (pointerPress other than pointerDrag then gets its up and loses the click),
//         then drag to pointerDrag.
//   Up:   pointer up to pointerPress; click when the nearest click handler under the
//         pointer is still pointerPress; end drag when dragging; then exit from everything
//         hovered (a touch leaves when lifted).
// Hit testing: root canvases from the highest sortingOrder down, within a canvas the last
// drawn element first; an element takes raycasts when it has an enabled Graphic with
// raycastTarget on an active object, the point lies in its rect and no canvas group above
// it turns raycast blocking off.
#include <map>
#include <vector>

#include "platform/engine/core/Engine.h"
#include "platform/engine/core/PointerInput.h"
#include "platform/engine/ui/PointerEvents.h"

namespace engine {

class Canvas;

// What a pointer lands on: the topmost Graphic that takes raycasts.
struct UiHit {
    SceneObject* object = nullptr;  // the Graphic's object
    Canvas* canvas = nullptr;
    explicit operator bool() const { return object != nullptr; }
};

class EventSystem : public EngineService, public PointerReceiver {
public:
    static EventSystem& Current() { return Engine::Current().Service<EventSystem>(); }
    // Queues one pointer event from outside (through the engine's door, OutsideInput.h);
    // Cancel releases the pointer without a click.
    static void InjectPointer(int pointerId, PointerPhase phase, Vector2 screenPosition);

    // Queues past the door.
    void Inject(int pointerId, PointerPhase phase, Vector2 screenPosition) override;
    // Runs the queued events now (the frame loop does this in FramePhase::Input).
    void ProcessQueue();

    // The topmost raycast target at a screen point, or none.
    UiHit Raycast(Vector2 screenPosition) const;
    // Every raycast target at the point, topmost first.
    std::vector<UiHit> RaycastAll(Vector2 screenPosition) const;

    // The live data of a pointer that is down or hovering; null otherwise. Handlers and
    // code may change pointerPress and pointerDrag through it.
    PointerEventData* GetPointer(int pointerId);
    bool IsPointerOverObject(int pointerId) const;
    std::vector<int> ActivePointers() const;
    // Where the last pointer event of any pointer happened (a share sheet's anchor).
    Vector2 lastPointerPosition() const { return lastPosition_; }

    float pixelDragThreshold = 10;
    double multiClickSeconds = 0.3;

    void OnPhase(FramePhase phase) override;

private:
    struct Queued {
        int id;
        PointerPhase phase;
        Vector2 position;
    };
    // A pointer's entry outlives its release (not live then), so a tap allocates nothing.
    struct Pointer {
        bool live = false;
        PointerEventData data;
    };
    void Process(const Queued& e);
    void HandleEnterExit(PointerEventData& data, SceneObject* newEnter);
    void Release(PointerEventData& data, SceneObject* currentOver, bool allowClick);
    std::vector<Queued> queue_;
    size_t queueHead_ = 0;  // the next event to process
    std::map<int, Pointer> pointers_;
    mutable std::vector<SceneObject*> scratch_;
    mutable std::vector<Canvas*> canvasScratch_;
    std::vector<Ref<SceneObject>> spareHovered_;
    Vector2 lastPosition_;
};

}  // namespace engine
