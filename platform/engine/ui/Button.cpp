/*
 * Pointer clicks and direct calls share Press, so IsInteractable gates both before onClick is
 * raised.
 */
#include "platform/engine/ui/Button.h"

namespace engine {

void Button::Fields(FieldList<Button>& f) { f.Inherit<Selectable>().Add("onClick", &Button::onClick); }

void Button::OnPointerClick(PointerEventData&) { Press(); }

void Button::Press() {
    if (IsInteractable()) onClick.Raise();
}

}  // namespace engine
