// The record file: every event survives a round trip; a cut-off file reads to its last
// complete chunk; damage, another format and foreign files are refused naming the problem.
#include "platform/replay/Record.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

#include "tests/support/ChildProcess.h"
#include "tests/support/EngineFixture.h"

namespace {
using namespace replay;
using encode::ChunkKind;

Event Make(EventKind kind) {
    Event e;
    e.kind = kind;
    return e;
}

// The sample record writes this list and the round trip compares against it, so a field lost in
// the encoding shows as an inequality. A new kind of event is covered only once it is added here.
// WebReply appears twice, as its body can be held in two ways.
std::vector<Event> EveryKind() {
    std::vector<Event> events;
    Event p = Make(EventKind::Pointer);
    // Negative numbers for the id and a coordinate show that signs survive the encoding. Both
    // fractions are exact in binary, so they can be compared for equality.
    p.id = -3, p.phase = 2, p.x = 12.5f, p.y = -0.25f;
    Event k = Make(EventKind::Key);
    k.id = 7, k.phase = 1;
    Event pause = Make(EventKind::Pause);
    pause.phase = 1;
    Event size = Make(EventKind::ScreenSize);
    size.id = 720, size.phase = 1280;
    Event start = Make(EventKind::WebStart);
    start.request = 4, start.text = "POST", start.text2 = "http://127.0.0.1:9/x?y=1";
    Event inlineReply = Make(EventKind::WebReply);
    inlineReply.request = 4, inlineReply.result = 3, inlineReply.status = 503, inlineReply.text = "HTTP/1.1 503";
    inlineReply.headers = {{"Content-Type", "text/plain"}};
    // The length is given because the body has a zero byte in the middle; without it the string
    // would end after "a".
    inlineReply.body = std::string("a\0b", 3);
    inlineReply.immediate = true;
    Event blobReply = Make(EventKind::WebReply);
    // This body is not in the event but named by a digest, which must match the Blob chunk in
    // SampleRecord. Without that blob the reader refuses the record.
    blobReply.request = 5, blobReply.result = 1, blobReply.status = 200, blobReply.bodyDigest = "d1";
    Event clock = Make(EventKind::WallClock);
    // A reading from before 1970, to cover negative times.
    clock.nanoseconds = -1234567890123;
    Event file = Make(EventKind::FileTime);
    file.text = "cache/a.png", file.present = true, file.birthTime = true, file.nanoseconds = 1700000000000000000;
    Event sdk = Make(EventKind::SdkCallback);
    sdk.text = "mediation", sdk.text2 = "InterstitialReady";
    return {p, k, pause, size, start, inlineReply, blobReply, clock, file, sdk};
}

// Builds in memory a record with nine chunks when the end is included: header, settings, data
// file, blob, three frames, checkpoint and end. Tests below pick chunks by position, so their
// order matters there.
std::string SampleRecord(bool withEnd = true) {
    Header h;
    h.gameVersion = "1.0.0";
    h.identifier = "com.example";
    h.seed = 99;
    h.screenWidth = 1280, h.screenHeight = 720, h.screenDpi = 160;
    h.checkpointEvery = 2;
    h.commandLine = {"--autoplay", "--levels", "1"};
    std::string file(kMagic);
    file += encode::Chunk(ChunkKind::Header, encode::HeaderPayload(h));
    file += encode::Chunk(ChunkKind::Settings, encode::SettingsPayload("Settings/A", R"({"a":1})"));
    file += encode::Chunk(ChunkKind::DataFile, encode::DataFilePayload("prefs.json", "{}"));
    file += encode::Chunk(ChunkKind::Blob, encode::BlobPayload("d1", std::string(300, 'x')));
    Frame f1{1, 1.0 / 60, EveryKind()};
    Frame f2{2, 0.02, {}};
    // The first frame is encoded with no step before it, so it must carry its own. Later ones are
    // given the previous step and leave theirs out when it is the same: frame 2 changes from 1/60
    // to 0.02 and writes it.
    file += encode::Chunk(ChunkKind::Frame, encode::FramePayload(f1));
    file += encode::Chunk(ChunkKind::Frame, encode::FramePayload(f2, f1.dt));
    Frame f3{3, 0.02, {}};  // same step: one byte
    file += encode::Chunk(ChunkKind::Frame, encode::FramePayload(f3, f2.dt));
    // The checkpoint belongs to frame 3, gives two changed objects, one of them without a name,
    // and lists object 3 as removed.
    file += encode::Chunk(ChunkKind::Checkpoint, encode::CheckpointPayload({3, {{1, 42, "Rider"}, {9, 7, ""}}, {3}}));
    if (withEnd) file += encode::Chunk(ChunkKind::End, encode::EndPayload({3, 0xfeedull}));
    return file;
}

TEST(RecordFile, EveryPartSurvivesARoundTrip) {
    Record r;
    std::string error;
    ASSERT_TRUE(ReadRecord(SampleRecord(), r, error)) << error;
    EXPECT_EQ(r.header.seed, 99u);
    EXPECT_EQ(r.header.commandLine, (std::vector<std::string>{"--autoplay", "--levels", "1"}));
    EXPECT_EQ(r.header.checkpointEvery, 2);
    ASSERT_EQ(r.frames.size(), 3u);
    EXPECT_EQ(r.frames[0].events, EveryKind());
    EXPECT_DOUBLE_EQ(r.frames[1].dt, 0.02);
    EXPECT_EQ(r.frames[2].number, 3);
    // The file holds no step for frame 3; the reader has taken over the 0.02 of frame 2.
    EXPECT_DOUBLE_EQ(r.frames[2].dt, 0.02);
    // One byte of flags is all that is left of a frame with an unchanged step and no events.
    EXPECT_EQ(encode::FramePayload(r.frames[2], r.frames[1].dt).size(), 1u);
    EXPECT_EQ(r.settings.at(0).second, R"({"a":1})");
    EXPECT_EQ(r.dataFiles.at(0).first, "prefs.json");
    EXPECT_EQ(r.blobs.at("d1").size(), 300u);
    ASSERT_EQ(r.checkpoints.size(), 1u);
    EXPECT_EQ(r.checkpoints[0].changed[0].name, "Rider");
    EXPECT_EQ(r.checkpoints[0].removed, std::vector<uint64_t>{3});
    ASSERT_TRUE(r.end);
    EXPECT_EQ(r.end->digest, 0xfeedull);
    EXPECT_TRUE(r.truncation.empty());
}

TEST(RecordFile, ACutOffFileReadsToItsLastCompleteChunk) {
    const std::string whole = SampleRecord();
    Record full;
    std::string error;
    ASSERT_TRUE(ReadRecord(whole, full, error));
    // Where each chunk ends: a cut there leaves whole chunks only.
    std::set<size_t> boundaries;
    // A chunk takes nine bytes besides its payload, and begins with the payload's length in four
    // bytes, lowest first. Length bytes 2C 01 00 00 mean 300, so the next chunk starts 309 bytes
    // on. The cast keeps the top byte's shift from overflowing an int.
    for (size_t at = kMagic.size(); at < whole.size();) {
        const auto* p = reinterpret_cast<const unsigned char*>(whole.data() + at);
        at += 9 + (p[0] | p[1] << 8 | p[2] << 16 | static_cast<size_t>(p[3]) << 24);
        boundaries.insert(at);
    }
    // Begins where the header's chunk ends, since a shorter file has no complete header, and stops
    // one byte short of the whole, so the end chunk is incomplete or absent at each cut.
    for (size_t cut = *boundaries.begin(); cut < whole.size(); ++cut) {
        Record r;
        ASSERT_TRUE(ReadRecord(std::string_view(whole).substr(0, cut), r, error)) << "cut at " << cut << ": " << error;
        // A cut exactly between two chunks cannot be told from a record that simply stopped there,
        // so no truncation is reported for it. A cut anywhere else must be reported.
        EXPECT_EQ(r.truncation.empty(), boundaries.contains(cut)) << cut;
        EXPECT_FALSE(r.end);
        EXPECT_LE(r.frames.size(), full.frames.size());
    }
}

TEST(RecordFile, DamageAndForeignFilesAreRefusedNamingTheProblem) {
    const std::string good = SampleRecord();
    Header other;
    other.formatVersion = kFormatVersion + 1;
    other.screenWidth = other.screenHeight = 1;
    // Chunk computes a checksum that fits this payload, so the version is what the reader objects
    // to.
    const std::string otherVersion = std::string(kMagic) + encode::Chunk(ChunkKind::Header, encode::HeaderPayload(other));
    std::string flipped = good;
    // Changes one bit and leaves the length alone: the chunk is still found whole, and the
    // checksum has to notice.
    flipped[kMagic.size() + 12] ^= 0x40;  // inside the header's payload
    Header h;
    h.screenWidth = h.screenHeight = 1;
    const std::string headerOnly = std::string(kMagic) + encode::Chunk(ChunkKind::Header, encode::HeaderPayload(h));
    // Passing the frame's own step as the previous one makes the encoder leave it out. For a first
    // frame there is nothing the reader could take over.
    const std::string noStep = headerOnly + encode::Chunk(ChunkKind::Frame, encode::FramePayload({1, 0.01, {}}, 0.01));
    const std::string lateCheckpoint = headerOnly + encode::Chunk(ChunkKind::Frame, encode::FramePayload({1, 0.01, {}})) +
                                       encode::Chunk(ChunkKind::Checkpoint, encode::CheckpointPayload({5, {}, {}}));
    const std::string noHeader = std::string(kMagic) + encode::Chunk(ChunkKind::Frame, encode::FramePayload({1, 0.01, {}}));
    Event missingBlob = Make(EventKind::WebReply);
    missingBlob.request = 1, missingBlob.result = 1, missingBlob.bodyDigest = "nowhere";
    // The end chunk makes this a complete record, so the refusal is about the absent blob and not
    // about a file cut short.
    const std::string dangling = headerOnly + encode::Chunk(ChunkKind::Frame, encode::FramePayload({1, 0.01, {missingBlob}})) +
                                 encode::Chunk(ChunkKind::End, encode::EndPayload({1, 0}));
    // Encoded without events, the payload stops after the step, so a count and an event can be
    // added by hand. The kind written is 0x63, or 99.
    std::string badEvent = encode::FramePayload({1, 0.01, {}});
    badEvent[0] |= 2;    // events follow:
    badEvent += '\x01';  // one,
    badEvent += '\x63';  // of an unknown kind
    const std::string unknownEvent =
        headerOnly + encode::Chunk(ChunkKind::Frame, badEvent) + encode::Chunk(ChunkKind::End, encode::EndPayload({0, 0}));
    // The relative path climbs out of the data folder; restored as it stands, it would land beside
    // it.
    const std::string escaping = headerOnly + encode::Chunk(ChunkKind::DataFile, encode::DataFilePayload("../x", "y"));

    struct Case {
        const char* what;
        std::string bytes;
        const char* says;
    } cases[] = {
        {"not a record", "PNG\x89....", "not a recorded play"},
        {"empty", "", "not a recorded play"},
        {"another format version", otherVersion, "format version"},
        {"a flipped bit", flipped, "checksum"},
        {"a first frame without its step", noStep, "without its time step"},
        {"a checkpoint for a frame not played", lateCheckpoint, "checkpoint for frame 5 after frame 1"},
        {"no header first", noHeader, "does not begin with its header"},
        {"a reply without its bytes", dangling, "refers to bytes the record does not hold"},
        {"an unknown event", unknownEvent, "unknown event kind"},
        {"a data file outside the folder", escaping, "outside the data folder"},
    };
    // Each refusal must give its own reason: a record turned down for something else would fail
    // the search for the message.
    for (const Case& c : cases) {
        Record r;
        std::string error;
        EXPECT_FALSE(ReadRecord(c.bytes, r, error)) << c.what;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.what << ": " << error;
    }
}

TEST(RecordFile, TheWriterAppendsWholeChunksAndTheReaderTakesThem) {
    auto dir = testsupport::MakeTempDir("record-writer");
    const std::string path = (dir / "play.zrec").string();
    {
        // The writer lives in a block of its own and is still open when the file is read, so the
        // test depends on Write handing its bytes to the system at once and not on closing.
        RecordWriter w;
        std::string error;
        ASSERT_TRUE(w.Open(path, error)) << error;
        Header h;
        h.screenWidth = 640, h.screenHeight = 480;
        w.Write(ChunkKind::Header, encode::HeaderPayload(h));
        w.Write(ChunkKind::Frame, encode::FramePayload({1, 0.5, {}}));
        // Left open, as after a kill: what was written is already in the file.
        Record r;
        ASSERT_TRUE(ReadRecordFile(path, r, error)) << error;
        EXPECT_EQ(r.frames.size(), 1u);
        EXPECT_EQ(r.header.screenWidth, 640);
    }
    Record r;
    std::string error;
    EXPECT_FALSE(ReadRecordFile((dir / "missing.zrec").string(), r, error));
    EXPECT_NE(error.find("cannot open"), std::string::npos);
    // A full disk: the write fails, the writer says so and stops.
    RecordWriter full;
    // On Linux this device can be opened, but writes to it fail for lack of space. That Open
    // reports "cannot write" shows that it already writes to the file. Systems without the device
    // skip the check.
    if (std::filesystem::exists("/dev/full")) {
        EXPECT_FALSE(full.Open("/dev/full", error));
        EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
    }
    std::filesystem::remove_all(dir);
}

TEST(RecordFile, AFullDiskStopsTheRecordAfterItsLastWholeFrame) {
    auto dir = testsupport::MakeTempDir("record-full");
    const std::string path = (dir / "play.zrec").string();
    RecordWriter w;
    std::string error;
    ASSERT_TRUE(w.Open(path, error)) << error;
    Header h;
    h.screenWidth = 640, h.screenHeight = 480;
    w.Write(ChunkKind::Header, encode::HeaderPayload(h));
    // The file may grow by 1000 bytes more, then writes fail as on a full disk.
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    // Going over the limit would otherwise end the test process by this signal; ignored, the write
    // returns an error. The old handler is kept and put back below.
    auto* previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = before;
    // Lowers only the soft limit. The hard one stays as it was, so this same process may raise the
    // limit again afterwards.
    small.rlim_cur = w.bytesWritten() + 1000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    Event e;
    // The long text makes a frame use up the 1000 bytes quickly; the 200 in the loop is just a
    // stop in case the limit does not work.
    e.kind = EventKind::SdkCallback, e.text = "mediation", e.text2 = std::string(40, 'x');
    int written = 0;
    for (int frame = 1; frame <= 200 && !w.failed(); ++frame) {
        w.Write(ChunkKind::Frame, encode::FramePayload({frame, 0.01, {e}}));
        // Counts the frames the writer accepted. The one whose write failed is left out, and the
        // file must hold exactly as many.
        if (!w.failed()) ++written;
    }
    // Lifted before anything else is written, as the limit applies to the whole process and would
    // reach later tests too.
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previous);
    EXPECT_TRUE(w.failed());
    // There is room again, so this write could succeed; that it leaves no frame behind shows the
    // writer stays stopped. If frame 12 failed, 11 were written and this one is 13, so accepting
    // it would leave a gap in the record.
    w.Write(ChunkKind::Frame, encode::FramePayload({written + 2, 0.01, {}}));  // stays stopped
    w.Close();
    Record r;
    ASSERT_TRUE(ReadRecordFile(path, r, error)) << error;
    // Whatever part of the failed frame reached the file is not read as a frame.
    EXPECT_EQ(static_cast<int>(r.frames.size()), written);
    EXPECT_GT(written, 0);
    std::filesystem::remove_all(dir);
}

