#pragma once
// A value between minValue and maxValue set by pressing or dragging along the widget's
// rect. The value is always limited to the range (and rounded with wholeNumbers);
// onValueChanged is raised with the new value whenever it changes through SetValue or input.
#include "platform/engine/core/SceneEvent.h"
#include "platform/engine/ui/Selectable.h"

namespace engine {

class UiRect;

enum class SliderDirection { LeftToRight, RightToLeft, BottomToTop, TopToBottom };
template <> struct EnumNames<SliderDirection> {
    static constexpr std::pair<SliderDirection, const char*> entries[] = {{SliderDirection::LeftToRight, "LeftToRight"},
                                                                          {SliderDirection::RightToLeft, "RightToLeft"},
                                                                          {SliderDirection::BottomToTop, "BottomToTop"},
                                                                          {SliderDirection::TopToBottom, "TopToBottom"}};
};

class Slider : public Selectable, public IDragHandler {
public:
    float minValue = 0;
    float maxValue = 1;
    bool wholeNumbers = false;
    SliderDirection direction = SliderDirection::LeftToRight;
    SceneEvent<float> onValueChanged;
    Ref<UiRect> fillRect;  // stretched to the value by the renderer
    // Placed at the value: its anchors along the slider's direction sit at the normalized
    // value, so a handle of its own size rides the end of the fill.
    Ref<UiRect> handleRect;

    float value() const;
    void SetValue(float v);
    void SetValueWithoutNotify(float v);
    float normalizedValue() const;  // 0 .. 1 within the range
    void SetNormalizedValue(float t);

    void OnPointerDown(PointerEventData& eventData) override;
    void OnDrag(PointerEventData& eventData) override;
    void OnEnable() override;

    static void Fields(FieldList<Slider>& f);

private:
    float Constrain(float v) const;
    void SetFromPointer(Vector2 screenPosition);
    void PlaceHandle();
    float value_ = 0;
};

}  // namespace engine
