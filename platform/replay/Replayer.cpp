/*
 * Feeds a record back to the engine frame by frame and checks that the play does the same again.
 * FrameStarting hands over the time step and the input; during the frame the other tap calls
 * consume the recorded events they match; FrameEnded reports what was left unused, moves to the
 * next frame and compares the checkpoint, if there is one. The cursors and reply marks index into
 * the current frame's events, so they are reset whenever frameIndex_ moves. Each check reports
 * through Differ, which keeps the first difference only.
 */
#include "platform/replay/Replayer.h"

#include <chrono>
#include <filesystem>
#include <fstream>

#include "platform/engine/core/Input.h"
#include "platform/engine/core/Json.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/core/Resources.h"
#include "platform/engine/ui/EventSystem.h"

namespace replay {
namespace {

const char* Describe(EventKind kind) {
    switch (kind) {
        case EventKind::Pointer:
            return "pointer event";
        case EventKind::Key:
            return "key";
        case EventKind::Pause:
            return "pause";
        case EventKind::ScreenSize:
            return "screen size";
        case EventKind::WebStart:
            return "web request";
        case EventKind::WebReply:
            return "web reply";
        case EventKind::WallClock:
            return "clock reading";
        case EventKind::FileTime:
            return "file time reading";
        case EventKind::SdkCallback:
            return "SDK callback";
    }
    return "event";
}

// The first member path where two JSON values differ, or empty.
std::string FirstDifference(const engine::Json& a, const engine::Json& b, const std::string& at) {
    // Types are compared before values, so 1 and 1.0 count as different although == would take
    // them as equal.
    if (a.type() != b.type()) return at.empty() ? "(the whole record)" : at;
    if (a.is_object()) {
        // The first loop finds members that are missing from b or differ, the second those only b
        // has. For {"ads":{"max":3}} against {"ads":{"max":4}} the recursion builds the path
        // "ads.max".
        for (auto it = a.begin(); it != a.end(); ++it) {
            const std::string here = at.empty() ? it.key() : at + "." + it.key();
            if (!b.contains(it.key())) return here;
            if (std::string d = FirstDifference(*it, b.at(it.key()), here); !d.empty()) return d;
        }
        for (auto it = b.begin(); it != b.end(); ++it)
            if (!a.contains(it.key())) return at.empty() ? it.key() : at + "." + it.key();
        return {};
    }
    if (a.is_array()) {
        // Shared elements come first, so a changed one is named by its index, as in "levels[1]".
        // Only when they all agree is the length compared: [1,2] against [1,2,3] gives "levels
        // (length)".
        for (size_t i = 0; i < a.size() && i < b.size(); ++i)
            if (std::string d = FirstDifference(a[i], b[i], at + "[" + std::to_string(i) + "]"); !d.empty()) return d;
        return a.size() == b.size() ? std::string() : at + " (length)";
    }
    return a == b ? std::string() : (at.empty() ? "(the value)" : at);
}

}  // namespace

Replayer::Replayer(Record record) : record_(std::move(record)) {}

bool Replayer::RestoreDataFolder(const std::string& dataFolder, std::string& error) const {
    namespace fs = std::filesystem;
    // All of it is measured before anything is written: a record past the bounds leaves the
    // disk as it was.
    DataFolderTally tally;
    for (const auto& [relative, bytes] : record_.dataFiles) {
        using Past = DataFolderTally::Past;
        // The recorder runs the same tally over the same relative path and size when it picks the
        // files.
        const Past past = tally.Add(relative, bytes.size());
        if (past == Past::Nothing) continue;
        error = "damaged: the record's data folder holds ";
        if (past == Past::Files)
            error += std::to_string(record_.dataFiles.size()) + " files, more than the " + std::to_string(kMostDataFiles);
        else if (past == Past::Bytes) error += "more than the " + std::to_string(kLargestDataFolder >> 20) + " MiB";
        else error += "more than the " + std::to_string(kMostDataFolders) + " folders";
        error += " a data folder may hold";
        return false;
    }
    for (const auto& [relative, bytes] : record_.dataFiles) {
        const fs::path file = fs::path(dataFolder) / relative;
        std::error_code ec;
        // The error code is not looked at, because a folder that could not be made shows up as a
        // failed stream below.
        fs::create_directories(file.parent_path(), ec);
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            // Unlike the bounds check above, a failure here leaves the files written before it in
            // the folder.
            error = "cannot restore the data file " + relative + " into " + dataFolder;
            return false;
        }
    }
    return true;
}

