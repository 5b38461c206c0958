#pragma once
// What --record FILE and --replay FILE add to a run of the game.
#include <memory>
#include <string>
#include <vector>

#include "app/Options.h"
#include "platform/engine/core/Engine.h"
#include "platform/replay/Recorder.h"
#include "platform/replay/Replayer.h"

namespace app {

class PlaySession {
public:
    ~PlaySession();

    // --record: the record gets the command line `args` (but its own file).
    static std::unique_ptr<PlaySession> ForRecord(const Options& options, const std::vector<std::string>& args);
    // --replay: reads the record, rewrites `options` as the play was started (keeping this
    // run's headless, screenshot and log choices) and prepares a data folder as the play
    // found it. Null with `error` naming the first problem.
    static std::unique_ptr<PlaySession> ForReplay(Options& options, std::string& error);

    // The engine settings: a replay's come from the record.
    void Adjust(engine::EngineConfig& config) const;
    // Once the engine runs, before anything loads: sets the tap; checks a replay's settings.
    bool Attach(std::string& error);

    bool replaying() const { return replayer_ != nullptr; }
    int lastFrame() const { return replayer_ ? replayer_->lastFrame() : 0; }
    bool diverged() const { return replayer_ && replayer_->diverged(); }
    double checkingSeconds() const { return replayer_ ? replayer_->checkingSeconds() : 0; }
    // A replayed frame's step took this long (the frame-time figures of the replay line).
    void NoteStep(double seconds) { steps_.push_back(seconds); }
    // After the last frame: prints what happened; the exit status (0 when all is well).
    int Finish(int frames, double wallSeconds);

    // Removes the data folders that killed replays left in the temporary folder: those no
    // running replay holds, untouched for `minimumAgeSeconds` (older builds held none).
    static void RemoveLeftoverDataFolders(double minimumAgeSeconds = 600);

private:
    PlaySession() = default;
    std::string file_;
    replay::Header header_;
    std::unique_ptr<replay::Recorder> recorder_;
    std::unique_ptr<replay::Replayer> replayer_;
    std::string dataFolder_;
    bool removeDataFolder_ = false;
    int dataFolderLock_ = -1;  // held while the replay runs, so no other start removes the folder
    std::vector<double> steps_;
};

}  // namespace app
