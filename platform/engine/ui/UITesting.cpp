/*
 * Plays pointer gestures against the running engine for tests. A path is resolved to an active
 * object, its screen centre is computed and checked with a raycast, and then PressAt or DragAt
 * injects pointer phases. Each injected phase is followed by one engine step, so that no two share
 * a frame.
 */
#include "platform/engine/ui/UITesting.h"

#include <string>

#include "platform/engine/core/Log.h"
#include "platform/engine/core/Transform.h"
#include "platform/engine/ui/EventSystem.h"
#include "platform/engine/ui/RectLayout.h"

namespace engine::UITesting {
namespace {
void StepFrame(double dt) { Engine::Current().Step(dt); }

SceneObject* FindTarget(std::string_view path) {
    SceneObject* o = SceneObject::Find(path);
    if (!o || !o->activeInHierarchy()) {
        Log::Warning("UI test: no active object at \"" + std::string(path) + "\"");
        return nullptr;
    }
    return o;
}

bool Lands(SceneObject* hit, SceneObject& o) { return hit && hit->transform().IsChildOf(o.transform()); }

// Whether a press at `p` lands on `o` (or on something inside it).
bool Reaches(SceneObject& o, Vector2 p, std::string_view path) {
    SceneObject* hit = EventSystem::Current().Raycast(p).object;
    if (Lands(hit, o)) return true;
    // The warning names what was hit instead, or says that nothing took the raycast.
    Log::Warning("UI test: \"" + std::string(path) + "\" is covered by " +
                 (hit ? "\"" + hit->name + "\"" : "nothing that takes raycasts"));
    return false;
}
}  // namespace

bool ScreenCenterOf(std::string_view path, Vector2& out) {
    SceneObject* o = FindTarget(path);
    if (!o) return false;
    out = RectLayout::ScreenRect(o->transform()).center();
    return true;
}

bool ReachableCenterOf(std::string_view path, Vector2& out) {
    // Repeats the lookup of FindTarget without its warning, since a polling caller would fill the
    // log. `out` is written only on success.
    SceneObject* o = SceneObject::Find(path);
    if (!o || !o->activeInHierarchy()) return false;
    const Vector2 c = RectLayout::ScreenRect(o->transform()).center();
    if (!Lands(EventSystem::Current().Raycast(c).object, *o)) return false;
    out = c;
    return true;
}

// Takes two frames, so the press is seen held for one step before the release.
void PressAt(Vector2 p, int pointerId, double dt) {
    EventSystem::InjectPointer(pointerId, PointerPhase::Down, p);
    StepFrame(dt);
    EventSystem::InjectPointer(pointerId, PointerPhase::Up, p);
    StepFrame(dt);
}

void DragAt(Vector2 from, Vector2 delta, int moves, int pointerId, double dt) {
    // At least one move is made, which also keeps the division below from being by zero.
    if (moves < 1) moves = 1;
    EventSystem::InjectPointer(pointerId, PointerPhase::Down, from);
    StepFrame(dt);
    Vector2 p = from;
    for (int i = 1; i <= moves; ++i) {
        // Exact at the end, whatever the rounding on the way.
        p = i == moves ? from + delta : from + delta * (static_cast<float>(i) / moves);
        EventSystem::InjectPointer(pointerId, PointerPhase::Move, p);
        StepFrame(dt);
    }
    EventSystem::InjectPointer(pointerId, PointerPhase::Up, p);
    StepFrame(dt);
}

bool Press(std::string_view path, int pointerId, double dt) {
    SceneObject* o = FindTarget(path);
    if (!o) return false;
    Vector2 c = RectLayout::ScreenRect(o->transform()).center();
    // Checked before the gesture, because stepping the engine can change what lies at this point
    // or remove the object. The result does not stop the press.
    bool reaches = Reaches(*o, c, path);
    PressAt(c, pointerId, dt);
    return reaches;
}

bool Drag(std::string_view path, Vector2 delta, int moves, int pointerId, double dt) {
    SceneObject* o = FindTarget(path);
    if (!o) return false;
    Vector2 c = RectLayout::ScreenRect(o->transform()).center();
    // As in Press, tested before any frame runs; only the starting point is checked, not the path
    // of the drag.
    bool reaches = Reaches(*o, c, path);
    DragAt(c, delta, moves, pointerId, dt);
    return reaches;
}

}  // namespace engine::UITesting
