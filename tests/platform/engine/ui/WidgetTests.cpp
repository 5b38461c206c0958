/*
 * Checks the UI widgets both directly and through simulated pointer input: rich text split into
 * coloured runs, image fill, sliders, toggles, and buttons that raise calls bound in scene data.
 * Trees come from the fixture's makers or from JSON that is spawned. Setters are checked straight
 * after the call, while pointer input comes after a one-frame Step. The fixture's slider is 200
 * wide and centred on a 1280 wide screen, so it runs from x 540 to 740 at y 360, and the drag
 * positions are written as 540 plus an offset along it.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <variant>

#include <nlohmann/json.hpp>

#include "platform/engine/core/ComponentType.h"
#include "platform/engine/core/Engine.h"
#include "platform/engine/ui/Button.h"
#include "platform/engine/ui/Slider.h"
#include "platform/engine/ui/Text.h"
#include "platform/engine/ui/Toggle.h"
#include "tests/platform/engine/ui/UiFixture.h"

namespace uitest {
namespace {

// Runs are compared as a whole, so a case fixes their order, text, colour and number.
struct RichCase {
    const char* text;
    std::vector<TextRun> runs;
};

// Colours nest: after the inner tag closes, "c" goes back to the outer red, and "d" to the base.
// Six hex digits give an opaque colour and eight carry alpha. A tag left open colours the rest of
// the text, and empty text gives no runs at all.
TEST(RichText, ColourTagsSplitTheTextIntoRuns) {
    const Color base = Color::White();
    // Hex 80 is 128, so the channel is 128 / 255, about 0.502; writing 0.5 here would name a
    // different colour.
    const Color navy{0, 0, 128 / 255.0f, 1};
    const Color red{1, 0, 0, 1};
    const Color halfGreen{0, 1, 0, 128 / 255.0f};
    const RichCase cases[] = {
        {"plain", {{"plain", base}}},
        {"", {}},
        {"I accept <color=#000080ff>Oakhollow's</color> Privacy Policy.",
         {{"I accept ", base}, {"Oakhollow's", navy}, {" Privacy Policy.", base}}},
        {"<color=#FF0000>a<color=#00ff0080>b</color>c</color>d", {{"a", red}, {"b", halfGreen}, {"c", red}, {"d", base}}},
        {"<color=red>x</color>", {{"x", red}}},
        {"<color=\"#ff0000\">q</color>", {{"q", red}}},
        // What is not a well-formed colour tag stays in the text as written.
        {"a</color>b", {{"a</color>b", base}}},
        {"<color=#zz0000>x</color>", {{"<color=#zz0000>x</color>", base}}},
        {"<b>bold</b>", {{"<b>bold</b>", base}}},
        {"1 < 2", {{"1 < 2", base}}},
        {"<color=#ff0000>open", {{"open", red}}},
    };
    for (const auto& k : cases) EXPECT_EQ(ParseRichText(k.text, base), k.runs) << k.text;
}

TEST_F(UiTest, TextWithoutRichTextKeepsItsMarkup) {
    SceneObject* canvas = MakeCanvas();
    auto* t = MakeRect("Label", canvas, {0, 0}, {100, 20})->AddComponent<Text>();
    t->SetText("<color=#ff0000>x</color>");
    t->color = Color::Black();
    EXPECT_EQ(t->PlainText(), "x");
    // The tag's colour wins over the component's black, which would show only in text outside a
    // tag.
    EXPECT_EQ(t->Runs(), (std::vector<TextRun>{{"x", {1, 0, 0, 1}}}));
    // The switch is a plain field, and the next Runs call must follow it although the text is not
    // set again.
    t->richText = false;
    EXPECT_EQ(t->Runs(), (std::vector<TextRun>{{"<color=#ff0000>x</color>", Color::Black()}}));
}

TEST_F(UiTest, FillAmountIsAlwaysWithinZeroAndOne) {
    SceneObject* canvas = MakeCanvas();
    auto* img = MakeImage("Bar", canvas, {0, 0}, {100, 10})->GetComponent<Image>();
    // Pairs of the amount set and the amount read back. NaN needs its own case because comparisons
    // with it are false, so a simple clamp would let it through; it has to come out as 0.
    const std::pair<float, float> cases[] = {{0.25f, 0.25f},
                                             {-0.5f, 0},
                                             {1.7f, 1},
                                             {1, 1},
                                             {0, 0},
                                             {std::numeric_limits<float>::quiet_NaN(), 0},
                                             {std::numeric_limits<float>::infinity(), 1}};
    for (auto [in, out] : cases) {
        img->SetFillAmount(in);
        EXPECT_FLOAT_EQ(img->fillAmount(), out) << in;
    }
    // A value authored out of range in scene data reads back limited too.
    const ComponentType* type = FindComponentType("Image");
    // Stops the test here, as the field table is read through this pointer below.
    ASSERT_NE(type, nullptr);
    ReadContext ctx;
    Json fields = {{"type", "Filled"}, {"fillAmount", 3.5}};
    // Goes through the type's field table, as scene data does, instead of SetFillAmount. The 3.5
    // is limited to 1 without being counted as a read error.
    ReadFields(type->fields, fields, img, ctx, "Image", true);
    EXPECT_EQ(ctx.errors, 0);
    EXPECT_EQ(img->type, ImageType::Filled);
    EXPECT_FLOAT_EQ(img->fillAmount(), 1);
}

// The handle rides the value: its anchors along the direction sit at the normalized value.
TEST_F(UiTest, SliderHandleSitsAtTheValue) {
    auto [s, handle] = MakeSliderWithKnob(-40, 0);  // the volumes' range in dB
    auto& r = static_cast<UiRect&>(handle->transform());
    struct Case {
        SliderDirection direction;
        float value;
        float x, y;
    };
    // The normalized value is (value + 40) / 40, so -10 gives 0.75 and -30 gives 0.25. The two
    // reversed directions use one minus that: 0.25 for -10 from the right, and 0 for the top value
    // when the slider runs downwards. The anchor across the direction stays at 0.5.
    const Case cases[] = {{SliderDirection::LeftToRight, -10, 0.75f, 0.5f},
                          {SliderDirection::RightToLeft, -10, 0.25f, 0.5f},
                          {SliderDirection::BottomToTop, -30, 0.5f, 0.25f},
                          {SliderDirection::TopToBottom, 0, 0.5f, 0.0f}};
    for (const Case& c : cases) {
        // Puts both axes back in the middle, so that the 0.5 expected across the direction does
        // not depend on where the case before left the handle.
        r.anchorMin = r.anchorMax = {0.5f, 0.5f};
        s->direction = c.direction;
        // The handle has to move within this call, since no frame runs before the checks. The
        // second case sets the same -10 again, so an unchanged value must still place the handle.
        s->SetValueWithoutNotify(c.value);
        EXPECT_FLOAT_EQ(r.anchorMin.x, c.x);
        EXPECT_FLOAT_EQ(r.anchorMax.x, c.x);
        EXPECT_FLOAT_EQ(r.anchorMin.y, c.y);
        EXPECT_FLOAT_EQ(r.anchorMax.y, c.y);
    }
    s->direction = SliderDirection::LeftToRight;
    Step(1);
    // Pressed at 590 and released at 690, which is 150 of the 200 along the slider, or 0.75.
    UITesting::DragAt({540 + 50, 360}, {100, 0}, 2);
    EXPECT_NEAR(r.anchorMin.x, 0.75f, 1e-3) << "dragged with the pointer";
}

// A stored value above the top (a new save's volume of 1 over a 0 dB top) opens at the top
// end, and a drag that starts on the knob there moves it down.
TEST_F(UiTest, SliderOpenedAboveItsTopSitsAtTheEndAndItsKnobDragsDown) {
    auto [s, handle] = MakeSliderWithKnob(-40, 0);  // the volumes' range in dB
    std::vector<float> seen;
    s->onValueChanged.AddListener([&](float v) { seen.push_back(v); });
    s->SetValue(1.0f);
    EXPECT_FLOAT_EQ(s->value(), 0);
    EXPECT_FLOAT_EQ(s->normalizedValue(), 1);
    EXPECT_FLOAT_EQ(static_cast<UiRect&>(handle->transform()).anchorMin.x, 1);
    Step(1);
    // The knob's centre is at 740, so the press at 735 lands on it, 5 left of centre. The release
    // at 685 is 145 / 200 = 0.725 along, and -40 + 0.725 * 40 = -11. Keeping the 5 of grab offset
    // would give -10, outside the tolerance: the value follows the pointer itself.
    UITesting::DragAt({540 + 195, 360}, {-50, 0}, 2);  // from the knob at the slider's right end
    EXPECT_NEAR(s->value(), -11, 0.5f) << "where the finger left it";
    // Must come before back(), which is undefined on an empty vector.
    ASSERT_FALSE(seen.empty());
    EXPECT_LT(seen.back(), 0);
}

TEST_F(UiTest, SliderValueIsLimitedRoundedAndReportedOncePerChange) {
    SceneObject* canvas = MakeCanvas();
    SceneObject* o = MakeImage("Slider", canvas, {0, 0}, {200, 20});
    auto* s = o->AddComponent<Slider>();
    s->minValue = 0;
    s->maxValue = 10;
    s->wholeNumbers = true;
    std::vector<float> seen;
    s->onValueChanged.AddListener([&](float v) { seen.push_back(v); });
    struct SetCase {
        float set;
        float value;
    };
    // Values are rounded to the nearest whole number and limited to 0..10. 4.2 rounds to the 4
    // already held, and NaN becomes the 0 already held, so neither is reported: six sets give the
    // four reports checked below.
    const SetCase steps[] = {{3.6f, 4}, {4.2f, 4}, {20, 10}, {-3, 0}, {std::nanf(""), 0}, {7, 7}};
    for (const auto& k : steps) {
        s->SetValue(k.set);
        EXPECT_FLOAT_EQ(s->value(), k.value) << k.set;
    }
    EXPECT_EQ(seen, (std::vector<float>{4, 10, 0, 7}));
    EXPECT_NEAR(s->normalizedValue(), 0.7f, 1e-6);
    s->SetValueWithoutNotify(2);
    EXPECT_EQ(seen.size(), 4u);
    // A narrower range limits the stored value when read.
    s->maxValue = 1;
    EXPECT_FLOAT_EQ(s->value(), 1);

    // Pressing a quarter along the slider and dragging to three quarters.
    s->maxValue = 100;
    s->wholeNumbers = false;
    Step(1);
    // The release at 690 is 150 / 200 of a range of 100, hence 75.
    UITesting::DragAt({540 + 50, 360}, {100, 0}, 2);
    EXPECT_NEAR(s->value(), 75, 1e-3);
    // Not interactable: input leaves it alone.
    s->interactable = false;
    // Were this press taken, the value would drop to 10 / 200 of the range, which is 5.
    UITesting::PressAt({540 + 10, 360});
    EXPECT_NEAR(s->value(), 75, 1e-3);
}

TEST_F(UiTest, ToggleFlipsOnClickAndReportsEveryChange) {
    SceneObject* canvas = MakeCanvas();
    SceneObject* o = MakeImage("Toggle", canvas, {0, 0}, {40, 40});
    auto* check = MakeImage("Check", o, {0, 0}, {20, 20})->GetComponent<Image>();
    auto* t = o->AddComponent<Toggle>();
    t->graphic = check;
    std::vector<bool> seen;
    t->onValueChanged.AddListener([&](bool on) { seen.push_back(on); });
    // A new toggle starts on, so the click below turns it off and hides the check graphic with it.
    EXPECT_TRUE(t->isOn());
    Step(1);
    EXPECT_TRUE(UITesting::Press("Canvas/Toggle"));
    EXPECT_FALSE(t->isOn());
    EXPECT_FALSE(check->enabled());
    t->SetIsOn(false);  // no change, no report
    t->SetIsOn(true);
    t->SetIsOnWithoutNotify(false);
    t->interactable = false;
    UITesting::PressAt(ScreenCenter());
    EXPECT_FALSE(t->isOn());
    // The false is from the click and the true from SetIsOn. Setting the state it already had,
    // setting without notify and pressing while not interactable add nothing.
    EXPECT_EQ(seen, (std::vector<bool>{false, true}));
}

// A scene component whose method a button's bound call names.
struct ClickCounter : Component {
    int clicks = 0;
    std::vector<std::string> received;
    void Count() { ++clicks; }
    void Add(int32_t amount) { clicks += amount; }
    void Say(const std::string& text) { received.push_back(text); }
    // The strings are the names scene data uses for the field and the methods. The parameter of
    // each method decides which argument a bound call may carry: none, an integer or text.
    static void Fields(FieldList<ClickCounter>& f) {
        f.Add("clicks", &ClickCounter::clicks)
            .Method("Count", &ClickCounter::Count)
            .Method("Add", &ClickCounter::Add)
            .Method("Say", &ClickCounter::Say);
    }
};
// Shares the base's field and method names under a type name of its own, so a call can pick one of
// two components on the same object or, by naming no component, reach both.
struct LoudCounter : ClickCounter {
    static void Fields(FieldList<LoudCounter>& f) { f.Inherit<ClickCounter>(); }
};

TEST_F(UiTest, BoundCallsCarryOneIntegerOrTextArgument) {
    // Both types are registered before Spawn, because the scene data refers to them by these
    // names.
    RegisterComponent<ClickCounter>("ClickCounter");
    RegisterComponent<LoudCounter>("LoudCounter");
    // The first four of the seven calls fit their methods. The last three name real methods but
    // leave out the integer, pass one that is not taken, or pass an integer where text is
    // expected.
    auto data = std::make_shared<nlohmann::ordered_json>(nlohmann::ordered_json::parse(R"({
        "name": "Canvas", "rect": {}, "components": [{"type": "Canvas"}],
        "children": [
          {"name": "Menu", "rect": {}, "components": [{"type": "ClickCounter"}, {"type": "LoudCounter"}]},
          {"name": "Play", "rect": {"sizeDelta": [100, 40]},
           "components": [{"type": "Image"},
                          {"type": "Button", "fields": {"onClick": {"calls": [
                              {"target": "Canvas/Menu", "component": "ClickCounter", "method": "Add", "argument": 10},
                              {"target": "Canvas/Menu", "component": "LoudCounter", "method": "Say", "argument": "hi"},
                              {"target": "Canvas/Menu", "method": "Add", "argument": -3},
                              {"target": "Canvas/Menu", "component": "ClickCounter", "method": "Count"},
                              {"target": "Canvas/Menu", "component": "ClickCounter", "method": "Add"},
                              {"target": "Canvas/Menu", "component": "ClickCounter", "method": "Count", "argument": 1},
                              {"target": "Canvas/Menu", "component": "ClickCounter", "method": "Say", "argument": 2}]}}}]}
        ]})"));
    // Capture starts before Spawn so that loading is covered, and it keeps running for the
    // messages the press logs. The three calls that do not fit must not raise errors at load.
    Log::StartCapture();
    SceneObject* root = Spawn(Template{"test", data});
    ASSERT_NE(root, nullptr);
    for (const auto& line : Log::Captured()) EXPECT_NE(line.level, LogLevel::Error) << line.text;
    auto& menu = root->transform().Find("Menu")->sceneObject();
    auto* counter = menu.GetComponent<ClickCounter>();
    auto* loud = menu.GetComponent<LoudCounter>();
    // LoudCounter derives from ClickCounter, so this makes sure the two lookups found different
    // components before their counts are compared.
    ASSERT_TRUE(counter && loud && counter != loud);
    Step(1);
    EXPECT_TRUE(UITesting::Press("Canvas/Play"));
    // 10 - 3 + 1; the calls whose argument does not fit the method only log.
    EXPECT_EQ(counter->clicks, 8);
    EXPECT_EQ(loud->clicks, -3);  // the untyped call reaches every component with Add(int)
    EXPECT_EQ(loud->received, std::vector<std::string>{"hi"});
    // The integer 2 is not turned into the text "2" for Say.
    EXPECT_TRUE(counter->received.empty());
    // Matches the end of the line because a plain search would also accept the longer message that
    // goes on with "taking an integer".
    EXPECT_TRUE(std::any_of(Log::Captured().begin(), Log::Captured().end(), [](const Log::Line& line) {
        return line.text.ends_with("has no ClickCounter.Add");  // Add takes an integer
    }));
    EXPECT_TRUE(Log::CapturedContains("has no ClickCounter.Count taking an integer"));
    EXPECT_TRUE(Log::CapturedContains("has no ClickCounter.Say taking an integer"));
    // Written back as they were authored.
    const auto& calls = root->transform().Find("Play")->sceneObject().GetComponent<Button>()->onClick.calls;
    WriteContext write;
    // The kind of argument survives: a number stays a number, text stays text, and a call without
    // one writes null.
    EXPECT_EQ(FieldCodec<MethodArgument>::Write(calls[0].argument, write), 10);
    EXPECT_EQ(FieldCodec<MethodArgument>::Write(calls[1].argument, write), "hi");
    EXPECT_TRUE(FieldCodec<MethodArgument>::Write(calls[3].argument, write).is_null());

    // Other kinds of value are refused when the scene is read.
    for (const char* bad : {"2.5", "true", "[1]", "4294967296"}) {
        // A fraction, a boolean, an array and 2^32, which is too big for a 32-bit integer, must
        // each count one error and leave the argument empty. The context is new on each pass, so
        // errors do not add up.
        Log::StartCapture();
        MethodArgument out;
        ReadContext ctx{"scene", "call"};
        FieldCodec<MethodArgument>::Read(nlohmann::ordered_json::parse(bad), out, ctx);
        EXPECT_EQ(ctx.errors, 1) << bad;
        EXPECT_TRUE(std::holds_alternative<std::monostate>(out)) << bad;
    }
}

TEST_F(UiTest, ButtonRaisesBoundCallsThenListenersAndHonoursRemoval) {
    RegisterComponent<ClickCounter>("ClickCounter");
    auto data = std::make_shared<nlohmann::ordered_json>(nlohmann::ordered_json::parse(R"({
        "name": "Canvas", "rect": {}, "components": [{"type": "Canvas"}],
        "children": [
          {"name": "Menu", "rect": {}, "components": [{"type": "ClickCounter"}]},
          {"name": "Play", "rect": {"sizeDelta": [100, 40]},
           "components": [{"type": "Image"},
                          {"type": "Button", "fields": {"onClick": {"calls": [
                              {"target": "Canvas/Menu", "component": "ClickCounter", "method": "Count"},
                              {"target": "Canvas/Menu", "method": "Count"}]}}}]}
        ]})"));
    SceneObject* root = Spawn(Template{"test", data});
    ASSERT_NE(root, nullptr);
    auto* counter = root->transform().Find("Menu")->sceneObject().GetComponent<ClickCounter>();
    auto* button = root->transform().Find("Play")->sceneObject().GetComponent<Button>();
    ASSERT_TRUE(counter && button);
    ASSERT_EQ(button->onClick.calls.size(), 2u);

    std::vector<std::string> order;
    // Records the click count at the moment it runs. "first:2" then proves that both bound calls
    // ran before the listeners.
    auto first = button->onClick.AddListener([&] { order.push_back("first:" + std::to_string(counter->clicks)); });
    button->onClick.AddListener([&] { order.push_back("second"); });
    Step(1);
    EXPECT_TRUE(UITesting::Press("Canvas/Play"));
    EXPECT_EQ(counter->clicks, 2);
    EXPECT_EQ(order, (std::vector<std::string>{"first:2", "second"}));

    EXPECT_TRUE(button->onClick.RemoveListener(first));
    // The handle is used up by the first removal, so a second one reports false.
    EXPECT_FALSE(button->onClick.RemoveListener(first));
    button->Press();
    EXPECT_EQ(order.back(), "second");
    EXPECT_EQ(order.size(), 3u);
    button->onClick.RemoveAllListeners();  // bound calls belong to the scene and stay
    button->Press();
    // Three presses at two bound calls each make 6, the last of them with no listeners left.
    EXPECT_EQ(counter->clicks, 6);
    EXPECT_EQ(order.size(), 3u);

    button->SetInteractable(false);
    // Press returns true even on a button that is not interactable, so its result does not show
    // that a click took effect; the unchanged count does.
    EXPECT_TRUE(UITesting::Press("Canvas/Play"));
    EXPECT_EQ(counter->clicks, 6);

    // A bound call whose target is gone logs and does nothing.
    button->SetInteractable(true);
    // Destroys the component along with its object, so counter must not be read from here on. The
    // listener that reads it was removed above, which keeps the next press from touching it.
    DestroyAtOnce(&counter->sceneObject());
    button->Press();
    EXPECT_TRUE(Log::CapturedContains("target object is gone"));
}

}  // namespace
}  // namespace uitest
