#pragma once
// Records a play as it goes: set as the engine's outside tap before the first frame, it
// writes the header and the data folder as found, then one chunk per frame with what came
// from outside, and every `checkpointEvery` frames the world's digest.
#include <set>
#include <string>

#include "platform/engine/core/OutsideInput.h"
#include "platform/replay/Record.h"
#include "platform/replay/WorldDigest.h"

namespace replay {

class Recorder final : public engine::OutsideTap {
public:
    // Opens the file and writes the header and the data folder's files (but `path` itself).
    bool Start(const std::string& path, const Header& header, const std::string& dataFolder, std::string& error);
    // Writes the last checkpoint and the end; call after the last frame.
    void Finish();

    uint64_t bytesWritten() const { return writer_.bytesWritten(); }
    bool failed() const { return writer_.failed(); }
    int frames() const { return lastFrame_; }

    void FrameStarting(int frame, double& realDt) override;
    void FrameEnded(int frame) override;
    void Pointer(int pointerId, engine::PointerPhase phase, engine::Vector2 position) override;
    void Key(engine::KeyCode key, bool down) override;
    void Paused(bool paused) override;
    void ScreenSized(int width, int height) override;
    void WebRequestStarted(uint64_t request, std::string_view method, std::string_view url) override;
    void WebReplied(const engine::OutsideWebReply& reply) override;
    void WallClockRead(std::chrono::system_clock::time_point& now) override;
    void FileTimeRead(std::string_view path, std::optional<storage::FileCreationTime>& time) override;
    void SettingsRead(std::string_view path, std::string_view text) override;
    void SdkCallback(std::string_view sdk, std::string_view name) override;

private:
    RecordWriter writer_;
    Header header_;
    Frame frame_;
    int lastFrame_ = 0;
    double lastDt_ = -1;
    int lastCheckpoint_ = -1;
    bool finished_ = false;
    std::set<std::string> settingsSeen_;
    std::set<std::string> blobsStored_;
    WorldDigest digest_;
};

}  // namespace replay
