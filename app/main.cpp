// zelkora: the game. Opens a window when it can, otherwise runs headless.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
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
#include "platform/frontend/FrameLoop.h"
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
    auto enginePtr = std::make_unique<engine::Engine>(config);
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

    // The frames run from the platform's loop (in a browser, after main has returned), so
    // what they use lives in one heap record.
    struct Run {
        using Clock = std::chrono::steady_clock;
        Clock::time_point started = Clock::now();
        Clock::time_point last = started;
        int frame = 0;
        int pressReleaseFrame = -1;
        engine::Vector2 pressedAt;
        bool replaying = false;
        std::vector<std::pair<float, float>> frameTimes;  // work in ms, time scale
        // Released in the reverse order: the bot, the screen, the engine, then the session.
        std::unique_ptr<app::PlaySession> session;
        std::unique_ptr<engine::Engine> engine;
        std::unique_ptr<frontend::Frontend> screen;
        std::unique_ptr<autoplay::AutoplayBot> bot;
    };
    auto run = std::make_shared<Run>();
    run->replaying = session && session->replaying();
    // A replay's steps come from the record: headless as fast as it goes, on screen at
    // the pace of the real clock.
    if (run->replaying && !screen) fixedDt = 0.0;
    run->session = std::move(session);
    run->engine = std::move(enginePtr);
    run->screen = std::move(screen);
    run->bot = std::move(bot);
    auto frameOnce = [run, options, fixedDt]() -> bool {
        engine::Engine& engine = *run->engine;
        frontend::Frontend* screen = run->screen.get();
        autoplay::AutoplayBot* bot = run->bot.get();
        app::PlaySession* session = run->session.get();
        int& frame = run->frame;
        auto over = [&] {
            return engine.quitRequested() || (options.frames && frame >= *options.frames) ||
                   (run->replaying && (frame >= session->lastFrame() || session->diverged())) || (bot && bot->Finished());
        };
        if (over()) return false;
        double dt;
        if (fixedDt) {
            dt = *fixedDt;
        } else {
            auto now = Run::Clock::now();
            dt = std::chrono::duration<double>(now - run->last).count();
            run->last = now;
        }
        const auto workStart = Run::Clock::now();
        if (screen && !screen->PumpEvents(engine)) return false;
        const int drawnAfter = frame;
        for (int step = 0; step < options.stepsPerFrame; ++step) {
            if (step > 0 && over()) break;
            for (const auto& press : options.presses) {
                // A scripted finger, pointer 9 so it never meets the mouse's or a touch's id.
                if (press.frame == frame) {
                    engine::Vector2 at;
                    if (engine::UITesting::ScreenCenterOf(press.path, at)) {
                        engine::EventSystem::InjectPointer(9, engine::PointerPhase::Down, at);
                        run->pressedAt = at;
                        run->pressReleaseFrame = frame + 1;
                    } else {
                        std::fprintf(stderr, "zelkora: --press %s at frame %d: no such active object\n", press.path.c_str(),
                                     frame);
                    }
                }
            }
            if (run->pressReleaseFrame == frame) engine::EventSystem::InjectPointer(9, engine::PointerPhase::Up, run->pressedAt);
            if (bot) bot->BeforeFrame();
            if (run->replaying) {
                const auto stepStart = Run::Clock::now();
                engine.Step(dt);
                session->NoteStep(std::chrono::duration<double>(Run::Clock::now() - stepStart).count());
            } else {
                engine.Step(dt);
            }
            ++frame;
        }
        if (screen) {
            screen->Render();
            // A shot of a frame stepped but not drawn is taken at the next drawing.
            for (size_t i = 0; i < options.screenshotFrames.size() && !options.screenshot.empty(); ++i)
                if (options.screenshotFrames[i] > drawnAfter && options.screenshotFrames[i] <= frame)
                    screen->Screenshot(app::ScreenshotPath(options.screenshot, options.screenshotFrames[i],
                                                           options.screenshotFrames.size() > 1));
        }
        if (!options.frameTimes.empty())
            run->frameTimes.emplace_back(std::chrono::duration<float, std::milli>(Run::Clock::now() - workStart).count(),
                                         engine::Time::timeScale());
        return true;
    };
    auto finished = [run, options]() -> int {
        autoplay::AutoplayBot* bot = run->bot.get();
        const int frame = run->frame;
        double wall = std::chrono::duration<double>(Run::Clock::now() - run->started).count();
        int status = run->session ? run->session->Finish(frame, wall) : 0;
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
        if (!options.frameTimes.empty()) {
            std::ofstream out(options.frameTimes, std::ios::binary | std::ios::trunc);
            for (const auto& [ms, scale] : run->frameTimes) out << ms << ' ' << scale << '\n';
            if (!out) std::fprintf(stderr, "zelkora: could not write the frame times to %s\n", options.frameTimes.c_str());
        }
        std::printf("zelkora: exit after %d frames, %.1f s of game time, %.1f s wall\n", frame, engine::Time::time(), wall);
        return status;
    };
    frontend::FramePacing pacing;
    pacing.capTo60 = !fixedDt;  // real clock: at most 60 frames a second
    return frontend::RunFrames(std::move(frameOnce), std::move(finished), pacing);
}
