#pragma once
// One run of the game once it has started: what each frame does (events, scripted taps, the
// bot, the steps, the drawing and its screenshots) and what is told when the run ends.
#include <chrono>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "app/Options.h"
#include "app/PlaySession.h"
#include "app/autoplay/AutoplayBot.h"
#include "platform/engine/core/Engine.h"
#include "platform/engine/core/Math.h"
#include "platform/frontend/Frontend.h"

namespace app {

class GameRun {
public:
    // `fixedDt` steps every frame by that much; none steps by the real clock.
    GameRun(Options options, std::optional<double> fixedDt, std::unique_ptr<PlaySession> session,
            std::unique_ptr<engine::Engine> engine, std::unique_ptr<frontend::Frontend> screen,
            std::unique_ptr<autoplay::AutoplayBot> bot);

    // One drawn frame; false once the run is over.
    bool Frame();
    // After the last frame: the reports; the exit status.
    int Finish();

private:
    using Clock = std::chrono::steady_clock;

    bool Over() const;
    double NextDt();
    void PressScriptedFingers();
    void StepOnce(double dt);
    void DrawFrame(int firstStepped);
    int ReportBot() const;
    void WriteFrameTimes() const;

    Options options_;
    std::optional<double> fixedDt_;
    Clock::time_point started_ = Clock::now();
    Clock::time_point last_ = started_;
    int frame_ = 0;
    int drawn_ = 0;  // frames drawn (or stepped headless) so far
    int pressReleaseFrame_ = -1;
    engine::Vector2 pressedAt_;
    struct FrameTime {
        float ms;         // work
        float timeScale;  // at its end
        bool sceneLoad;   // another scene became the active one in it
        float checkMs;    // of `ms`, a replay's digest checks
    };
    std::vector<FrameTime> frameTimes_;
    // Released in the reverse order: the bot, the screen, the engine, then the session.
    std::unique_ptr<PlaySession> session_;
    std::unique_ptr<engine::Engine> engine_;
    std::unique_ptr<frontend::Frontend> screen_;
    std::unique_ptr<autoplay::AutoplayBot> bot_;
};

}  // namespace app
