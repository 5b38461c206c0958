#pragma once
// An on/off widget: a click flips isOn; onValueChanged is raised with the new state on
// every change made through SetIsOn or a click.
#include "platform/engine/core/SceneEvent.h"
#include "platform/engine/ui/Selectable.h"

namespace engine {

class Graphic;

class Toggle : public Selectable, public IPointerClickHandler {
public:
    SceneEvent<bool> onValueChanged;
    Ref<Graphic> graphic;  // the check mark, shown while on

    bool isOn() const { return isOn_; }
    void SetIsOn(bool on);
    void SetIsOnWithoutNotify(bool on);

    void OnPointerClick(PointerEventData& eventData) override;

    static void Fields(FieldList<Toggle>& f);

private:
    bool isOn_ = true;
};

}  // namespace engine
