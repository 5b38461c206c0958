/*
 * Ties a run to a recording or a replay through one tap set on engine::Outside. ForRecord or
 * ForReplay builds the session, Adjust gives a replay the recorded seed and screen, Attach sets
 * the tap on the running engine, and Finish clears it and returns the exit status. Just one of
 * recorder_ and replayer_ is set, and that decides the branch taken. A replay needs a data folder
 * that is empty or new; a temporary one is removed when the session ends, and
 * RemoveLeftoverDataFolders clears those that killed runs left behind.
 */
#include "app/PlaySession.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/engine/core/Application.h"
#include "platform/engine/core/OutsideInput.h"

namespace app {
namespace {
constexpr int kCheckpointEvery = 60;  // a second of play at 60 frames a second
// ForReplay names its folders with this and RemoveLeftoverDataFolders finds them by it, so the two
// must share it.
constexpr std::string_view kReplayFolderPrefix = "zelkora-replay-";

// Opens a folder of ours (no link, owned by this user) and locks it; -1 when it is not
// ours or another process holds it.
int LockFolder(const std::string& path, bool wait) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat info {};
    // The owner is read from the open descriptor, so it is that of the very folder being locked.
    // The lock goes with the descriptor: closing it, or the end of the process, frees it.
    if (::fstat(fd, &info) != 0 || info.st_uid != ::geteuid() || ::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::string Hex(uint64_t v) {
    char text[20];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(v));
    return text;
}
}  // namespace

PlaySession::~PlaySession() {
    // The tap points at recorder_ or replayer_, which are destroyed right after this body.
    if (engine::Engine::HasCurrent()) engine::Outside::SetTap(nullptr);
    if (removeDataFolder_) {
        std::error_code ec;
        std::filesystem::remove_all(dataFolder_, ec);
    }
    // Closed after the removal, so that no other start can lock the folder while it is being
    // deleted.
    if (dataFolderLock_ >= 0) ::close(dataFolderLock_);
}

void PlaySession::RemoveLeftoverDataFolders(double minimumAgeSeconds) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path temp = fs::temp_directory_path(ec);
    if (ec) return;
    const auto now = fs::file_time_type::clock::now();
    for (auto it = fs::directory_iterator(temp, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!name.starts_with(kReplayFolderPrefix) || it->symlink_status(ec).type() != fs::file_type::directory) continue;
        const auto touched = fs::last_write_time(it->path(), ec);
        // Age matters as well as the lock: ForReplay makes its folder a moment before locking it.
        // A folder touched 120 s ago stays under the default 600 s even if nobody holds it.
        if (ec || std::chrono::duration<double>(now - touched).count() < minimumAgeSeconds) {
            ec.clear();
            continue;
        }
        // Tried without waiting and held through the removal, so two starts cleaning at once do
        // not delete the same folder together.
        const int lock = LockFolder(it->path().string(), false);
        if (lock < 0) continue;  // not ours, or a replay runs in it
        std::error_code removeError;
        fs::remove_all(it->path(), removeError);
        ::close(lock);
    }
}

std::unique_ptr<PlaySession> PlaySession::ForRecord(const Options& options, const std::vector<std::string>& args) {
    std::unique_ptr<PlaySession> s(new PlaySession());
    s->file_ = options.record;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--record") {
            // Skips the file name too: "--seed 7 --record a --headless" is kept as "--seed 7
            // --headless".
            ++i;
            continue;
        }
        s->header_.commandLine.push_back(args[i]);
    }
    s->recorder_ = std::make_unique<replay::Recorder>();
    return s;
}

