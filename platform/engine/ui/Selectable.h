#pragma once
// Base of the widgets a player works (button, toggle, slider). A widget works only while
// it is interactable, enabled, on an active object, and every canvas group above allows it.
#include "platform/engine/core/Component.h"
#include "platform/engine/core/Reflection.h"
#include "platform/engine/ui/PointerEvents.h"

namespace engine {

class Graphic;

class Selectable : public Component,
                   public IPointerDownHandler,
                   public IPointerUpHandler,
                   public IPointerEnterHandler,
                   public IPointerExitHandler {
public:
    bool interactable = true;

    void SetInteractable(bool on) { interactable = on; }
    // interactable, active and enabled, and allowed by the canvas groups above.
    bool IsInteractable() const;

    bool isPointerInside() const { return pointerInside_; }
    bool isPointerDown() const { return pointerDown_; }

    void OnPointerDown(PointerEventData& eventData) override;
    void OnPointerUp(PointerEventData& eventData) override;
    void OnPointerEnter(PointerEventData& eventData) override;
    void OnPointerExit(PointerEventData& eventData) override;
    void OnDisable() override;

    static void Fields(FieldList<Selectable>& f);

private:
    bool pointerInside_ = false;
    bool pointerDown_ = false;
};

}  // namespace engine