// The chunk starting at each offset of a record, with its length's place.
std::vector<size_t> ChunkStarts(const std::string& file) {
    std::vector<size_t> starts;
    // Steps from chunk to chunk by their lengths, so it works only on an undamaged record.
    // SetLength is applied to a copy afterwards.
    for (size_t at = kMagic.size(); at < file.size();) {
        starts.push_back(at);
        const auto* p = reinterpret_cast<const unsigned char*>(file.data() + at);
        at += 9 + (p[0] | p[1] << 8 | p[2] << 16 | static_cast<size_t>(p[3]) << 24);
    }
    return starts;
}

void SetLength(std::string& file, size_t chunkStart, uint32_t length) {
    // Writes the length lowest byte first, as the walk above reads it. Payload and checksum stay
    // as they were, so the length is the one thing wrong.
    for (int i = 0; i < 4; ++i) file[chunkStart + i] = static_cast<char>(length >> (8 * i));
}

TEST(RecordFile, AChunkLongerThanAnyTheWriterMakesIsDamageNotACutOffTail) {
    const std::string good = SampleRecord();
    const std::vector<size_t> starts = ChunkStarts(good);
    ASSERT_GT(starts.size(), 6u);
    // With nine chunks the middle one is number 4, the first frame. Its false length of
    // 209,715,200 bytes runs past the end of the file; read as a cut-off tail, it would silently
    // drop every frame. The last two cases set the border: the largest length is still believed,
    // one byte more is not.
    struct Case {
        const char* what;
        size_t chunk;      // which chunk's length changes
        uint64_t length;   // to this
        const char* says;  // null: read as cut off
    } cases[] = {
        {"200 MiB in the middle", starts.size() / 2, 200u << 20, "more than any chunk a record holds"},
        {"one byte past the largest, last", starts.size() - 1, kLargestChunk + 1, "more than any chunk a record holds"},
        {"the largest, last", starts.size() - 1, kLargestChunk, nullptr},
    };
    for (const Case& c : cases) {
        std::string file = good;
        SetLength(file, starts[c.chunk], static_cast<uint32_t>(c.length));
        Record r;
        std::string error;
        const bool read = ReadRecord(file, r, error);
        if (c.says) {
            EXPECT_FALSE(read) << c.what;
            // The position named is where the bad chunk starts, not where its claimed length would
            // end.
            EXPECT_NE(error.find("damaged at byte " + std::to_string(starts[c.chunk])), std::string::npos) << error;
            EXPECT_NE(error.find(c.says), std::string::npos) << c.what << ": " << error;
        } else {
            EXPECT_TRUE(read) << c.what << ": " << error;
            // The length is allowed but the file ends long before it, which is just what an
            // interrupted write looks like, so the chunks before it are kept.
            EXPECT_NE(r.truncation.find("stops inside a chunk"), std::string::npos) << c.what;
        }
    }
}