// Parsed values are compared, not text, so other spacing or another order of members in a settings
// file is no difference.
bool Replayer::CheckSettings(std::string& error) const {
    for (const auto& [path, text] : record_.settings) {
        auto now = engine::Resources::LoadJson(path);
        if (!now) {
            error = "settings differ: the record read " + path + ", which this build does not have";
            return false;
        }
        // With exceptions switched off, text that is not JSON comes back as a discarded value.
        engine::Json recorded = engine::Json::parse(text, nullptr, false);
        if (recorded.is_discarded()) {
            error = "damaged: the recorded settings " + path + " are not JSON";
            return false;
        }
        if (std::string d = FirstDifference(recorded, *now, ""); !d.empty()) {
            error = "settings differ: " + path + " has another " + d + " than when the play was recorded";
            return false;
        }
    }
    return true;
}

// Past the end there is no frame to ask, so the number after the last one is used: a record ending
// at frame 500 gives 501, one without frames gives 1.
int Replayer::CurrentNumber() const {
    return frameIndex_ < record_.frames.size() ? record_.frames[frameIndex_].number : lastFrame() + 1;
}

void Replayer::Differ(int frame, std::string what) {
    // Later differences are often only consequences of the first, so they are dropped. Callers can
    // therefore report freely without asking first whether something was already found.
    if (!difference_.empty()) return;
    difference_ = "frame " + std::to_string(frame) + ": " + std::move(what);
}

// Order is checked within a kind, not between kinds. For the recorded events clock, web start,
// clock, the first clock reading returns index 0, the second skips the web start and returns index
// 2, and a third finds nothing and notes a difference. The pointer leads into record_, which stays
// unchanged during the replay.
const Event* Replayer::Next(EventKind kind, const char* what) {
    if (frameIndex_ >= record_.frames.size()) {
        Differ(CurrentNumber(), std::string(what) + " after the record's last frame");
        return nullptr;
    }
    const auto& events = record_.frames[frameIndex_].events;
    // The kind's value is the index, so each kind must stay below the 16 slots of cursor_.
    size_t& at = cursor_[static_cast<size_t>(kind)];
    while (at < events.size() && events[at].kind != kind) ++at;
    if (at == events.size()) {
        Differ(CurrentNumber(), std::string(what) + " the recorded play did not have");
        return nullptr;
    }
    return &events[at++];
}

void Replayer::FrameStarting(int frame, double& realDt) {
    // The engine and the record must be at the same frame. If not, realDt stays as given and no
    // input is delivered.
    if (frameIndex_ >= record_.frames.size() || record_.frames[frameIndex_].number != frame) {
        Differ(frame, "the replay stepped a frame the record does not hold");
        return;
    }
    const Frame& f = record_.frames[frameIndex_];
    realDt = f.dt;
    for (const Event& e : f.events) {
        switch (e.kind) {
            case EventKind::Pointer:
                engine::Outside::DeliverPointer(e.id, static_cast<engine::PointerPhase>(e.phase), {e.x, e.y});
                break;
            case EventKind::Key:
                if (e.id < static_cast<int>(engine::KeyCode::Count))
                    engine::Outside::DeliverKey(static_cast<engine::KeyCode>(e.id), e.phase != 0);
                break;
            case EventKind::Pause:
                engine::Outside::DeliverPaused(e.phase != 0);
                break;
            case EventKind::ScreenSize:
                engine::Outside::DeliverScreenSize(e.id, e.phase);
                break;
            // The other kinds are not pushed in here: they wait until the play itself reads the
            // clock, makes a request or asks for replies.
            default:
                break;
        }
    }
}

