/*
 * Runs the game frame by frame until it is over, then reports and returns an exit status. Each
 * call of Frame settles one dt, pumps the screen's events, steps the engine up to
 * --steps-per-frame times and draws once. Two counters run side by side: frame_ counts steps and
 * drives the presses, the screenshots, --frames and a replay's end, while drawn_ counts calls of
 * Frame and picks the ones callgrind counts. Finish belongs after the last Frame, since it reads
 * what the frames left behind.
 */
#include "app/GameRun.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

#include "platform/engine/core/SceneManager.h"
#include "platform/engine/core/Time.h"
#include "platform/engine/ui/EventSystem.h"
#include "platform/engine/ui/UITesting.h"

// Instruction counts of chosen frames (bench/frames): the requests cost a few instructions
// and do nothing outside callgrind.
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define ZELK_COUNT_FRAMES 1
#endif

namespace app {
namespace {

// A scripted finger's id, clear of the mouse's and of any touch's.
constexpr int kScriptedPointer = 9;

}  // namespace

// The engine must be there, as Over and StepOnce use it unchecked; the session, the screen and the
// bot may each be null.
GameRun::GameRun(Options options, std::optional<double> fixedDt, std::unique_ptr<PlaySession> session,
                 std::unique_ptr<engine::Engine> engine, std::unique_ptr<frontend::Frontend> screen,
                 std::unique_ptr<autoplay::AutoplayBot> bot)
    : options_(std::move(options)),
      fixedDt_(fixedDt),
      session_(std::move(session)),
      engine_(std::move(engine)),
      screen_(std::move(screen)),
      bot_(std::move(bot)) {}

bool GameRun::Over() const {
    const bool replayOver = session_ && session_->replaying() && (frame_ >= session_->lastFrame() || session_->diverged());
    // --frames counts steps, not drawings: with 100 frames at 16 steps a drawing, the seventh
    // drawing stops after 4 steps (6 * 16 + 4).
    return engine_->quitRequested() || (options_.frames && frame_ >= *options_.frames) || replayOver ||
           (bot_ && bot_->Finished());
}

double GameRun::NextDt() {
    if (fixedDt_) return *fixedDt_;
    const auto now = Clock::now();
    const double dt = std::chrono::duration<double>(now - last_).count();
    last_ = now;
    return dt;
}

bool GameRun::Frame() {
    if (Over()) return false;
    const int drawn = drawn_++;
    const bool counted = std::find(options_.countFrames.begin(), options_.countFrames.end(), drawn) != options_.countFrames.end();
#ifdef ZELK_COUNT_FRAMES
    // The request flips collection rather than switching it on, so collection must be off when the
    // frame begins; the second toggle below turns it off again before the dump.
    if (counted) CALLGRIND_TOGGLE_COLLECT;
#endif
    // Each step of this drawing gets the same dt: on the real clock, 4 steps after 16 ms hand the
    // engine 64 ms in all, which is the fast-forward.
    const double dt = NextDt();
    const auto workStart = Clock::now();
    const int sceneBefore = engine::SceneManager::GetActiveScene().handle;
    const double checkedBefore = session_ ? session_->checkingSeconds() : 0;
    if (screen_ && !screen_->PumpEvents(*engine_)) return false;
    const int firstStepped = frame_;
    for (int step = 0; step < options_.stepsPerFrame; ++step) {
        // The run can end between steps; without this check a replay would step past its record's
        // last frame.
        if (step > 0 && Over()) break;
        StepOnce(dt);
    }
    if (screen_) DrawFrame(firstStepped);
    if (!options_.frameTimes.empty())
        frameTimes_.push_back({std::chrono::duration<float, std::milli>(Clock::now() - workStart).count(),
                               engine::Time::timeScale(), engine::SceneManager::GetActiveScene().handle != sceneBefore,
                               static_cast<float>(((session_ ? session_->checkingSeconds() : 0) - checkedBefore) * 1000)});
#ifdef ZELK_COUNT_FRAMES
    if (counted) {
        CALLGRIND_TOGGLE_COLLECT;
        CALLGRIND_DUMP_STATS_AT(("frame " + std::to_string(drawn)).c_str());
    }
#else
    (void)counted;
#endif
    return true;
}

void GameRun::PressScriptedFingers() {
    for (const auto& press : options_.presses) {
        if (press.frame != frame_) continue;
        engine::Vector2 at;
        if (engine::UITesting::ScreenCenterOf(press.path, at)) {
            engine::EventSystem::InjectPointer(kScriptedPointer, engine::PointerPhase::Down, at);
            pressedAt_ = at;
            pressReleaseFrame_ = frame_ + 1;
        } else {
            // The run goes on without the tap, and its exit status does not change.
            std::fprintf(stderr, "zelkora: --press %s at frame %d: no such active object\n", press.path.c_str(), frame_);
        }
    }
    if (pressReleaseFrame_ == frame_) engine::EventSystem::InjectPointer(kScriptedPointer, engine::PointerPhase::Up, pressedAt_);
}

void GameRun::StepOnce(double dt) {
    // Taps and the bot come before the step, so that the engine has their input when it steps.
    PressScriptedFingers();
    if (bot_) bot_->BeforeFrame();
    if (session_ && session_->replaying()) {
        // Only a replay's steps are timed, and the engine's step alone, so taps and drawing stay
        // out of the figures.
        const auto stepStart = Clock::now();
        engine_->Step(dt);
        session_->NoteStep(std::chrono::duration<double>(Clock::now() - stepStart).count());
    } else {
        engine_->Step(dt);
    }
    ++frame_;
}

void GameRun::DrawFrame(int firstStepped) {
    screen_->Render();
    if (options_.screenshot.empty()) return;
    // A shot of a frame stepped but not drawn is taken at this drawing.
    const bool several = options_.screenshotFrames.size() > 1;
    // Shot N shows the state after N steps: when one drawing goes from 120 to 124, shots 121 to
    // 124 are taken now, and 120 was taken by the drawing before.
    for (int shot : options_.screenshotFrames)
        if (shot > firstStepped && shot <= frame_) screen_->Screenshot(ScreenshotPath(options_.screenshot, shot, several));
}

int GameRun::ReportBot() const {
    int won = 0;
    double seconds = 0;
    for (const auto& result : bot_->Results()) {
        won += result.won ? 1 : 0;
        seconds += result.seconds;
    }
    std::printf("autoplay: %d of %zu plays won%s, %.1f real seconds of riding\n", won, bot_->Results().size(),
                bot_->Stuck() ? " (stuck)" : "", seconds);
    int status = 0;
    if (!options_.report.empty()) {
        std::ofstream out(options_.report, std::ios::binary | std::ios::trunc);
        out << bot_->ReportJson(options_.seed);
        if (!out) {
            std::fprintf(stderr, "zelkora: could not write the report to %s\n", options_.report.c_str());
            status = 1;
        }
    }
    // Lost plays do not fail the run; a stuck bot or fewer finished plays than asked for does.
    if (bot_->Stuck() || static_cast<int>(bot_->Results().size()) < options_.levels) status = 1;
    return status;
}

void GameRun::WriteFrameTimes() const {
    std::ofstream out(options_.frameTimes, std::ios::binary | std::ios::trunc);
    for (const auto& f : frameTimes_)
        out << f.ms << ' ' << f.timeScale << ' ' << (f.sceneLoad ? 1 : 0) << ' ' << f.checkMs << '\n';
    if (!out) std::fprintf(stderr, "zelkora: could not write the frame times to %s\n", options_.frameTimes.c_str());
}

int GameRun::Finish() {
    const double wall = std::chrono::duration<double>(Clock::now() - started_).count();
    int status = session_ ? session_->Finish(frame_, wall) : 0;
    // ReportBot runs whatever the session returned and can only raise the status; a frame-times
    // file that fails is reported but leaves the status alone.
    if (bot_ && ReportBot() != 0) status = 1;
    if (!options_.frameTimes.empty()) WriteFrameTimes();
    std::printf("zelkora: exit after %d frames, %.1f s of game time, %.1f s wall\n", frame_, engine::Time::time(), wall);
    return status;
}

}  // namespace app
