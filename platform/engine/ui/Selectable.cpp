/*
 * Tracks whether the pointer is over or pressing a widget, and decides whether the widget may
 * react. The pointer flags are recorded even while it is not interactable, so derived widgets
 * check IsInteractable before acting.
 */
#include "platform/engine/ui/Selectable.h"

#include "platform/engine/core/Transform.h"
#include "platform/engine/ui/CanvasGroup.h"
#include "platform/engine/ui/Graphic.h"

namespace engine {

void Selectable::Fields(FieldList<Selectable>& f) { f.Add("interactable", &Selectable::interactable); }

bool Selectable::IsInteractable() const {
    return interactable && isActiveAndEnabled() && GroupStateOf(sceneObject()).interactable;
}

void Selectable::OnPointerDown(PointerEventData&) { pointerDown_ = true; }
void Selectable::OnPointerUp(PointerEventData&) { pointerDown_ = false; }
void Selectable::OnPointerEnter(PointerEventData&) { pointerInside_ = true; }
void Selectable::OnPointerExit(PointerEventData&) { pointerInside_ = false; }
// Clears both flags so a widget enabled again does not start out pressed or hovered.
void Selectable::OnDisable() {
    pointerDown_ = false;
    pointerInside_ = false;
}

}  // namespace engine
