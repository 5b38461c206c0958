// The shipped settings panel drawn by the front end on SDL's offscreen driver, its volumes at
// the top: each slider's "100%" stands clear of the slider's knob and inside the panel, in
// the real font.
#include <stb/stb_image.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/engine/core/SceneManager.h"
#include "platform/engine/core/SceneObject.h"
#include "platform/engine/ui/RectLayout.h"
#include "tests/game/screen/GameOnScreen.h"

namespace {

constexpr int kWidth = 1280, kHeight = 720;
constexpr int kGapLeast = 8;     // pixels between the knob and the value
constexpr int kMarginLeast = 6;  // pixels between the value and the panel's edge

bool White(const unsigned char* p) { return p[0] > 240 && p[1] > 240 && p[2] > 240; }
// The value's yellow (#FFD23F): neither the fill's orange (#F28C28) nor its blends with
// the white knob at the knob's edge.
bool Yellow(const unsigned char* p) { return p[0] > 230 && p[1] > 185 && p[1] < 230 && p[2] < 110; }

class SettingsOnScreen : public testsupport::GameOnScreen {
protected:
    void SetUp() override {
        GameOnScreen::SetUp();
        OpenScreen(kWidth, kHeight);
    }
};

TEST_F(SettingsOnScreen, EachVolumesValueStandsClearOfItsKnobAndInsideThePanel) {
    engine::SceneManager::LoadScene("GamePlay");
    Step(2);
    engine::SceneObject* settings = nullptr;  // hidden until opened, so not found by name
    for (engine::SceneObject* o : E().AllObjects())
        if (o->name == "SettingsScreen") settings = o;
    ASSERT_NE(settings, nullptr);
    settings->SetActive(true);  // a new save: both volumes at the top
    Step(3);
    screen->PumpEvents(E());
    screen->Render();
    const std::string file = (dataDir / "settings.png").string();
    ASSERT_TRUE(screen->Screenshot(file));
    int w = 0, h = 0, comp = 0;
    unsigned char* data = stbi_load(file.c_str(), &w, &h, &comp, 4);
    ASSERT_NE(data, nullptr);
    for (const char* name : {"MusicSlider", "SFXSlider"}) {
        SCOPED_TRACE(name);
        engine::SceneObject* slider = engine::SceneObject::Find(name);
        ASSERT_NE(slider, nullptr);
        ASSERT_NE(slider->transform().parent(), nullptr);
        const engine::Rect bar = engine::RectLayout::ScreenRect(slider->transform(), {kWidth, kHeight});
        const engine::Rect panel = engine::RectLayout::ScreenRect(*slider->transform().parent(), {kWidth, kHeight});
        // Screen rects count y up from the bottom; the picture's rows go down.
        const int middle = h - 1 - static_cast<int>(bar.y + bar.height / 2);
        int knobRight = -1, valueLeft = w, valueRight = -1;
        for (int y = std::max(0, middle - 20); y <= std::min(h - 1, middle + 20); ++y)
            for (int x = static_cast<int>(bar.x + bar.width / 2); x < w; ++x) {
                const unsigned char* p = data + (static_cast<size_t>(y) * w + x) * 4;
                if (White(p)) knobRight = std::max(knobRight, x);
                if (Yellow(p)) {
                    valueLeft = std::min(valueLeft, x);
                    valueRight = std::max(valueRight, x);
                }
            }
        ASSERT_GE(knobRight, 0) << "the knob is drawn";
        ASSERT_GE(valueRight, 0) << "the value is drawn";
        std::printf("%s: knob to %d, value %d to %d, panel to %.0f\n", name, knobRight, valueLeft, valueRight,
                    panel.x + panel.width);
        EXPECT_GE(valueLeft - knobRight, kGapLeast) << "knob to " << knobRight << ", value from " << valueLeft;
        EXPECT_GE(static_cast<int>(panel.x + panel.width) - valueRight, kMarginLeast)
            << "value to " << valueRight << ", panel to " << panel.x + panel.width;
    }
    stbi_image_free(data);
}

}  // namespace
