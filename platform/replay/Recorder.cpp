/*
 * Turns what the engine's tap reports into the chunks of a record file. Start writes the header
 * and the data files; after that the callbacks add events to the one pending frame, which
 * FrameEnded writes out and empties. Large reply bodies and settings go straight to the writer, so
 * they land ahead of the frame still being gathered. Finish closes the record with a last
 * checkpoint and the world's total digest, and must come after the last FrameEnded.
 */
#include "platform/replay/Recorder.h"

#include <filesystem>

#include "platform/engine/core/Input.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/ui/EventSystem.h"
#include "platform/storage/Files.h"
#include "platform/storage/Sha256.h"

namespace replay {
namespace {
// Replies up to this size sit in their frame; larger ones (creatives) are stored once.
constexpr size_t kInlineBody = 256;
// Files the game only ever appends to and never reads back stay out of the record.
bool WriteOnly(const std::filesystem::path& relative) { return relative == "sdk-journal.jsonl"; }

int64_t Nanoseconds(std::chrono::system_clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}
}  // namespace

bool Recorder::Start(const std::string& path, const Header& header, const std::string& dataFolder, std::string& error) {
    if (!writer_.Open(path, error)) return false;
    header_ = header;
    writer_.Write(encode::ChunkKind::Header, encode::HeaderPayload(header));
    namespace fs = std::filesystem;
    std::error_code ec;
    // The record may lie inside the data folder, so its canonical path is kept to recognise it in
    // the listing, however the path was spelled.
    const fs::path self = fs::weakly_canonical(path, ec);
    std::vector<fs::path> files;
    if (!dataFolder.empty() && fs::is_directory(dataFolder, ec))
        for (auto it = fs::recursive_directory_iterator(dataFolder, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec))
            // Only files of the folder itself: a link's target may be any file of the machine.
            if (it->symlink_status(ec).type() == fs::file_type::regular) files.push_back(it->path());
    // Directory iteration has no fixed order; sorting gives the same folder the same order of
    // chunks and settles which files are counted first against the bounds.
    std::sort(files.begin(), files.end());
    // Within what a replay restores; past it the record goes on without the rest.
    DataFolderTally tally;
    for (const fs::path& file : files) {
        const fs::path relative = file.lexically_relative(dataFolder);
        if (WriteOnly(relative) || fs::weakly_canonical(file, ec) == self) continue;
        // Read as the save is: never through a link (one swapped in since the listing).
        storage::ReadResult read = storage::ReadRegularFile(file.string(), kLargestDataFile);
        // A file that can't be read doesn't fail the start. Only Unreadable is worth a warning;
        // the other outcomes are passed over silently.
        if (read.status != storage::ReadStatus::Read) {
            if (read.status == storage::ReadStatus::Unreadable)
                engine::Log::Warning("record: leaving out the data file " + relative.string() + " (" + read.error + ")");
            continue;
        }
        if (tally.Add(relative.generic_string(), read.bytes.size()) != DataFolderTally::Past::Nothing) {
            engine::Log::Warning("record: leaving out the data file " + relative.string() +
                                 " (past what a replay restores of a data folder)");
            continue;
        }
        // The path is stored relative and with forward slashes, so a replay can put the file under
        // another folder.
        writer_.Write(encode::ChunkKind::DataFile, encode::DataFilePayload(relative.generic_string(), read.bytes));
    }
    if (writer_.failed()) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

// The events are deliberately not cleared here: whatever arrived since the last FrameEnded already
// belongs to this frame.
void Recorder::FrameStarting(int frame, double& realDt) {
    frame_.number = frame;
    frame_.dt = realDt;
}

void Recorder::FrameEnded(int frame) {
    frame_.number = frame;
    // The frame is encoded against the step of the frame before it, so lastDt_ may move on only
    // after this write.
    writer_.Write(encode::ChunkKind::Frame, encode::FramePayload(frame_, lastDt_));
    lastDt_ = frame_.dt;
    frame_.events.clear();
    lastFrame_ = frame;
    // With checkpointEvery at 60, frames 60, 120 and so on get a checkpoint. It is a divisor, so
    // it must not be zero.
    if (frame % header_.checkpointEvery == 0) {
        writer_.Write(encode::ChunkKind::Checkpoint, encode::CheckpointPayload(digest_.Take(frame)));
        lastCheckpoint_ = frame;
    }
}

void Recorder::Finish() {
    // A second call, or one before anything was written, does nothing.
    if (finished_ || !writer_.bytesWritten()) return;
    finished_ = true;
    // Total speaks for the last Take, so that has to be at the last frame. Ending at frame 130
    // with checkpoints every 60 adds one at 130; ending at 120 adds none.
    if (lastCheckpoint_ != lastFrame_)
        writer_.Write(encode::ChunkKind::Checkpoint, encode::CheckpointPayload(digest_.Take(lastFrame_)));
    writer_.Write(encode::ChunkKind::End, encode::EndPayload({lastFrame_, digest_.Total()}));
    writer_.Close();
}

void Recorder::Pointer(int pointerId, engine::PointerPhase phase, engine::Vector2 position) {
    Event e;
    e.kind = EventKind::Pointer;
    e.id = pointerId;
    e.phase = static_cast<int>(phase);
    e.x = position.x;
    e.y = position.y;
    frame_.events.push_back(e);
}

void Recorder::Key(engine::KeyCode key, bool down) {
    Event e;
    e.kind = EventKind::Key;
    e.id = static_cast<int>(key);
    e.phase = down;
    frame_.events.push_back(e);
}

void Recorder::Paused(bool paused) {
    Event e;
    e.kind = EventKind::Pause;
    e.phase = paused;
    frame_.events.push_back(e);
}

void Recorder::ScreenSized(int width, int height) {
    Event e;
    e.kind = EventKind::ScreenSize;
    // Width travels in id and height in phase; Replayer::FrameStarting reads them back the same
    // way.
    e.id = width;
    e.phase = height;
    frame_.events.push_back(e);
}

void Recorder::WebRequestStarted(uint64_t request, std::string_view method, std::string_view url) {
    Event e;
    e.kind = EventKind::WebStart;
    e.request = request;
    e.text = method;
    e.text2 = url;
    frame_.events.push_back(std::move(e));
}

void Recorder::WebReplied(const engine::OutsideWebReply& reply) {
    Event e;
    e.kind = EventKind::WebReply;
    e.request = reply.request;
    e.result = reply.result;
    e.immediate = reply.immediate;
    e.status = reply.status;
    e.text = reply.error;
    e.headers = reply.headers;
    if (reply.body.size() <= kInlineBody) {
        e.body = reply.body;
    } else {
        // A filled bodyDigest tells the replayer to look among the blobs. A body of 256 bytes
        // stays in the event, one of 257 goes to a blob, and an equal body arriving later only
        // repeats the digest.
        e.bodyDigest = storage::Sha256Hex(reply.body);
        // The blob goes first, so a record cut off after this frame still holds it.
        if (blobsStored_.insert(e.bodyDigest).second)
            writer_.Write(encode::ChunkKind::Blob, encode::BlobPayload(e.bodyDigest, reply.body));
    }
    frame_.events.push_back(std::move(e));
}

void Recorder::WallClockRead(std::chrono::system_clock::time_point& now) {
    Event e;
    e.kind = EventKind::WallClock;
    e.nanoseconds = Nanoseconds(now);
    frame_.events.push_back(e);
}

void Recorder::FileTimeRead(std::string_view path, std::optional<storage::FileCreationTime>& time) {
    Event e;
    e.kind = EventKind::FileTime;
    e.text = path;
    // A file without a known time is recorded as absent, which keeps it apart from a time of zero.
    e.present = time.has_value();
    if (time) {
        e.birthTime = time->isBirthTime;
        e.nanoseconds = Nanoseconds(time->time);
    }
    frame_.events.push_back(std::move(e));
}

void Recorder::SettingsRead(std::string_view path, std::string_view text) {
    // Only the first read of a path is kept. It is no frame event, because the replayer checks
    // settings as a whole and not in the order they were read.
    if (settingsSeen_.insert(std::string(path)).second)
        writer_.Write(encode::ChunkKind::Settings, encode::SettingsPayload(path, text));
}

void Recorder::SdkCallback(std::string_view sdk, std::string_view name) {
    Event e;
    e.kind = EventKind::SdkCallback;
    e.text = sdk;
    e.text2 = name;
    frame_.events.push_back(std::move(e));
}

}  // namespace replay
