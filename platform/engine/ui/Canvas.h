#pragma once
// The root of a UI tree, drawn as a screen overlay. Canvases draw in ascending sortingOrder
// (equal orders: the one created first draws first); within a canvas, hierarchy order is
// draw order and later siblings draw on top.
//
// Scaling: with scaleWithScreenSize the canvas is laid out in units of referenceResolution
// and scaled to the screen, blending the width and height ratios geometrically by
// matchWidthOrHeight (0 = match width, 1 = match height); otherwise one unit is one pixel
// times scaleFactor.
#include <functional>
#include <vector>

#include "platform/engine/core/Component.h"
#include "platform/engine/core/Math.h"
#include "platform/engine/core/Reflection.h"
#include "platform/engine/ui/CanvasGroup.h"
#include "platform/engine/ui/RectLayout.h"

namespace engine {

enum class CanvasRenderMode { ScreenSpaceOverlay };
template <> struct EnumNames<CanvasRenderMode> {
    static constexpr std::pair<CanvasRenderMode, const char*> entries[] = {
        {CanvasRenderMode::ScreenSpaceOverlay, "ScreenSpaceOverlay"}};
};

class Canvas : public Component {
public:
    CanvasRenderMode renderMode = CanvasRenderMode::ScreenSpaceOverlay;
    int sortingOrder = 0;
    bool scaleWithScreenSize = true;
    Vector2 referenceResolution{1280, 720};
    float matchWidthOrHeight = 0;  // 0 .. 1
    float scaleFactor = 1;         // used when not scaling with the screen size

    // Canvas units to screen pixels for a screen of this size.
    float ScaleFor(Vector2 screenSize) const;
    float CurrentScale() const;  // for the current Screen size
    // True when no Canvas sits above this one: it owns its own screen overlay.
    bool isRootCanvas() const;

    // Visits the active elements of this canvas in draw order (the canvas object first),
    // each with its screen rect and the canvas groups' combined state.
    using ElementVisitor = std::function<void(SceneObject& element, const Rect& screenRect, const GroupState& groups)>;
    void VisitElements(Vector2 screenSize, const ElementVisitor& visit) const;

    // Appends, in draw order, every element at `point` that takes raycasts: an enabled
    // Graphic with raycastTarget on it, and no canvas group above turning blocking off.
    void CollectRaycastTargets(Vector2 screenSize, Vector2 point, std::vector<SceneObject*>& out) const;

    // The enabled root canvases in draw order (lowest sortingOrder first).
    static std::vector<Canvas*> RootCanvasesInDrawOrder();
    static void RootCanvasesInDrawOrder(std::vector<Canvas*>& out);  // into `out`, replacing what it held

    void OnEnable() override;
    void OnDisable() override;

    static void Fields(FieldList<Canvas>& f);
};

}  // namespace engine
