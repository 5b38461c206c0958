/*
 * Turns queued pointer events into handler calls on UI objects. InjectPointer and Inject append to
 * queue_, and ProcessQueue hands each event to Process, which updates that pointer's record,
 * raycasts through the canvases and then acts on the phase. HandleEnterExit keeps the hover chain
 * in step, and Release ends a press. Records are kept per pointer id, so several pointers can
 * hover, press and drag independently. A handler may destroy objects, so targets are held as Ref
 * across calls and read again afterwards.
 */
#include "platform/engine/ui/EventSystem.h"

#include <algorithm>

#include "platform/engine/core/Application.h"
#include "platform/engine/core/OutsideInput.h"
#include "platform/engine/core/Time.h"
#include "platform/engine/core/Transform.h"
#include "platform/engine/ui/Canvas.h"

namespace engine {
namespace {
Vector2 ScreenSize() { return {static_cast<float>(Screen::width()), static_cast<float>(Screen::height())}; }

// Finds the nearest object that is a or b itself or an ancestor of both; null when either is null
// or they share no ancestor.
SceneObject* CommonRoot(SceneObject* a, SceneObject* b) {
    if (!a || !b) return nullptr;
    for (SceneObject* x = a; x; x = x->Parent())
        for (SceneObject* y = b; y; y = y->Parent())
            if (x == y) return x;
    return nullptr;
}
}  // namespace

void EventSystem::InjectPointer(int pointerId, PointerPhase phase, Vector2 screenPosition) {
    // Queued only when Outside::Pointer returns true; Inject has no such check.
    if (Outside::Pointer(pointerId, phase, screenPosition)) Current().Inject(pointerId, phase, screenPosition);
}

void EventSystem::Inject(int pointerId, PointerPhase phase, Vector2 screenPosition) {
    queue_.push_back({pointerId, phase, screenPosition});
}

void EventSystem::OnPhase(FramePhase phase) {
    if (phase == FramePhase::Input) ProcessQueue();
}

void EventSystem::ProcessQueue() {
    // Handlers may queue more; those run in this same pass.
    while (queueHead_ < queue_.size()) {
        // Copied, because a handler that queues more may move the vector's storage. The head
        // advances before Process runs, so a handler calling ProcessQueue does not run this event
        // again.
        Queued e = queue_[queueHead_++];
        Process(e);
    }
    queue_.clear();
    queueHead_ = 0;
}

std::vector<UiHit> EventSystem::RaycastAll(Vector2 p) const {
    std::vector<UiHit> hits;
    Vector2 screen = ScreenSize();
    std::vector<SceneObject*> found;
    for (Canvas* canvas : Canvas::RootCanvasesInDrawOrder()) {
        found.clear();
        canvas->CollectRaycastTargets(screen, p, found);
        for (SceneObject* o : found) hits.push_back({o, canvas});
    }
    // Canvases and the elements within each were both gathered in draw order, so one reversal puts
    // the whole list topmost first.
    std::reverse(hits.begin(), hits.end());  // topmost first
    return hits;
}

UiHit EventSystem::Raycast(Vector2 p) const {
    Vector2 screen = ScreenSize();
    // The scratch members keep their memory between calls, so repeated raycasts need not allocate;
    // they are mutable because Raycast is const.
    auto& canvases = canvasScratch_;
    Canvas::RootCanvasesInDrawOrder(canvases);
    // From the canvas drawn last: the first one with a hit holds the topmost element.
    for (auto it = canvases.rbegin(); it != canvases.rend(); ++it) {
        scratch_.clear();
        (*it)->CollectRaycastTargets(screen, p, scratch_);
        if (!scratch_.empty()) return {scratch_.back(), *it};
    }
    return {};
}

PointerEventData* EventSystem::GetPointer(int pointerId) {
    auto it = pointers_.find(pointerId);
    // Entries are not erased when a pointer is released and std::map nodes do not move, so this
    // address survives other ids being added. Its contents are reset when a released id is used
    // again.
    return it == pointers_.end() || !it->second.live ? nullptr : &it->second.data;
}

bool EventSystem::IsPointerOverObject(int pointerId) const {
    auto it = pointers_.find(pointerId);
    return it != pointers_.end() && it->second.live && it->second.data.pointerEnter;
}

std::vector<int> EventSystem::ActivePointers() const {
    std::vector<int> ids;
    for (const auto& [id, pointer] : pointers_)
        if (pointer.live) ids.push_back(id);
    return ids;
}

void EventSystem::HandleEnterExit(PointerEventData& data, SceneObject* newEnter) {
    // A hovered object that has been destroyed also reads as null here, so the rest of its old
    // chain gets its exits before the new one is entered.
    if (!newEnter || !data.pointerEnter) {
        // Exit everything hovered; the lists trade places so neither gives up its memory.
        std::vector<Ref<SceneObject>> hovered;
        hovered.swap(spareHovered_);
        // data.hovered is empty before the first exit handler runs, so changes to it cannot
        // disturb this loop.
        hovered.swap(data.hovered);
        for (auto& h : hovered) PointerEvents::Execute<IPointerExitHandler>(h.Get(), data, &IPointerExitHandler::OnPointerExit);
        hovered.clear();
        if (spareHovered_.capacity() < hovered.capacity()) spareHovered_.swap(hovered);
        if (!newEnter) {
            data.pointerEnter = nullptr;
            return;
        }
    }
    if (data.pointerEnter == newEnter) return;
    // Handlers may destroy objects of either chain: go on from handles.
    const Ref<SceneObject> enter(newEnter);
    // Objects shared by both chains get neither exit nor enter. Moving from C in A/B/C to D in A/D
    // has A in common: C and B get exits, then D gets an enter.
    SceneObject* common = CommonRoot(data.pointerEnter.Get(), newEnter);
    if (SceneObject* old = data.pointerEnter.Get()) {
        for (SceneObject* o = old; o && o != common;) {
            const Ref<SceneObject> parent(o->Parent());
            const Ref<SceneObject> self(o);
            PointerEvents::Execute<IPointerExitHandler>(o, data, &IPointerExitHandler::OnPointerExit);
            std::erase_if(data.hovered, [o](const Ref<SceneObject>& h) { return !h || h == o; });
            // If the object survived its handler, its present parent is used, which respects a
            // move in the tree; if not, the walk goes on from the parent saved beforehand.
            o = self ? o->Parent() : parent.Get();
        }
    }
    // Null when an exit handler destroyed the target, and the enter loop then does nothing.
    data.pointerEnter = enter.Get();
    // Handlers above may have destroyed or hidden the new target; enter what is left of it.
    for (SceneObject* o = data.pointerEnter.Get(); o && o != common;) {
        const Ref<SceneObject> parent(o->Parent());
        const Ref<SceneObject> self(o);
        PointerEvents::Execute<IPointerEnterHandler>(o, data, &IPointerEnterHandler::OnPointerEnter);
        // Recorded whether or not it has an enter handler, nearest object first; an object
        // destroyed by its handler is left out.
        if (self) data.hovered.push_back(o);
        o = self ? o->Parent() : parent.Get();
    }
}

void EventSystem::Release(PointerEventData& data, SceneObject* currentOver, bool allowClick) {
    const Ref<SceneObject> over(currentOver);  // an up handler may destroy it
    PointerEvents::Execute<IPointerUpHandler>(data.pointerPress.Get(), data, &IPointerUpHandler::OnPointerUp);
    // Looked up after the up handler, which may have changed the tree under the pointer.
    SceneObject* clickHandler = PointerEvents::FindHandler<IPointerClickHandler>(over.Get());
    if (allowClick && data.eligibleForClick && data.pointerPress && data.pointerPress == clickHandler)
        PointerEvents::Execute<IPointerClickHandler>(data.pointerPress.Get(), data, &IPointerClickHandler::OnPointerClick);
    data.eligibleForClick = false;
    data.pointerPress = nullptr;
    data.rawPointerPress = nullptr;
    // End drag comes after up and click, and dragging is still true while its handler runs.
    if (data.pointerDrag && data.dragging)
        PointerEvents::Execute<IEndDragHandler>(data.pointerDrag.Get(), data, &IEndDragHandler::OnEndDrag);
    data.dragging = false;
    data.pointerDrag = nullptr;
    data.pressed = false;
    // A lifted finger is over nothing any more.
    HandleEnterExit(data, nullptr);
}

void EventSystem::Process(const Queued& e) {
    Pointer& pointer = pointers_[e.id];
    if (!pointer.live) {
        // A fresh pointer, in the entry (and hover list) of an earlier one with this id.
        std::vector<Ref<SceneObject>> hovered = std::move(pointer.data.hovered);
        hovered.clear();
        pointer.data = PointerEventData{};
        pointer.data.hovered = std::move(hovered);
        pointer.live = true;
    }
    PointerEventData& data = pointer.data;
    data.pointerId = e.id;
    data.used = false;
    // A press starts with no movement, even if the pointer was hovering elsewhere before.
    data.delta = e.phase == PointerPhase::Down ? Vector2{} : e.position - data.position;
    data.position = e.position;
    lastPosition_ = e.position;
    SceneObject* over = Raycast(e.position).object;
    data.pointerCurrentRaycast = over;

    switch (e.phase) {
        case PointerPhase::Down: {
            // Handlers may destroy what the pointer is over: look it up again after them.
            const Ref<SceneObject> hit(over);
            if (data.pressed) Release(data, over, false);  // a lost release: end the old press first
            over = hit.Get();
            // The press state is set after the Release above, which would otherwise clear it.
            data.pressed = true;
            data.eligibleForClick = true;
            data.dragging = false;
            data.pressPosition = e.position;
            data.pointerPressRaycast = over;
            if (data.pointerEnter != over) HandleEnterExit(data, over);
            // Read again because enter and exit handlers may have destroyed the hit object.
            over = hit.Get();
            SceneObject* downHandler = PointerEvents::FindHandler<IPointerDownHandler>(over);
            // Falling back to a click handler lets an object without a down handler be pressed and
            // later clicked.
            const Ref<SceneObject> pressedRef(downHandler ? downHandler : PointerEvents::FindHandler<IPointerClickHandler>(over));
            if (downHandler) PointerEvents::Execute<IPointerDownHandler>(downHandler, data, &IPointerDownHandler::OnPointerDown);
            over = hit.Get();
            SceneObject* pressed = pressedRef.Get();
            double now = Time::unscaledTime();
            if (pressed && pressed == data.pointerPress.Get() && now - data.clickTime < multiClickSeconds) ++data.clickCount;
            else data.clickCount = 1;
            data.clickTime = now;
            // Assigned after OnPointerDown, so what that handler put in these three fields is
            // replaced.
            data.pointerPress = pressed;
            data.rawPointerPress = over;
            data.pointerDrag = PointerEvents::FindHandler<IDragHandler>(over);
            break;
        }
        case PointerPhase::Move: {
            HandleEnterExit(data, over);
            if (!data.pressed || !data.pointerDrag || !data.IsPointerMoving()) break;
            if (!data.dragging) {
                Vector2 moved = data.position - data.pressPosition;
                // Squared lengths avoid a square root. With a threshold of 10, a move of (6, 8)
                // gives 100 and starts the drag, while (6, 7) gives 85 and does not.
                if (moved.x * moved.x + moved.y * moved.y >= pixelDragThreshold * pixelDragThreshold) {
                    PointerEvents::Execute<IBeginDragHandler>(data.pointerDrag.Get(), data, &IBeginDragHandler::OnBeginDrag);
                    // Set after OnBeginDrag, which therefore still sees false. The same event goes
                    // on to send the first OnDrag, to whatever pointerDrag then holds.
                    data.dragging = true;
                }
            }
            if (data.dragging) {
                // When one object is both pressed and dragged it keeps its press, so it can still
                // be clicked on release.
                if (data.pointerPress && data.pointerPress != data.pointerDrag) {
                    PointerEvents::Execute<IPointerUpHandler>(data.pointerPress.Get(), data, &IPointerUpHandler::OnPointerUp);
                    data.eligibleForClick = false;
                    data.pointerPress = nullptr;
                    data.rawPointerPress = nullptr;
                }
                PointerEvents::Execute<IDragHandler>(data.pointerDrag.Get(), data, &IDragHandler::OnDrag);
            }
            break;
        }
        case PointerPhase::Up:
        case PointerPhase::Cancel:
            if (data.pressed) Release(data, over, e.phase == PointerPhase::Up);
            else HandleEnterExit(data, nullptr);
            // Cleared last, so GetPointer still returns the data to the handlers called above.
            pointer.live = false;
            break;
    }
}

}  // namespace engine
