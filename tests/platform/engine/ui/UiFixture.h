#pragma once
// Builds small UI trees in code on a 1280 x 720 screen with a matching canvas.
#include <string>
#include <utility>

#include "platform/engine/core/SceneObject.h"
#include "platform/engine/core/Transform.h"
#include "platform/engine/ui/Canvas.h"
#include "platform/engine/ui/Image.h"
#include "platform/engine/ui/Slider.h"
#include "platform/engine/ui/UITesting.h"
#include "tests/support/EngineFixture.h"

namespace uitest {

using namespace engine;

class UiTest : public testsupport::EngineTest {
protected:
    SceneObject* MakeCanvas(const std::string& name = "Canvas", int sortingOrder = 0) {
        SceneObject* o = SceneObject::Create(name, nullptr, true);
        auto* c = o->AddComponent<Canvas>();
        c->sortingOrder = sortingOrder;
        return o;
    }
    // A child rect with centre anchors: `center` is relative to the parent's centre.
    static SceneObject* MakeRect(const std::string& name, SceneObject* parent, Vector2 center, Vector2 size) {
        SceneObject* o = SceneObject::Create(name, parent, true);
        auto& r = static_cast<UiRect&>(o->transform());
        r.anchoredPosition = center;
        r.sizeDelta = size;
        return o;
    }
    // A rect that takes raycasts (it carries an Image).
    static SceneObject* MakeImage(const std::string& name, SceneObject* parent, Vector2 center, Vector2 size) {
        SceneObject* o = MakeRect(name, parent, center, size);
        o->AddComponent<Image>();
        return o;
    }
    // A 200 x 20 slider in the middle of a new canvas, with a 20 x 20 knob as its handle.
    std::pair<Slider*, SceneObject*> MakeSliderWithKnob(float minValue, float maxValue) {
        SceneObject* o = MakeImage("Slider", MakeCanvas(), {0, 0}, {200, 20});
        SceneObject* knob = MakeImage("Handle", o, {0, 0}, {20, 20});
        auto* s = o->AddComponent<Slider>();
        s->minValue = minValue;
        s->maxValue = maxValue;
        s->handleRect = static_cast<UiRect*>(&knob->transform());
        return {s, knob};
    }
    static Vector2 ScreenCenter() { return {640, 360}; }
};

}  // namespace uitest
