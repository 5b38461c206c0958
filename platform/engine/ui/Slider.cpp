/*
 * Turns presses and drags into a value and keeps the handle at it. Pointer input becomes a
 * fraction of the slider's rect, then passes through SetNormalizedValue to SetValue, which
 * constrains it, moves the handle and raises the event.
 */
#include "platform/engine/ui/Slider.h"

#include <cmath>

#include "platform/engine/core/Transform.h"
#include "platform/engine/ui/RectLayout.h"

namespace engine {

void Slider::Fields(FieldList<Slider>& f) {
    f.Inherit<Selectable>()
        .Add("minValue", &Slider::minValue)
        .Add("maxValue", &Slider::maxValue)
        .Add("wholeNumbers", &Slider::wholeNumbers)
        .Add("direction", &Slider::direction)
        .Add("value", &Slider::value_)
        .Add("fillRect", &Slider::fillRect)
        .Add("handleRect", &Slider::handleRect)
        .Add("onValueChanged", &Slider::onValueChanged);
}

// Takes the range in either order, so minValue may be above maxValue. NaN becomes the lower bound.
float Slider::Constrain(float v) const {
    float lo = std::fmin(minValue, maxValue), hi = std::fmax(minValue, maxValue);
    if (std::isnan(v)) v = lo;
    v = Scalar::Clamp(v, lo, hi);
    return wholeNumbers ? std::round(v) : v;
}

// Constrained again on reading, because the range is public and value_ is also bound directly in
// Fields, so neither has to pass through a setter.
float Slider::value() const { return Constrain(value_); }

void Slider::SetValueWithoutNotify(float v) {
    value_ = Constrain(v);
    PlaceHandle();
}

void Slider::SetValue(float v) {
    // Compares with the value callers could see, not the raw field: if value_ is 5 and the range
    // shrinks to 0..3, SetValue(3) raises nothing.
    float before = value();
    value_ = Constrain(v);
    PlaceHandle();
    // Raised last, so listeners find the value and handle already updated.
    if (value_ != before) onValueChanged.Raise(value_);
}

void Slider::OnEnable() { PlaceHandle(); }

void Slider::PlaceHandle() {
    UiRect* handle = handleRect.Get();
    if (!handle) return;
    const bool reversed = direction == SliderDirection::RightToLeft || direction == SliderDirection::TopToBottom;
    const float at = reversed ? 1 - normalizedValue() : normalizedValue();
    // Equal anchors add nothing to the handle's size, and the other axis is left alone. At 0.25 of
    // the range, a reversed slider puts them at 0.75.
    if (direction == SliderDirection::LeftToRight || direction == SliderDirection::RightToLeft)
        handle->anchorMin.x = handle->anchorMax.x = at;
    else handle->anchorMin.y = handle->anchorMax.y = at;
}

float Slider::normalizedValue() const {
    if (maxValue == minValue) return 0;
    return Scalar::InverseLerp(minValue, maxValue, value());
}

void Slider::SetNormalizedValue(float t) { SetValue(Scalar::LerpUnclamped(minValue, maxValue, Scalar::Clamp01(t))); }

void Slider::SetFromPointer(Vector2 p) {
    // For a rect starting at 100 and 200 wide, a press at 150 gives 0.25, or 0.75 from right to
    // left. Past the ends the fraction leaves 0..1 and SetNormalizedValue clamps it; a rect
    // without size gives 0.
    Rect r = RectLayout::ScreenRect(transform());
    float t = 0;
    switch (direction) {
        case SliderDirection::LeftToRight:
            t = r.width > 0 ? (p.x - r.x) / r.width : 0;
            break;
        case SliderDirection::RightToLeft:
            t = r.width > 0 ? 1 - (p.x - r.x) / r.width : 0;
            break;
        case SliderDirection::BottomToTop:
            t = r.height > 0 ? (p.y - r.y) / r.height : 0;
            break;
        case SliderDirection::TopToBottom:
            t = r.height > 0 ? 1 - (p.y - r.y) / r.height : 0;
            break;
    }
    SetNormalizedValue(t);
}

void Slider::OnPointerDown(PointerEventData& e) {
    Selectable::OnPointerDown(e);
    if (IsInteractable()) SetFromPointer(e.position);
}

void Slider::OnDrag(PointerEventData& e) {
    // Checked on each drag event, so a slider made non-interactable in mid-drag stops following
    // the pointer.
    if (IsInteractable()) SetFromPointer(e.position);
}

}  // namespace engine
