/*
 * Computes where a UI element lies on the screen, fresh on each call. ScreenRect walks up to the
 * outermost canvas, takes that canvas's space and rect from CanvasSpace, then comes back down,
 * turning each parent's space and rect into the child's with ChildSpace and LocalRect. ToScreen
 * converts the last rect to pixels.
 */
#include "platform/engine/ui/RectLayout.h"

#include <vector>

#include "platform/engine/core/Application.h"
#include "platform/engine/core/Transform.h"
#include "platform/engine/ui/Canvas.h"

namespace engine::RectLayout {

Rect LocalRect(const UiRect& e, Vector2 parentSize) {
    Vector2 size{(e.anchorMax.x - e.anchorMin.x) * parentSize.x + e.sizeDelta.x,
                 (e.anchorMax.y - e.anchorMin.y) * parentSize.y + e.sizeDelta.y};
    return {-e.pivot.x * size.x, -e.pivot.y * size.y, size.x, size.y};
}

UiSpace ChildSpace(const UiSpace& parentSpace, const Rect& parentRect, const UiRect& child) {
    Vector2 aMin{parentRect.x + parentRect.width * child.anchorMin.x, parentRect.y + parentRect.height * child.anchorMin.y};
    Vector2 aMax{parentRect.x + parentRect.width * child.anchorMax.x, parentRect.y + parentRect.height * child.anchorMax.y};
    // The pivot sits at the anchors' own pivot point, moved by anchoredPosition (and by the
    // plain local position, which code may set on UI objects too).
    Vector3 local = child.localPosition();
    Vector2 pivotPos{aMin.x + (aMax.x - aMin.x) * child.pivot.x + child.anchoredPosition.x + local.x,
                     aMin.y + (aMax.y - aMin.y) * child.pivot.y + child.anchoredPosition.y + local.y};
    Vector3 s = child.localScale();
    // The position goes through the parent's scale only; the child's own scale affects just what
    // is measured from its pivot.
    return {parentSpace.ToScreen(pivotPos), {parentSpace.scale.x * s.x, parentSpace.scale.y * s.y}};
}

UiSpace CanvasSpace(const Canvas& canvas, Vector2 screen, Rect& canvasRect) {
    float scale = canvas.ScaleFor(screen);
    // Written as a negated test so that NaN also falls back to 1, keeping the divisions below
    // valid.
    if (!(scale > 0)) scale = 1;
    Vector2 pivot{0.5f, 0.5f};
    if (auto* r = dynamic_cast<const UiRect*>(&canvas.transform())) pivot = r->pivot;
    Vector2 units{screen.x / scale, screen.y / scale};
    // The pivot cancels out on screen: 1920 pixels at scale 2 are 960 units, so with pivot 0.5 the
    // left edge is 960 + -480 * 2 = 0.
    canvasRect = {-pivot.x * units.x, -pivot.y * units.y, units.x, units.y};
    return {{screen.x * pivot.x, screen.y * pivot.y}, {scale, scale}};
}

Rect ToScreen(const UiSpace& space, const Rect& local) {
    Vector2 a = space.ToScreen(local.min());
    Vector2 b = space.ToScreen(local.max());
    // A negative scale swaps the corners, so the lower one is picked again and the size stays
    // positive.
    float x0 = std::fmin(a.x, b.x), y0 = std::fmin(a.y, b.y);
    return {x0, y0, std::fabs(b.x - a.x), std::fabs(b.y - a.y)};
}

Rect ScreenRect(const Transform& element, Vector2 screen) {
    // The chain from the element up to the outermost canvas.
    std::vector<const Transform*> chain;
    const Canvas* root = nullptr;
    size_t rootIndex = 0;
    // Does not stop at the first canvas: a later match overwrites an earlier one, so nested
    // canvases are laid out as ordinary elements.
    for (const Transform* t = &element; t; t = t->parent()) {
        chain.push_back(t);
        if (const Canvas* c = t->sceneObject().GetComponent<Canvas>()) {
            root = c;
            rootIndex = chain.size() - 1;
        }
    }
    if (!root) return {};
    Rect rect;
    UiSpace space = CanvasSpace(*root, screen, rect);
    // Starts just below the root and ends at the element, index 0. When the element is the root
    // itself, the loop does not run and the canvas rect is the result.
    for (size_t i = rootIndex; i-- > 0;) {
        auto* r = dynamic_cast<const UiRect*>(chain[i]);
        if (!r) continue;  // a plain transform takes its parent's rect
        // Must come before LocalRect, because it needs the parent's rect that the next line
        // replaces.
        space = ChildSpace(space, rect, *r);
        rect = LocalRect(*r, rect.size());
    }
    return ToScreen(space, rect);
}

Rect ScreenRect(const Transform& element) {
    return ScreenRect(element, {static_cast<float>(Screen::width()), static_cast<float>(Screen::height())});
}

}  // namespace engine::RectLayout
