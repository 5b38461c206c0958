// The cost of routing one pointer through a screen of widgets: hit testing, enter/exit,
// and a whole press and release with its click.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "bench/support/CountingAllocator.h"
#include "platform/engine/core/Engine.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/core/Transform.h"
#include "platform/engine/ui/Button.h"
#include "platform/engine/ui/Canvas.h"
#include "platform/engine/ui/EventSystem.h"
#include "platform/engine/ui/Image.h"
#include "platform/engine/ui/Text.h"

using namespace engine;

namespace {

// Measures hit testing and pointer routing over a canvas full of buttons. Each benchmark builds
// its screen with BuildScreen and steps one frame before the first pointer arrives, then derives
// positions from an iteration counter, so a run can be repeated exactly. The first calls Raycast
// alone; the other two queue events with Inject and have ProcessQueue route them within the same
// iteration.
EngineConfig QuietConfig() {
    EngineConfig c;
    c.persistentDataFolder = (std::filesystem::temp_directory_path() / "zelk-bench-ui").string();
    return c;
}

// A 1280 x 720 canvas of panels, each a grid of buttons with a label: `widgets` buttons in all.
int BuildScreen(int widgets) {
    // The last argument asks for a UiRect as the object's transform; the static_casts below depend
    // on it.
    SceneObject* canvasObject = SceneObject::Create("Canvas", nullptr, true);
    canvasObject->AddComponent<Canvas>();
    const int perPanel = 10;
    int made = 0;
    // The loop has no limit on p: the inner loop raises `made` until it ends. 300 widgets fill 30
    // panels, while 25 would leave a third panel with five.
    for (int p = 0; made < widgets; ++p) {
        SceneObject* panel = SceneObject::Create("Panel" + std::to_string(p), canvasObject, true);
        auto& pr = static_cast<UiRect&>(panel->transform());
        // Anchors from corner to corner with no extra size stretch each panel over the whole
        // canvas. The panels therefore overlap, and buttons in any of them share the same
        // coordinates.
        pr.anchorMin = {0, 0};
        pr.anchorMax = {1, 1};
        pr.sizeDelta = {0, 0};
        panel->AddComponent<CanvasGroup>();
        for (int b = 0; b < perPanel && made < widgets; ++b, ++made) {
            SceneObject* button = SceneObject::Create("Button" + std::to_string(b), panel, true);
            auto& r = static_cast<UiRect&>(button->transform());
            r.anchorMin = r.anchorMax = {0, 0};
            r.pivot = {0, 0};
            // The grid has 20 columns and 12 rows, 240 places. Button 245 is in column 5 and wraps
            // to row 0, so it lies on button 5 at (320, 0); 1200 widgets are stacked five deep.
            r.anchoredPosition = {static_cast<float>((made % 20) * 64), static_cast<float>((made / 20) % 12 * 60)};
            r.sizeDelta = {60, 56};
            button->AddComponent<Image>();
            // An empty listener, so that a click has something to call while adding almost no work
            // of its own.
            button->AddComponent<Button>()->onClick.AddListener([] {});
            SceneObject* label = SceneObject::Create("Label", button, true);
            auto* t = label->AddComponent<Text>();
            // Takes the label out of hit tests, so a pointer over the text finds the button and
            // not its child.
            t->raycastTarget = false;
            t->text = "B";
        }
    }
    return made;
}

void BM_RaycastTopmost(benchmark::State& state) {
    Log::SetMinimumLevel(LogLevel::Error);
    Engine engine(QuietConfig());
    int widgets = BuildScreen(static_cast<int>(state.range(0)));
    engine.Step(1.0 / 60);
    auto& events = EventSystem::Current();
    int i = 0;
    {
        benchsupport::AllocationScope allocs(state);
        for (auto _ : state) {
            // 37 and 53 share no factor with 1280 and 720, so the points spread over the whole
            // canvas and the sequence repeats only after 11520 passes.
            Vector2 p{static_cast<float>((i * 37) % 1280), static_cast<float>((i * 53) % 720)};
            benchmark::DoNotOptimize(events.Raycast(p));
            ++i;
        }
    }
    state.counters["widgets"] = widgets;
}
BENCHMARK(BM_RaycastTopmost)->Arg(300)->Arg(1200)->Unit(benchmark::kMicrosecond);

// One pointer sweeping over the widgets: every event hit-tests and moves enter/exit.
void BM_PointerMove(benchmark::State& state) {
    Log::SetMinimumLevel(LogLevel::Error);
    Engine engine(QuietConfig());
    int widgets = BuildScreen(static_cast<int>(state.range(0)));
    engine.Step(1.0 / 60);
    auto& events = EventSystem::Current();
    int i = 0;
    {
        benchsupport::AllocationScope allocs(state);
        for (auto _ : state) {
            // Each event moves 61 units in x, nearly the column width of 64, so almost every one
            // takes the pointer into another column and causes an exit and an enter.
            events.Inject(0, PointerPhase::Move, {static_cast<float>((i * 61) % 1280), static_cast<float>((i * 29) % 720)});
            // Handled in each pass, so the queue does not build up and each iteration pays for one
            // event.
            events.ProcessQueue();
            ++i;
        }
    }
    state.counters["widgets"] = widgets;
}
BENCHMARK(BM_PointerMove)->Arg(300)->Arg(1200)->Unit(benchmark::kMicrosecond);

// A tap: down, up and the click on a button, each event routed.
void BM_PressAndRelease(benchmark::State& state) {
    Log::SetMinimumLevel(LogLevel::Error);
    Engine engine(QuietConfig());
    int widgets = BuildScreen(static_cast<int>(state.range(0)));
    engine.Step(1.0 / 60);
    auto& events = EventSystem::Current();
    int i = 0;
    {
        benchsupport::AllocationScope allocs(state);
        for (auto _ : state) {
            // Aims at the middle of a 60 x 56 button, away from the gaps. i = 21 gives column 1,
            // row 1 and the point (94, 88), inside the button that starts at (64, 60).
            Vector2 p{static_cast<float>((i % 20) * 64 + 30), static_cast<float>((i / 20) % 12 * 60 + 28)};
            // Down and up share one point, so both land on the same button and make a click. Both
            // are queued before the single ProcessQueue call.
            events.Inject(0, PointerPhase::Down, p);
            events.Inject(0, PointerPhase::Up, p);
            events.ProcessQueue();
            ++i;
        }
    }
    state.counters["widgets"] = widgets;
}
BENCHMARK(BM_PressAndRelease)->Arg(300)->Arg(1200)->Unit(benchmark::kMicrosecond);

}  // namespace