void Replayer::FrameEnded(int frame) {
    if (frameIndex_ >= record_.frames.size()) return;
    const auto& events = record_.frames[frameIndex_].events;
    // The marks may not have been sized yet if no web call came in this frame. Resizing adds
    // unused marks and keeps those already set.
    repliesUsed_.resize(events.size());
    for (size_t i = 0; i < events.size(); ++i)
        if (events[i].kind == EventKind::WebReply && !repliesUsed_[i])
            Differ(frame, "the recorded play had one more web reply (to request " + std::to_string(events[i].request) +
                              ") than the replay waited for");
    // Input kinds are missing here because FrameStarting has already delivered them, and replies
    // were checked by their marks above. For the rest, an event at or after the cursor is
    // something the replay did not do.
    for (EventKind kind : {EventKind::WebStart, EventKind::WallClock, EventKind::FileTime, EventKind::SdkCallback}) {
        size_t at = cursor_[static_cast<size_t>(kind)];
        while (at < events.size() && events[at].kind != kind) ++at;
        if (at < events.size()) {
            const Event& e = events[at];
            std::string what = std::string("the recorded play had one more ") + Describe(kind);
            if (kind == EventKind::WebStart) what += " (" + e.text + " " + e.text2 + ")";
            if (kind == EventKind::SdkCallback) what += " (" + e.text + ":" + e.text2 + ")";
            Differ(frame, what);
        }
    }
    // From here on, calls count towards the next frame, even before its FrameStarting. The
    // recorder splits frames at the same point, as it empties its events in FrameEnded.
    ++frameIndex_;
    for (size_t& c : cursor_) c = 0;
    repliesUsed_.assign(frameIndex_ < record_.frames.size() ? record_.frames[frameIndex_].events.size() : 0, 0);
    // Checkpoints of frames already passed are skipped, so one that was never reached can't block
    // those after it.
    while (checkpointIndex_ < record_.checkpoints.size() && record_.checkpoints[checkpointIndex_].frame < frame)
        ++checkpointIndex_;
    if (checkpointIndex_ < record_.checkpoints.size() && record_.checkpoints[checkpointIndex_].frame == frame) {
        // Timed separately so that the cost of checking can be told apart from that of the game.
        const auto start = std::chrono::steady_clock::now();
        CompareCheckpoint(record_.checkpoints[checkpointIndex_++]);
        checkingSeconds_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
}

void Replayer::CompareCheckpoint(const Checkpoint& recorded) {
    ++compared_;
    // Take reports changes since the previous Take, so the replay has to take at the recorded
    // checkpoints, as the recorder did. It runs before the early return so that the digest moves
    // on in any case.
    const Checkpoint now = digest_.Take(recorded.frame);
    if (!difference_.empty()) return;
    // Both lists are sorted by key: the first key where they part names the object.
    size_t i = 0, j = 0;
    // Walks both lists like a merge. With keys 3 and 7 now and 3, 5 and 7 recorded, 3 matches,
    // then 5 is smaller than 7 and so was recorded only.
    while (i < now.changed.size() || j < recorded.changed.size()) {
        const DigestEntry* a = i < now.changed.size() ? &now.changed[i] : nullptr;
        const DigestEntry* b = j < recorded.changed.size() ? &recorded.changed[j] : nullptr;
        if (a && b && a->key == b->key) {
            if (a->digest != b->digest) {
                Differ(recorded.frame, digest_.NameOf(a->key) + " differs");
                return;
            }
            ++i, ++j;
        } else if (b && (!a || b->key < a->key)) {
            // An entry carries a name when its part is new. With a name, the object appeared only
            // in the recorded play; without one, the part was known before and changed on one side
            // only, which is a plain difference.
            const std::string name = b->name.empty() ? digest_.NameOf(b->key) : b->name;
            Differ(recorded.frame, name + (b->name.empty() ? " differs" : " is missing from the replay"));
            return;
        } else {
            // Here a can't be null: the loop runs only while one list has entries left, and the
            // branch above takes the case where only b does.
            Differ(recorded.frame, digest_.NameOf(a->key) + (a->name.empty() ? " differs" : " exists only in the replay"));
            return;
        }
    }
    if (now.removed != recorded.removed) {
        size_t k = 0;
        while (k < now.removed.size() && k < recorded.removed.size() && now.removed[k] == recorded.removed[k]) ++k;
        // At the first place where the sorted lists part, the smaller key is the extra one. With 4
        // and 9 now and 4, 6 and 9 recorded, k is 1 and 9 is not below 6, so the object went in
        // the recorded play only.
        const bool replayOnly = k < now.removed.size() && (k >= recorded.removed.size() || now.removed[k] < recorded.removed[k]);
        Differ(recorded.frame,
               std::string("an object was destroyed ") + (replayOnly ? "in the replay only" : "in the recorded play only"));
    }
}

bool Replayer::Finish() {
    if (!difference_.empty()) return false;
    if (frameIndex_ < record_.frames.size()) {
        Differ(record_.frames[frameIndex_].number, "the replay stopped before the record's last frame");
        return false;
    }
    // Both totals speak for the last Take, which Recorder::Finish makes sure is at the last frame.
    // A record that was cut off has no end, and then this comparison is left out.
    if (record_.end && digest_.Total() != record_.end->digest) {
        Differ(record_.end->frames, "the final world digest differs");
        return false;
    }
    return true;
}

void Replayer::WebRequestStarted(uint64_t request, std::string_view method, std::string_view url) {
    const Event* e = Next(EventKind::WebStart, "a web request");
    if (!e) return;
    // The request number has to match too, since the recorded replies find their request by it.
    if (e->request != request || e->text != method || e->text2 != url)
        Differ(CurrentNumber(), "web request " + std::to_string(request) + " is " + std::string(method) + " " + std::string(url) +
                                    "; the recorded play made " + e->text + " " + e->text2);
}

engine::OutsideWebReply Replayer::ReplyOf(const Event& e) const {
    engine::OutsideWebReply reply;
    reply.request = e.request;
    reply.immediate = e.immediate;
    reply.result = e.result;
    reply.status = e.status;
    reply.error = e.text;
    reply.headers = e.headers;
    // An empty digest means the body was small enough to sit in the event itself. A digest without
    // a blob in the record leaves the body empty.
    if (e.bodyDigest.empty()) reply.body = e.body;
    else if (auto blob = record_.blobs.find(e.bodyDigest); blob != record_.blobs.end()) reply.body = blob->second;
    return reply;
}

void Replayer::DeliverWebReplies(const std::function<bool(const engine::OutsideWebReply&)>& deliver) {
    if (frameIndex_ >= record_.frames.size()) return;
    const auto& events = record_.frames[frameIndex_].events;
    repliesUsed_.resize(events.size());
    for (size_t i = 0; i < events.size(); ++i) {
        const Event& e = events[i];
        // A request that ended as it was made gets its reply then, not here.
        if (e.kind != EventKind::WebReply || e.immediate || repliesUsed_[i]) continue;
        // Marked before the reply is handed over, so a call that comes back into the replayer
        // while it is being handled can't deliver it twice.
        repliesUsed_[i] = 1;
        if (!deliver(ReplyOf(e)))
            Differ(CurrentNumber(),
                   "the recorded reply to request " + std::to_string(e.request) + " found no request waiting for it");
    }
}

// Replies are matched by request number here, not by order. False leaves `reply` untouched and
// means that no reply was recorded as arriving while the request was being made.
bool Replayer::ImmediateWebReply(uint64_t request, engine::OutsideWebReply& reply) {
    if (frameIndex_ >= record_.frames.size()) return false;
    const auto& events = record_.frames[frameIndex_].events;
    repliesUsed_.resize(events.size());
    for (size_t i = 0; i < events.size(); ++i) {
        const Event& e = events[i];
        if (e.kind == EventKind::WebReply && e.immediate && e.request == request && !repliesUsed_[i]) {
            repliesUsed_[i] = 1;
            reply = ReplyOf(e);
            return true;
        }
    }
    return false;
}

void Replayer::WallClockRead(std::chrono::system_clock::time_point& now) {
    // Without a recorded reading, `now` keeps the value it came with and Next has already noted
    // the difference. The cast goes from the stored nanoseconds to the clock's own tick, which may
    // be coarser.
    if (const Event* e = Next(EventKind::WallClock, "a clock reading"))
        now = std::chrono::system_clock::time_point(
            std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::nanoseconds(e->nanoseconds)));
}

void Replayer::FileTimeRead(std::string_view path, std::optional<storage::FileCreationTime>& time) {
    const Event* e = Next(EventKind::FileTime, "a file time reading");
    if (!e) return;
    if (e->text != path) {
        Differ(CurrentNumber(),
               "the play read the creation time of " + std::string(path) + "; the recorded play read " + e->text + "'s");
        return;
    }
    // The recorded play found no time for this file, so one found now is taken away again.
    if (!e->present) {
        time.reset();
        return;
    }
    time = storage::FileCreationTime{
        std::chrono::system_clock::time_point(
            std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::nanoseconds(e->nanoseconds))),
        e->birthTime};
}

void Replayer::SdkCallback(std::string_view sdk, std::string_view name) {
    // All SDKs share one cursor, so the order of callbacks between different SDKs is checked as
    // well.
    const Event* e = Next(EventKind::SdkCallback, "an SDK callback");
    if (e && (e->text != sdk || e->text2 != name))
        Differ(CurrentNumber(), "the SDK callback " + std::string(sdk) + ":" + std::string(name) +
                                    " came where the recorded play had " + e->text + ":" + e->text2);
}

}  // namespace replay
