// zelkora: the game. Opens a window when it can, otherwise runs headless.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/GameTypes.h"
#include "app/Options.h"
#include "app/PlaySession.h"
#include "app/ReplaySources.h"
#include "app/autoplay/AutoplayBot.h"
#include "platform/engine/core/Engine.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/core/SceneManager.h"
#include "platform/engine/core/Time.h"
#include "platform/engine/ui/EventSystem.h"
#include "platform/engine/ui/UITesting.h"
#include "platform/frontend/Frontend.h"

int main(int argc, char** argv) {
    std::string error;
    auto parsed = app::ParseOptions(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!parsed) {
        std::fprintf(stderr, "zelkora: %s\n%s", error.c_str(), app::Usage().c_str());
        return 2;
    }
    app::Options& options = *parsed;
    if (!options.recordInfo.empty()) {
        replay::Record record;
        if (!replay::ReadRecordFile(options.recordInfo, record, error)) {
            std::fprintf(stderr, "zelkora: %s\n", error.c_str());
            return 2;
        }
        std::printf("%s", replay::Describe(record).c_str());
        return 0;
    }
    // A replay takes its command line from the record; a record keeps this one.
    std::unique_ptr<app::PlaySession> session;
    if (!options.replay.empty()) {
        session = app::PlaySession::ForReplay(options, error);
        if (!session) {
            std::fprintf(stderr, "zelkora: cannot replay: %s\n", error.c_str());
            return 2;
        }
    } else if (!options.record.empty()) {
        session = app::PlaySession::ForRecord(options, std::vector<std::string>(argv + 1, argv + argc));
    }
    engine::LogLevel level = engine::LogLevel::Info;
    engine::Log::ParseLevel(options.logLevel, level);
    engine::Log::SetMinimumLevel(level);

    engine::EngineConfig config = app::EngineConfigFor(options);
    if (session) session->Adjust(config);
    app::RegisterGameTypes();
    app::RegisterReplaySources();
    engine::Engine engine(config);
    // Before anything loads: settings, replies and readings from here on are the play's.
    if (session && !session->Attach(error)) {
        std::fprintf(stderr, "zelkora: %s\n", error.c_str());
        return 2;
    }
    app::ConfigureGame(options);

    std::string scene = options.scene;
    if (scene.empty()) scene = engine::SceneManager::SceneExists("Splash") ? "Splash" : "Demo";
    engine::SceneManager::LoadScene(scene);

    std::unique_ptr<frontend::Frontend> screen;
    if (!options.headless) {
        std::string whyNot;
        screen = frontend::Frontend::Open(config.screenWidth, config.screenHeight, whyNot);
        if (!screen) std::fprintf(stderr, "zelkora: no window (%s); running headless\n", whyNot.c_str());
    }

    // The bot plays through touches; headless it steps a fixed 1/60 s unless told otherwise.
    std::unique_ptr<autoplay::AutoplayBot> bot;
    std::optional<double> fixedDt = options.fixedDt;
    if (options.autoplay) {
        autoplay::BotOptions botOptions;
        botOptions.plays = options.levels;
        botOptions.trace = std::getenv("ZELK_AUTOPLAY_TRACE") != nullptr;
        const char* noThrows = std::getenv("ZELK_AUTOPLAY_NO_THROWS");  // measures every zone to its end
        botOptions.throwParcels = !noThrows || !*noThrows;
        botOptions.steer = !options.autoplayCareless;
        bot = std::make_unique<autoplay::AutoplayBot>(botOptions);
        bot->onLine = [](const std::string& line) {
            std::printf("%s\n", line.c_str());
            std::fflush(stdout);
        };
        if (!screen && !fixedDt) fixedDt = 1.0 / 60.0;
    }

    using Clock = std::chrono::steady_clock;
    const auto started = Clock::now();
    auto last = started;
    int frame = 0;
    int pressReleaseFrame = -1;
    engine::Vector2 pressedAt;
    const bool replaying = session && session->replaying();
    // A replay's steps come from the record: headless as fast as it goes, on screen at
    // the pace of the real clock.
    if (replaying && !screen) fixedDt = 0.0;
    while (!engine.quitRequested()) {
        if (options.frames && frame >= *options.frames) break;
        if (replaying && (frame >= session->lastFrame() || session->diverged())) break;
        double dt;
        if (bot && bot->Finished()) break;
        if (fixedDt) {
            dt = *fixedDt;
        } else {
            // Real clock, capped at 60 frames a second.
            auto now = Clock::now();
            auto target = last + std::chrono::microseconds(16667);
            if (now < target) std::this_thread::sleep_until(target);
            now = Clock::now();
            dt = std::chrono::duration<double>(now - last).count();
            last = now;
        }
        if (screen && !screen->PumpEvents(engine)) break;
        for (const auto& press : options.presses) {
            // A scripted finger, pointer 9 so it never meets the mouse's or a touch's id.
            if (press.frame == frame) {
                engine::Vector2 at;
                if (engine::UITesting::ScreenCenterOf(press.path, at)) {
                    engine::EventSystem::InjectPointer(9, engine::PointerPhase::Down, at);
                    pressedAt = at;
                    pressReleaseFrame = frame + 1;
                } else {
                    std::fprintf(stderr, "zelkora: --press %s at frame %d: no such active object\n", press.path.c_str(), frame);
                }
            }
        }
        if (pressReleaseFrame == frame) engine::EventSystem::InjectPointer(9, engine::PointerPhase::Up, pressedAt);
        if (bot) bot->BeforeFrame();
        if (replaying) {
            const auto stepStart = Clock::now();
            engine.Step(dt);
            session->NoteStep(std::chrono::duration<double>(Clock::now() - stepStart).count());
        } else {
            engine.Step(dt);
        }
        ++frame;
        if (screen) {
            screen->Render();
            for (size_t i = 0; i < options.screenshotFrames.size() && !options.screenshot.empty(); ++i)
                if (options.screenshotFrames[i] == frame)
                    screen->Screenshot(app::ScreenshotPath(options.screenshot, frame, options.screenshotFrames.size() > 1));
        }
    }
    double wall = std::chrono::duration<double>(Clock::now() - started).count();
    int status = session ? session->Finish(frame, wall) : 0;
    if (bot) {
        int won = 0;
        double seconds = 0;
        for (const auto& r : bot->Results()) {
            won += r.won ? 1 : 0;
            seconds += r.seconds;
        }
        std::printf("autoplay: %d of %zu plays won%s, %.1f real seconds of riding\n", won, bot->Results().size(),
                    bot->Stuck() ? " (stuck)" : "", seconds);
        if (!options.report.empty()) {
            std::ofstream out(options.report, std::ios::binary | std::ios::trunc);
            out << bot->ReportJson(options.seed);
            if (!out) {
                std::fprintf(stderr, "zelkora: could not write the report to %s\n", options.report.c_str());
                status = 1;
            }
        }
        if (bot->Stuck() || static_cast<int>(bot->Results().size()) < options.levels) status = 1;
    }
    std::printf("zelkora: exit after %d frames, %.1f s of game time, %.1f s wall\n", frame, engine::Time::time(), wall);
    return status;
}
