// Starts the game as zelkora does (same command line, registration and configuration), with
// the splash's wait set to 0, and steps until the main menu takes a tap on Play: its centre
// raycasts to the button. Prints, on one line, the monotonic clock at that frame (for the
// harness, which knows when it started the process), the time since main, the frames and
// the peak resident memory; with a window, after that frame has been drawn.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "app/GameTypes.h"
#include "app/Options.h"
#include "kit/shell/Zelk_SplashScreen.h"
#include "platform/engine/core/Engine.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/core/SceneManager.h"
#include "platform/engine/core/SceneObject.h"
#include "platform/engine/ui/EventSystem.h"
#include "platform/engine/ui/UITesting.h"
#include "platform/frontend/Frontend.h"

namespace {

double MonotonicSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + ts.tv_nsec * 1e-9;
}

long PeakResidentKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

bool MenuTakesTaps() {
    constexpr const char* kPlay = "Canvas/MainMenu/Play";
    engine::SceneObject* play = engine::SceneObject::Find(kPlay);
    if (!play || !play->activeInHierarchy()) return false;
    engine::Vector2 centre;
    if (!engine::UITesting::ScreenCenterOf(kPlay, centre)) return false;
    engine::UiHit hit = engine::EventSystem::Current().Raycast(centre);
    return hit.object == play || (hit.object && hit.object->transform().IsChildOf(play->transform()));
}

}  // namespace

int main(int argc, char** argv) {
    const double mainStarted = MonotonicSeconds();
    std::string error;
    auto parsed = app::ParseOptions(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!parsed) {
        std::fprintf(stderr, "startup_probe: %s\n", error.c_str());
        return 2;
    }
    const app::Options& options = *parsed;
    engine::LogLevel level = engine::LogLevel::Warning;
    engine::Log::ParseLevel(options.logLevel, level);
    engine::Log::SetMinimumLevel(level);

    const engine::EngineConfig config = app::EngineConfigFor(options);
    app::RegisterGameTypes();
    engine::Engine engine(config);
    app::ConfigureGame(options);
    engine::SceneManager::LoadScene("Splash");

    std::unique_ptr<frontend::Frontend> screen;
    if (!options.headless) {
        std::string whyNot;
        screen = frontend::Frontend::Open(config.screenWidth, config.screenHeight, whyNot);
        if (!screen) {
            std::fprintf(stderr, "startup_probe: no window (%s)\n", whyNot.c_str());
            return 1;
        }
    }
    const int maxFrames = options.frames.value_or(6000);
    bool splashSet = false;
    for (int frame = 1; frame <= maxFrames; ++frame) {
        if (screen && !screen->PumpEvents(engine)) return 1;
        engine.Step(options.fixedDt.value_or(1.0 / 60));
        if (!splashSet) {
            if (auto* splash = engine::FindFirst<Marlowood::Zelkora::Zelk_SplashScreen>()) {
                splash->WaitTime = 0;
                splashSet = true;
            }
        }
        const bool ready = MenuTakesTaps();
        if (screen) screen->Render();
        if (ready) {
            const double now = MonotonicSeconds();
            std::printf("menu_ready monotonic=%.6f since_main_ms=%.2f frames=%d peak_rss_kb=%ld\n", now,
                        (now - mainStarted) * 1000, frame, PeakResidentKiB());
            std::fflush(stdout);
            return 0;
        }
    }
    std::printf("menu_not_ready frames=%d peak_rss_kb=%ld\n", maxFrames, PeakResidentKiB());
    return 1;
}
