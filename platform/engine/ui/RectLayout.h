#pragma once
// Where UI elements are on screen. Screen coordinates are pixels with the origin at the
// bottom-left corner and y up; the front end converts window coordinates to them.
//
// An element's rect comes from its parent's rect: the anchors pick a region of the parent
// (anchorMin..anchorMax, as fractions), sizeDelta grows that region, the pivot is placed at
// the anchors' pivot point plus anchoredPosition, and localScale scales about the pivot.
// A root canvas covers the whole screen; its elements are measured in canvas units
// (screen pixels / the canvas scale factor). Rotation is not applied to UI rects.
#include "platform/engine/core/Math.h"

namespace engine {

class Canvas;
class UiRect;
class Transform;

struct Rect {
    float x = 0, y = 0, width = 0, height = 0;  // x, y: the bottom-left corner
    constexpr Rect() = default;
    constexpr Rect(float x_, float y_, float w, float h) : x(x_), y(y_), width(w), height(h) {}
    Vector2 min() const { return {x, y}; }
    Vector2 max() const { return {x + width, y + height}; }
    Vector2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }
    Vector2 size() const { return {width, height}; }
    // Inclusive of the lower edges, exclusive of the upper ones.
    bool Contains(Vector2 p) const { return p.x >= x && p.y >= y && p.x < x + width && p.y < y + height; }
    bool operator==(const Rect&) const = default;
};

// How an element's local space maps to the screen: screen = origin + local * scale,
// where local is measured from the element's pivot in canvas units.
struct UiSpace {
    Vector2 origin;
    Vector2 scale{1, 1};
    Vector2 ToScreen(Vector2 local) const { return {origin.x + local.x * scale.x, origin.y + local.y * scale.y}; }
};

namespace RectLayout {
// The element's rect in its own space (relative to its pivot), from its parent's size.
Rect LocalRect(const UiRect& element, Vector2 parentSize);
// The space of a child placed inside a parent whose rect (in the parent's space) is given.
UiSpace ChildSpace(const UiSpace& parentSpace, const Rect& parentRect, const UiRect& child);
// The root canvas's own space and rect for a screen of this size.
UiSpace CanvasSpace(const Canvas& canvas, Vector2 screenSize, Rect& canvasRectOut);
Rect ToScreen(const UiSpace& space, const Rect& local);

// The screen rect of any transform under a root canvas (using the current Screen size).
// A plain Transform inside the tree takes its parent's rect. Zero rect when not under a canvas.
Rect ScreenRect(const Transform& element);
// The same for an explicit screen size.
Rect ScreenRect(const Transform& element, Vector2 screenSize);
}  // namespace RectLayout

}  // namespace engine