TEST(RecordFile, TheWriterMakesNoChunkLongerThanARecordHolds) {
    auto dir = testsupport::MakeTempDir("record-largest");
    const std::string path = (dir / "play.zrec").string();
    RecordWriter w;
    std::string error;
    ASSERT_TRUE(w.Open(path, error)) << error;
    Header h;
    h.screenWidth = h.screenHeight = 1;
    w.Write(ChunkKind::Header, encode::HeaderPayload(h));
    // The body alone is as long as the largest chunk, and the digest stored with it takes the
    // payload over.
    w.Write(ChunkKind::Blob, encode::BlobPayload("d", std::string(kLargestChunk, 'x')));
    EXPECT_TRUE(w.failed());
    w.Close();
    Record r;
    // The refused chunk leaves no trace: the header written before it still reads, and there is no
    // blob.
    EXPECT_TRUE(ReadRecordFile(path, r, error)) << error;
    EXPECT_TRUE(r.blobs.empty());
    std::filesystem::remove_all(dir);
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMemoryLimitsWork = false;  // the sanitizer reserves terabytes of shadow up front
#else
constexpr bool kMemoryLimitsWork = true;
#endif

// A frame of `events` pause events, two bytes each in the file, written as a stranger could.
std::string PauseFrame(uint64_t events, bool first) {
    // The first byte holds flags: 1 says that a step of eight bytes follows, 2 that events do. The
    // first frame gets 3, later ones 2, which makes them take over the step before them.
    std::string payload(1, static_cast<char>(2 | (first ? 1 : 0)));
    if (first) {
        const double dt = 0.01;
        char bytes[8];
        std::memcpy(bytes, &dt, 8);
        payload.append(bytes, 8);
    }
    // Writes the count seven bits at a time, lowest first, with the high bit set while more bytes
    // follow: 100,000 becomes A0 8D 06.
    for (uint64_t n = events; true; n >>= 7) {
        payload += static_cast<char>((n & 0x7f) | (n >= 0x80 ? 0x80 : 0));
        if (n < 0x80) break;
    }
    // Makes room once; for ten million events that is 20 MB.
    payload.reserve(payload.size() + 2 * events);
    for (uint64_t i = 0; i < events; ++i) payload.append("\x03\x01", 2);
    return encode::Chunk(ChunkKind::Frame, payload);
}

std::string PauseRecord(int frames, uint64_t eventsEach) {
    Header h;
    h.screenWidth = h.screenHeight = 1;
    std::string file(kMagic);
    file += encode::Chunk(ChunkKind::Header, encode::HeaderPayload(h));
    // Only the first frame carries a step, as the reader demands one there and lets the others
    // inherit it.
    for (int i = 0; i < frames; ++i) file += PauseFrame(eventsEach, i == 0);
    return file;
}

// The address space this process uses now, in bytes.
size_t AddressSpaceInUse() {
    // The first number in this Linux file is the total size of the process in pages, so it is
    // multiplied by the page size. If the file cannot be read the result is 0.
    std::ifstream statm("/proc/self/statm");
    size_t pages = 0;
    statm >> pages;
    return pages * static_cast<size_t>(::sysconf(_SC_PAGESIZE));
}

TEST(RecordFile, WhatARecordTakesInMemoryIsBoundedAndRunningOutIsDamage) {
    if (!kMemoryLimitsWork) GTEST_SKIP() << "memory limits do not work under the address sanitizer";
    // The first two cases get 2 GiB of headroom, so that the reader's own bounds refuse them
    // before memory runs out. The third holds 4 million events, within those bounds, but 256 MiB
    // leaves about 67 bytes for each, less than an event with its several strings takes, so an
    // allocation fails and must be reported as damage.
    struct Case {
        const char* what;
        int frames;
        uint64_t eventsEach;
        size_t headroom;  // address space allowed beyond what the process holds
        const char* says;
    } cases[] = {
        // 20 MB that would take gigabytes: one frame, then many.
        {"one frame of 10 million events", 1, 10'000'000, 2u << 30, "one chunk may take in memory"},
        {"100 frames of 100,000 events", 100, 100'000, 2u << 30, "a whole record may take in memory"},
        // Within the bounds, but more than there is.
        {"within the bounds, more than there is", 40, 100'000, 256u << 20, "not enough memory"},
    };
    for (const Case& c : cases) {
        const std::string verdict = testsupport::RunInChild([&]() -> std::string {
            // Built before the limit is measured, so the file's own bytes count as in use and the
            // headroom is left for reading.
            const std::string file = PauseRecord(c.frames, c.eventsEach);
            rlimit limit{};
            // Sets the hard limit as well, which is no loss: it ends with the child process, and
            // the other cases start from the parent's limits.
            limit.rlim_cur = limit.rlim_max = AddressSpaceInUse() + c.headroom;
            if (setrlimit(RLIMIT_AS, &limit) != 0) return "setrlimit failed";
            Record r;
            std::string error;
            if (ReadRecord(file, r, error)) return "read " + std::to_string(r.frames.size()) + " frames";
            // Running out of memory must be reported like other damage, with the byte and the
            // frame where reading stopped.
            if (error.find("damaged at byte ") == std::string::npos || error.find(" (frame ") == std::string::npos)
                return "no byte and frame in: " + error;
            if (error.find(c.says) == std::string::npos) return "wanted '" + std::string(c.says) + "' in: " + error;
            return "";
        });
        EXPECT_EQ(verdict, "") << c.what;
    }
}

}  // namespace
