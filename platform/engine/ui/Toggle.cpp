/*
 * Flips a state on click and enables or disables a graphic to match. Clicks go through SetIsOn,
 * which raises the event only on a real change.
 */
#include "platform/engine/ui/Toggle.h"

#include "platform/engine/ui/Graphic.h"

namespace engine {

void Toggle::Fields(FieldList<Toggle>& f) {
    f.Inherit<Selectable>()
        .Add("isOn", &Toggle::isOn_)
        .Add("graphic", &Toggle::graphic)
        .Add("onValueChanged", &Toggle::onValueChanged);
}

void Toggle::SetIsOnWithoutNotify(bool on) {
    isOn_ = on;
    if (Graphic* g = graphic.Get()) g->SetEnabled(on);
}

void Toggle::SetIsOn(bool on) {
    if (on == isOn_) return;
    // Applied before the event, so listeners already read the new state.
    SetIsOnWithoutNotify(on);
    onValueChanged.Raise(on);
}

void Toggle::OnPointerClick(PointerEventData&) {
    if (IsInteractable()) SetIsOn(!isOn_);
}

}  // namespace engine
