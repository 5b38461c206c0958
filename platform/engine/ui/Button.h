#pragma once
// A clickable widget: a click while interactable raises onClick.
#include "platform/engine/core/SceneEvent.h"
#include "platform/engine/ui/Selectable.h"

namespace engine {

class Button : public Selectable, public IPointerClickHandler {
public:
    SceneEvent<> onClick;

    void OnPointerClick(PointerEventData& eventData) override;
    // What a click does, for code and tests: raises onClick when interactable.
    void Press();

    static void Fields(FieldList<Button>& f);
};

}  // namespace engine