std::unique_ptr<PlaySession> PlaySession::ForReplay(Options& options, std::string& error) {
    replay::Record record;
    if (!replay::ReadRecordFile(options.replay, record, error)) return nullptr;
    // A damaged or cut-short record is still replayed as far as it goes; only one that
    // ReadRecordFile rejects is refused.
    if (!record.truncation.empty())
        std::fprintf(stderr, "zelkora: %s: %s; replaying the %zu frames before it\n", options.replay.c_str(),
                     record.truncation.c_str(), record.frames.size());
    else if (!record.end)
        std::fprintf(stderr, "zelkora: %s: the play was cut short; replaying its %zu frames\n", options.replay.c_str(),
                     record.frames.size());
    // A default config carries this program's own version and identifier; a record replays only
    // when both are equal to its own.
    const engine::EngineConfig current;
    if (record.header.gameVersion != current.version || record.header.identifier != current.identifier) {
        error = options.replay + ": recorded by " + record.header.identifier + " " + record.header.gameVersion + "; this is " +
                current.identifier + " " + current.version;
        return nullptr;
    }
    auto recorded = ParseOptions(record.header.commandLine, error);
    if (!recorded) {
        error = options.replay + ": its command line does not parse here: " + error;
        return nullptr;
    }
    // Starts from the recorded options, so what is not replaced below, such as the seed, the scene
    // and the fixed step, stays as the play had it.
    Options o = *recorded;
    // This run's own choices: how to show it, what to capture, how much to say. A record
    // may come from a stranger: no file it names is written or read, only those given here.
    o.headless = options.headless;
    o.screenshot = options.screenshot;
    o.screenshotFrames = options.screenshotFrames;
    o.logLevel = options.logLevel;
    o.replay = options.replay;
    o.assetsDir = options.assetsDir;
    o.frameTimes = options.frameTimes;
    o.countFrames = options.countFrames;
    o.stepsPerFrame = options.stepsPerFrame;  // frames drawn: the steps are the record's
    o.report.clear();
    o.record.clear();
    o.recordInfo.clear();
    // The record brings the input, so no bot and no scripted taps; it also says when to stop.
    o.autoplay = false;
    o.presses.clear();
    o.frames.reset();

    std::unique_ptr<PlaySession> s(new PlaySession());
    s->file_ = options.replay;
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!options.dataDir.empty()) {
        if (fs::exists(options.dataDir, ec) && !fs::is_empty(options.dataDir, ec)) {
            error = "--data-dir " + options.dataDir + " for a replay must be empty or new";
            return nullptr;
        }
        // The user's own folder: removeDataFolder_ stays false, so it outlives the session.
        s->dataFolder_ = options.dataDir;
    } else {
        // mkdtemp writes the unique name over the X's, so pattern holds the real path afterwards.
        std::string pattern = (fs::temp_directory_path(ec) / (std::string(kReplayFolderPrefix) + "XXXXXX")).string();
        if (!::mkdtemp(pattern.data())) {
            error = "cannot make a data folder for the replay under " + fs::temp_directory_path(ec).string();
            return nullptr;
        }
        s->dataFolder_ = pattern;
        s->removeDataFolder_ = true;
        // Held until the session ends; a start after a kill finds it free and removes it.
        s->dataFolderLock_ = LockFolder(pattern, true);
    }
    fs::create_directories(s->dataFolder_, ec);
    o.dataDir = s->dataFolder_;
    // Copied before the record is moved into the replayer; the other way round it would be read
    // after the move.
    s->header_ = record.header;
    s->replayer_ = std::make_unique<replay::Replayer>(std::move(record));
    // On failure s goes, and its destructor removes a temporary folder. The caller's options are
    // replaced only after this, so a failed call leaves them as they were.
    if (!s->replayer_->RestoreDataFolder(s->dataFolder_, error)) return nullptr;
    options = std::move(o);
    return s;
}

void PlaySession::Adjust(engine::EngineConfig& config) const {
    if (!replayer_) return;
    config.seed = header_.seed;
    config.screenWidth = header_.screenWidth;
    config.screenHeight = header_.screenHeight;
    config.screenDpi = header_.screenDpi;
}

bool PlaySession::Attach(std::string& error) {
    engine::Engine& e = engine::Engine::Current();
    if (replayer_) {
        engine::Outside::SetTap(replayer_.get());
        if (!replayer_->CheckSettings(error)) {
            error = file_ + ": " + error;
            return false;
        }
        return true;
    }
    const engine::EngineConfig& c = e.config();
    header_.gameVersion = c.version;
    header_.identifier = c.identifier;
    header_.seed = c.seed;
    // The size and dpi come from the running screen, not the config; Adjust hands them to a
    // replay's engine.
    header_.screenWidth = engine::Screen::width();
    header_.screenHeight = engine::Screen::height();
    header_.screenDpi = engine::Screen::dpi();
    header_.checkpointEvery = kCheckpointEvery;
    // The tap is set only once the recorder has started with a complete header.
    if (!recorder_->Start(file_, header_, engine::Application::persistentDataFolder(), error)) return false;
    engine::Outside::SetTap(recorder_.get());
    return true;
}

int PlaySession::Finish(int frames, double wallSeconds) {
    const double rate = wallSeconds > 0 ? frames / wallSeconds : 0;
    if (recorder_) {
        recorder_->Finish();
        engine::Outside::SetTap(nullptr);
        std::printf("record: %s: %d frames, %llu bytes%s\n", file_.c_str(), recorder_->frames(),
                    static_cast<unsigned long long>(recorder_->bytesWritten()),
                    recorder_->failed() ? " (writing failed; the record stops early)" : "");
        return recorder_->failed() ? 1 : 0;
    }
    const bool same = replayer_->Finish();
    engine::Outside::SetTap(nullptr);
    if (!same) {
        std::printf(
            "replay: %s differs at %s\n"
            "(when the play was changed on purpose, ./run records makes the records again)\n",
            file_.c_str(), replayer_->difference().c_str());
        return 1;
    }
    const auto& end = replayer_->record().end;
    if (!steps_.empty()) {
        std::sort(steps_.begin(), steps_.end());
        auto at = [&](double share) {
            // The index is the share of the count, rounded down: of 10 sorted steps the median is
            // item 5, and p90 and p99 are both item 9, counting from 0. Seconds become
            // microseconds.
            return steps_[std::min(steps_.size() - 1, static_cast<size_t>(share * steps_.size()))] * 1e6;
        };
        std::printf("replay: frame times: median %.1f us, p90 %.1f us, p99 %.1f us, max %.1f us\n", at(0.5), at(0.9), at(0.99),
                    steps_.back() * 1e6);
    }
    // Reached only when the replayer's Finish found no difference, so the digest is called
    // matching without being compared here.
    std::printf("replay: %s: %d frames in %.2f s (%.0f frames/s), %d checkpoints match%s\n", file_.c_str(), frames, wallSeconds,
                rate, replayer_->checkpointsCompared(),
                end ? (", final digest " + Hex(end->digest) + " matches").c_str() : "; the record has no end to compare");
    return 0;
}

}  // namespace app
