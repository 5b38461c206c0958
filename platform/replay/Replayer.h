#pragma once
// Plays a record again: set as the engine's outside tap before anything loads, it stands in
// for the outside world. Each frame gets its recorded time step and input; web replies,
// clock readings, file times arrive as recorded; the requests the play makes and the SDK
// callbacks it gets are checked against the record; at every recorded checkpoint the
// world's digest is compared. The first difference stops the replay and is kept.
#include <string>

#include "platform/engine/core/OutsideInput.h"
#include "platform/replay/Record.h"
#include "platform/replay/WorldDigest.h"

namespace replay {

class Replayer final : public engine::OutsideTap {
public:
    explicit Replayer(Record record);

    // Writes the record's data files into `dataFolder` (which should be empty). Writes nothing
    // when they are more files, folders or bytes than a data folder holds (Record.h).
    bool RestoreDataFolder(const std::string& dataFolder, std::string& error) const;
    // Compares the settings the play read with what this build reads at the same paths;
    // the running engine must have its assets. False naming the first difference.
    bool CheckSettings(std::string& error) const;

    const Record& record() const { return record_; }
    int lastFrame() const { return record_.frames.empty() ? 0 : record_.frames.back().number; }
    // True once a difference was found; then `difference()` says where and what.
    bool diverged() const { return !difference_.empty(); }
    const std::string& difference() const { return difference_; }
    int checkpointsCompared() const { return compared_; }
    // Real seconds spent taking and comparing digests so far: the replay's own work, not
    // the game's.
    double checkingSeconds() const { return checkingSeconds_; }
    // After the last frame: compares the final digest when the record has its end.
    bool Finish();

    bool Replaying() const override { return true; }
    void FrameStarting(int frame, double& realDt) override;
    void FrameEnded(int frame) override;
    void WebRequestStarted(uint64_t request, std::string_view method, std::string_view url) override;
    void DeliverWebReplies(const std::function<bool(const engine::OutsideWebReply&)>& deliver) override;
    bool ImmediateWebReply(uint64_t request, engine::OutsideWebReply& reply) override;
    void WallClockRead(std::chrono::system_clock::time_point& now) override;
    void FileTimeRead(std::string_view path, std::optional<storage::FileCreationTime>& time) override;
    void SdkCallback(std::string_view sdk, std::string_view name) override;

private:
    // The next event of `kind` in the current frame, or null (and a difference noted).
    const Event* Next(EventKind kind, const char* what);
    void Differ(int frame, std::string what);
    int CurrentNumber() const;
    void CompareCheckpoint(const Checkpoint& recorded);

    Record record_;
    size_t frameIndex_ = 0;          // the frame whose events are being delivered
    size_t cursor_[16] = {};         // per event kind: events of the frame already consumed
    std::vector<char> repliesUsed_;  // per event of the frame: a reply already delivered
    engine::OutsideWebReply ReplyOf(const Event& e) const;
    size_t checkpointIndex_ = 0;
    int compared_ = 0;
    double checkingSeconds_ = 0;
    std::string difference_;
    WorldDigest digest_;
};

}  // namespace replay
