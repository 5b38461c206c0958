/*
 * Turns a recorded play into bytes and back. A record is a signature followed by chunks, each made
 * of a length, a kind, a payload and a checksum. The encode functions build payloads with Out,
 * RecordWriter wraps and flushes them one by one, and ReadRecord walks the bytes, checks each
 * chunk and lets ReadChunk decode it through In. Payloads carry no field names, so writer and
 * reader must keep the same order and number forms. The order of chunks matters too: the header
 * stands first, nothing follows the end, and a frame's number is its position.
 */
#include "platform/replay/Record.h"

#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <set>
#include <sstream>
#include <stdexcept>

#include "platform/engine/core/Log.h"

namespace replay {
namespace {

// Bits of a frame's flag byte. ReadChunk refuses a frame with any other bit set, so a new flag
// must be added to its mask as well.
constexpr uint8_t kFrameNewDt = 1, kFrameEvents = 2;

// Covers the kind byte and the payload but not the length. A wrong length shows up because the
// checksum is then looked for in the wrong place.
uint32_t Crc(uint8_t kind, std::string_view payload) {
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, &kind, 1);
    // zlib takes lengths as uInt; chunks stay far below that.
    crc = crc32(crc, reinterpret_cast<const Bytef*>(payload.data()), static_cast<uInt>(payload.size()));
    return static_cast<uint32_t>(crc);
}

// ---- writing -------------------------------------------------------------------------------

struct Out {
    std::string bytes;
    void U8(uint8_t v) { bytes.push_back(static_cast<char>(v)); }
    // Low byte first whatever the machine's own order: 0x01020304 becomes 04 03 02 01.
    void U32(uint32_t v) {
        for (int i = 0; i < 4; ++i) U8(static_cast<uint8_t>(v >> (8 * i)));
    }
    void U64(uint64_t v) {
        for (int i = 0; i < 8; ++i) U8(static_cast<uint8_t>(v >> (8 * i)));
    }
    // Seven bits a byte, lowest first, with the top bit set while more follow. 300 becomes AC 02:
    // its low seven bits are 2C, plus 80 for more, and 300 >> 7 is 2.
    void Var(uint64_t v) {
        while (v >= 0x80) {
            U8(static_cast<uint8_t>(v) | 0x80);
            v >>= 7;
        }
        U8(static_cast<uint8_t>(v));
    }
    // Folds the sign into the lowest bit so that small negatives stay short: 0, -1, 1, -2 become
    // 0, 1, 2, 3. As a plain Var, -1 would take ten bytes.
    void SVar(int64_t v) { Var((static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63)); }
    // Stores the bit pattern, so the value read back is exactly the one recorded, with no rounding
    // through text.
    void F32(float v) { U32(std::bit_cast<uint32_t>(v)); }
    void F64(double v) { U64(std::bit_cast<uint64_t>(v)); }
    void Str(std::string_view s) {
        Var(s.size());
        bytes.append(s);
    }
};

// Writes the kind, then just the fields that kind uses. ReadEvent must take them in the same order
// and with the same signed or unsigned form.
void WriteEvent(Out& o, const Event& e) {
    o.U8(static_cast<uint8_t>(e.kind));
    switch (e.kind) {
        case EventKind::Pointer:
            o.SVar(e.id);
            o.U8(static_cast<uint8_t>(e.phase));
            o.F32(e.x);
            o.F32(e.y);
            break;
        case EventKind::Key:
            // Unsigned, unlike the pointer id. The reader takes 0 to 255 here.
            o.Var(static_cast<uint64_t>(e.id));
            o.U8(e.phase ? 1 : 0);
            break;
        case EventKind::Pause:
            o.U8(e.phase ? 1 : 0);
            break;
        case EventKind::ScreenSize:
            // For a screen size, id carries the width and phase the height.
            o.SVar(e.id);
            o.SVar(e.phase);
            break;
        case EventKind::WebStart:
            o.Var(e.request);
            o.Str(e.text);
            o.Str(e.text2);
            break;
        case EventKind::WebReply:
            o.Var(e.request);
            // The low seven bits hold the result and the top bit the immediate flag: result 2
            // given immediately is stored as 82 in hex.
            o.U8(static_cast<uint8_t>((e.result & 0x7f) | (e.immediate ? 0x80 : 0)));
            o.SVar(e.status);
            o.Str(e.text);
            o.Var(e.headers.size());
            for (const auto& [name, value] : e.headers) {
                o.Str(name);
                o.Str(value);
            }
            // A body stands either here in full (form 0) or as the digest of a blob chunk (form
            // 1). ReadRecord refuses a record whose digest has no blob.
            if (e.bodyDigest.empty()) {
                o.U8(0);
                o.Str(e.body);
            } else {
                o.U8(1);
                o.Str(e.bodyDigest);
            }
            break;
        case EventKind::WallClock:
            o.SVar(e.nanoseconds);
            break;
        case EventKind::FileTime:
            o.Str(e.text);
            // Bit 0 says present, bit 1 says birthTime.
            o.U8(static_cast<uint8_t>((e.present ? 1 : 0) | (e.birthTime ? 2 : 0)));
            o.SVar(e.nanoseconds);
            break;
        case EventKind::SdkCallback:
            o.Str(e.text);
            o.Str(e.text2);
            break;
    }
}

// ---- reading -------------------------------------------------------------------------------

// Reads a payload; the first failure sticks and names what was being read.
struct In {
    explicit In(std::string_view b) : bytes(b) {}
    // A view, not a copy: the caller's buffer must outlive this reader.
    std::string_view bytes;
    size_t at = 0;
    // Empty means that nothing has failed, so a message given to Fail must not be empty.
    std::string problem;
    // What the chunk's parts take in memory once read, and how much they may.
    size_t decoded = 0;
    size_t chunkRoom = kLargestDecodedChunk;
    // ReadRecord lowers this by what earlier chunks took, before any decoding starts.
    size_t recordRoom = kLargestDecodedRecord;

    bool ok() const { return problem.empty(); }
    // Returns false so that a caller can fail and return in one statement. Later failures keep the
    // first message, which is the one nearest the cause.
    bool Fail(std::string what) {
        if (problem.empty()) problem = std::move(what);
        return false;
    }
    // Counts `count` parts of `each` bytes in memory; fails past either bound.
    bool Take(uint64_t count, size_t each, const char* what) {
        if (!ok()) return false;
        const size_t room = std::min(chunkRoom, recordRoom);
        // Divides instead of multiplying, so a huge count cannot overflow. With 100 bytes of room
        // left and parts of 32, a count of 3 passes and 4 fails. `decoded` grows only by what
        // passed here, so the subtraction cannot wrap as long as the rooms stay as set before
        // decoding.
        if (count > (room - decoded) / each) {
            return Fail(std::string(what) + " would take more than " +
                        (recordRoom < chunkRoom
                             ? "the " + std::to_string(kLargestDecodedRecord >> 20) + " MiB a whole record may take in memory"
                             : "the " + std::to_string(kLargestDecodedChunk >> 20) + " MiB one chunk may take in memory"));
        }
        decoded += static_cast<size_t>(count) * each;
        return true;
    }
    bool Need(size_t n, const char* what) {
        if (!ok()) return false;
        // `at` never moves past the end, so the subtraction cannot wrap.
        if (bytes.size() - at < n) return Fail(std::string("ends inside ") + what);
        return true;
    }
    // Gives 0 once anything has failed. Callers can therefore read several fields in a row and
    // test ok() once, but must test it before trusting a value to choose a path or a size.
    uint8_t U8(const char* what) {
        if (!Need(1, what)) return 0;
        return static_cast<uint8_t>(bytes[at++]);
    }
    uint32_t U32(const char* what) {
        if (!Need(4, what)) return 0;
        uint32_t v = 0;
        // The byte goes through uint8_t first: a char of 80 hex or more may be negative and would
        // spread its sign over the higher bits.
        for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[at++])) << (8 * i);
        return v;
    }
    uint64_t U64(const char* what) {
        if (!Need(8, what)) return 0;
        uint64_t v = 0;
        for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(static_cast<uint8_t>(bytes[at++])) << (8 * i);
        return v;
    }
    uint64_t Var(const char* what) {
        uint64_t v = 0;
        // Ten bytes at most, with shifts 0, 7 and so on up to 63. AC 02 gives 2C, then 2 << 7 is
        // added, which makes 300.
        for (int shift = 0; shift < 64; shift += 7) {
            uint8_t b = U8(what);
            if (!ok()) return 0;
            // The tenth byte has room for a single bit. Anything above 1 would lose bits or ask
            // for an eleventh byte, so it falls through to the failure below.
            if (shift == 63 && b > 1) break;
            v |= static_cast<uint64_t>(b & 0x7f) << shift;
            if (!(b & 0x80)) return v;
        }
        Fail(std::string("an overlong number in ") + what);
        return 0;
    }
    int64_t SVar(const char* what) {
        uint64_t v = Var(what);
        // Undoes the zigzag: an even number is halved, an odd one is halved and has its bits
        // flipped. 3 becomes 1, then -2.
        return static_cast<int64_t>((v >> 1) ^ (~(v & 1) + 1));
    }
    // A varint that must fit an int in [lo, hi].
    int Int(const char* what, int64_t lo, int64_t hi, bool zigzag = true) {
        // `zigzag` must match how the field was written, SVar or Var. Without it, a number too
        // large for int64_t turns negative, and a lower bound of 0 refuses it.
        int64_t v = zigzag ? SVar(what) : static_cast<int64_t>(Var(what));
        if (ok() && (v < lo || v > hi)) Fail(std::string(what) + " out of range: " + std::to_string(v));
        // The cast loses nothing as long as the caller's bounds themselves fit an int.
        return ok() ? static_cast<int>(v) : 0;
    }
    float F32(const char* what) { return std::bit_cast<float>(U32(what)); }
    double F64(const char* what) { return std::bit_cast<double>(U64(what)); }
    std::string Str(const char* what) {
        uint64_t n = Var(what);
        if (!ok()) return {};
        // Compares with the bytes that are left rather than adding n to `at`, since a huge n could
        // wrap the sum.
        if (n > bytes.size() - at) {
            Fail(std::string("the length of ") + what + " runs past its chunk");
            return {};
        }
        // Counted against the memory bounds before the copy is made.
        if (!Take(n, 1, what)) return {};
        std::string s(bytes.substr(at, n));
        at += n;
        return s;
    }
    // A payload must be used up exactly. Bytes left over mean that writer and reader disagree on
    // its layout, even where every field looked fine.
    bool Done(const char* what) {
        if (ok() && at != bytes.size()) return Fail(std::string("stray bytes after ") + what);
        return ok();
    }
};

// Reads what WriteEvent wrote. On false the event may be half filled, and the frame reader does
// not keep it.
bool ReadEvent(In& in, Event& e) {
    const uint8_t kind = in.U8("an event");
    if (!in.ok()) return false;
    // Expects the kinds to be numbered without gaps from Pointer to SdkCallback. A kind added
    // after the last must move this bound, and needs its case in both switches and its name in
    // Describe.
    if (kind < static_cast<uint8_t>(EventKind::Pointer) || kind > static_cast<uint8_t>(EventKind::SdkCallback))
        return in.Fail("an unknown event kind " + std::to_string(kind));
    e.kind = static_cast<EventKind>(kind);
    switch (e.kind) {
        case EventKind::Pointer:
            e.id = in.Int("a pointer id", -1000000, 1000000);
            e.phase = in.U8("a pointer phase");
            // A phase is one of 0 to 3. The test for ok() keeps an earlier failure's message from
            // being passed over.
            if (in.ok() && e.phase > 3) return in.Fail("an unknown pointer phase " + std::to_string(e.phase));
            e.x = in.F32("a pointer position");
            e.y = in.F32("a pointer position");
            break;
        case EventKind::Key:
            // The false reads a plain varint, as the writer stored it. As zigzag, key 10 would
            // come back as 5.
            e.id = in.Int("a key", 0, 255, false);
            e.phase = in.U8("a key state") ? 1 : 0;
            break;
        case EventKind::Pause:
            e.phase = in.U8("a pause") ? 1 : 0;
            break;
        case EventKind::ScreenSize:
            e.id = in.Int("a screen width", 1, 1 << 16);
            e.phase = in.Int("a screen height", 1, 1 << 16);
            break;
        case EventKind::WebStart:
            e.request = in.Var("a request number");
            e.text = in.Str("a request method");
            e.text2 = in.Str("a request address");
            break;
        case EventKind::WebReply: {
            e.request = in.Var("a request number");
            const uint8_t result = in.U8("a reply result");
            e.result = result & 0x7f;
            e.immediate = result & 0x80;
            e.status = in.Int("a reply status", 0, 999);
            e.text = in.Str("a reply error");
            uint64_t headers = in.Var("a header count");
            // Each header takes at least two bytes, the lengths of its name and value, so a count
            // above the chunk's size is surely wrong.
            if (in.ok() && headers > in.bytes.size()) return in.Fail("a header count past its chunk");
            // Must come before the reserve, or a damaged count could ask for far more memory than
            // the chunk may use. The text of the names and values is counted later by Str.
            if (!in.Take(headers, sizeof(std::pair<std::string, std::string>), "a reply's headers")) return false;
            e.headers.reserve(static_cast<size_t>(headers));
            for (uint64_t i = 0; i < headers && in.ok(); ++i) {
                std::string name = in.Str("a header name");
                std::string value = in.Str("a header value");
                e.headers.emplace_back(std::move(name), std::move(value));
            }
            const uint8_t stored = in.U8("a reply body");
            // The two forms fill different fields, and a bodyDigest that is not empty is what
            // later marks the body as kept in a blob.
            if (stored == 0) e.body = in.Str("a reply body");
            else if (stored == 1) e.bodyDigest = in.Str("a reply body digest");
            else if (in.ok()) return in.Fail("an unknown reply body form " + std::to_string(stored));
            break;
        }
        case EventKind::WallClock:
            e.nanoseconds = in.SVar("a clock reading");
            break;
        case EventKind::FileTime: {
            e.text = in.Str("a file path");
            const uint8_t flags = in.U8("a file time");
            e.present = flags & 1;
            e.birthTime = flags & 2;
            e.nanoseconds = in.SVar("a file time");
            break;
        }
        case EventKind::SdkCallback:
            e.text = in.Str("an SDK name");
            e.text2 = in.Str("an SDK callback");
            break;
    }
    return in.ok();
}

// The names that error and log messages use for a chunk.
const char* KindName(encode::ChunkKind kind) {
    switch (kind) {
        case encode::ChunkKind::Header:
            return "header";
        case encode::ChunkKind::Settings:
            return "settings";
        case encode::ChunkKind::DataFile:
            return "data file";
        case encode::ChunkKind::Blob:
            return "reply bytes";
        case encode::ChunkKind::Frame:
            return "frame";
        case encode::ChunkKind::Checkpoint:
            return "checkpoint";
        case encode::ChunkKind::End:
            return "end";
    }
    return "?";
}

// Decodes one payload into `out`, mirroring the encode function of the same kind. Some kinds store
// their part before the last check, so after false `out` may hold pieces of the refused chunk.
bool ReadChunk(encode::ChunkKind kind, In& in, Record& out) {
    using K = encode::ChunkKind;
    switch (kind) {
        case K::Header: {
            Header& h = out.header;
            h.formatVersion = static_cast<uint32_t>(in.Var("the format version"));
            // Tested before anything else is read, because another version may lay out the rest
            // differently. ReadRecord looks for the opening words of this message, so the two must
            // change together.
            if (in.ok() && h.formatVersion != kFormatVersion)
                return in.Fail("format version " + std::to_string(h.formatVersion) + " (this game reads version " +
                               std::to_string(kFormatVersion) + ")");
            h.gameVersion = in.Str("the game version");
            h.identifier = in.Str("the app identifier");
            h.seed = in.Var("the seed");
            h.screenWidth = in.Int("the screen width", 1, 1 << 16);
            h.screenHeight = in.Int("the screen height", 1, 1 << 16);
            h.screenDpi = in.F32("the screen dpi");
            h.checkpointEvery = in.Int("the checkpoint spacing", 1, 1 << 20);
            uint64_t args = in.Var("the argument count");
            // Each argument takes at least its length byte, so there cannot be more arguments than
            // bytes.
            if (in.ok() && args > in.bytes.size()) return in.Fail("an argument count past its chunk");
            if (!in.Take(args, sizeof(std::string), "the command line")) return false;
            for (uint64_t i = 0; i < args && in.ok(); ++i) h.commandLine.push_back(in.Str("an argument"));
            return in.Done("the header");
        }
        case K::Settings: {
            // Counts the objects that will hold the two strings. Their text is counted by Str as
            // it is read.
            if (!in.Take(1, 2 * sizeof(std::string) + 64, "a settings record")) return false;
            std::string path = in.Str("a settings path");
            std::string text = in.Str("a settings text");
            out.settings.emplace_back(std::move(path), std::move(text));
            return in.Done("a settings record");
        }
        case K::DataFile: {
            if (!in.Take(1, 2 * sizeof(std::string) + 64, "a data file")) return false;
            std::string path = in.Str("a data file's path");
            std::string bytes = in.Str("a data file's bytes");
            // Paths must be relative to the data folder: an empty one, one starting with a slash
            // and one with two dots in a row anywhere are refused, even a name such as a..b.
            if (in.ok() && (path.empty() || path.front() == '/' || path.find("..") != std::string::npos))
                return in.Fail("a data file path outside the data folder: " + path);
            out.dataFiles.emplace_back(std::move(path), std::move(bytes));
            return in.Done("a data file");
        }
        case K::Blob: {
            if (!in.Take(1, 2 * sizeof(std::string) + 64, "reply bytes")) return false;
            std::string digest = in.Str("a reply bytes digest");
            std::string bytes = in.Str("reply bytes");
            // Kept by digest, so that several replies can refer to the same bytes. A second chunk
            // with the same digest replaces the first.
            out.blobs[std::move(digest)] = std::move(bytes);
            return in.Done("reply bytes");
        }
        case K::Frame: {
            Frame f;
            // The number is not in the file. It follows from the order of the frame chunks,
            // starting at 1.
            f.number = out.frames.empty() ? 1 : out.frames.back().number + 1;
            const uint8_t flags = in.U8("a frame's flags");
            if (in.ok() && (flags & ~(kFrameNewDt | kFrameEvents)))
                return in.Fail("unknown frame flags " + std::to_string(flags));
            if (flags & kFrameNewDt) {
                f.dt = in.F64("a time step");
                // Written as a negated range so that NaN, which fails every comparison, is refused
                // too.
                if (in.ok() && !(f.dt >= 0 && f.dt <= 3600)) return in.Fail("a time step out of range");
            } else if (out.frames.empty()) {
                // Without a frame before it there is no step to repeat, so the first frame must
                // bring its own.
                return in.Fail("the first frame without its time step");
            } else {
                // Matches FramePayload, which leaves the step out when it equals the previous
                // frame's.
                f.dt = out.frames.back().dt;
            }
            uint64_t count = flags & kFrameEvents ? in.Var("an event count") : 0;
            // Each event takes at least its kind byte, so a higher count is damage.
            if (in.ok() && count > in.bytes.size()) return in.Fail("an event count past its chunk");
            // The list of frames grows by doubling: room for two.
            if (!in.Take(2, sizeof(Frame), "a frame") || !in.Take(count, sizeof(Event), "a frame's events")) return false;
            f.events.reserve(static_cast<size_t>(count));
            for (uint64_t i = 0; i < count && in.ok(); ++i) {
                Event e;
                if (ReadEvent(in, e)) f.events.push_back(std::move(e));
            }
            if (!in.Done("a frame")) return false;
            // Added only once the whole payload has been read cleanly, because the next frame
            // takes its number and perhaps its step from this one.
            out.frames.push_back(std::move(f));
            return true;
        }
        case K::Checkpoint: {
            Checkpoint c;
            c.frame = in.Int("a checkpoint frame", 0, INT32_MAX, false);
            const int last = out.frames.empty() ? 0 : out.frames.back().number;
            // A checkpoint belongs right behind its frame: after frame 120 only 120 is taken, and
            // before any frame only 0.
            if (in.ok() && c.frame != last)
                return in.Fail("a checkpoint for frame " + std::to_string(c.frame) + " after frame " + std::to_string(last));
            uint64_t changed = in.Var("a part count");
            // A part takes several bytes, so this is a loose bound. The memory count below is the
            // stricter one.
            if (in.ok() && changed > in.bytes.size()) return in.Fail("a part count past its chunk");
            if (!in.Take(2, sizeof(Checkpoint), "a checkpoint") || !in.Take(changed, sizeof(DigestEntry), "a checkpoint's parts"))
                return false;
            c.changed.reserve(static_cast<size_t>(changed));
            for (uint64_t i = 0; i < changed && in.ok(); ++i) {
                DigestEntry d;
                d.key = in.Var("a part key");
                // Four bytes at a fixed width, the low half of the digest, as CheckpointPayload
                // writes it.
                d.digest = in.U32("a part digest");
                d.name = in.Str("a part name");
                c.changed.push_back(std::move(d));
            }
            uint64_t removed = in.Var("a removed count");
            if (in.ok() && removed > in.bytes.size()) return in.Fail("a removed count past its chunk");
            if (!in.Take(removed, sizeof(uint64_t), "a checkpoint's removed parts")) return false;
            c.removed.reserve(static_cast<size_t>(removed));
            for (uint64_t i = 0; i < removed && in.ok(); ++i) c.removed.push_back(in.Var("a removed key"));
            if (!in.Done("a checkpoint")) return false;
            out.checkpoints.push_back(std::move(c));
            return true;
        }
        case K::End: {
            End e;
            e.frames = in.Int("the frame count", 0, INT32_MAX, false);
            e.digest = in.U64("the final digest");
            if (!in.Done("the end")) return false;
            const int last = out.frames.empty() ? 0 : out.frames.back().number;
            // The count must equal the last frame's number, which shows that no whole frame chunk
            // is missing between the header and the end.
            if (e.frames != last)
                return in.Fail("an end after " + std::to_string(e.frames) + " frames where " + std::to_string(last) +
                               " were recorded");
            out.end = e;
            return true;
        }
    }
    return in.Fail("an unknown chunk");
}

// Tells where a chunk starts and the last frame read before it, for the error messages.
std::string Where(size_t offset, const Record& r) {
    std::string s = "at byte " + std::to_string(offset);
    if (!r.frames.empty()) s += " (after frame " + std::to_string(r.frames.back().number) + ")";
    return s;
}

}  // namespace

namespace encode {
// Adds nine bytes to the payload: four for its length, one for the kind and four for the checksum.
// The length must fit 32 bits, which RecordWriter makes sure of by refusing payloads above
// kLargestChunk.
std::string Chunk(ChunkKind kind, std::string_view payload) {
    Out o;
    o.U32(static_cast<uint32_t>(payload.size()));
    o.U8(static_cast<uint8_t>(kind));
    o.bytes.append(payload);
    o.U32(Crc(static_cast<uint8_t>(kind), payload));
    // A member of a local is not moved out by itself, so without std::move the bytes would be
    // copied.
    return std::move(o.bytes);
}
// The version goes first so that a reader can turn down a record before it meets fields laid out
// in another way.
std::string HeaderPayload(const Header& h) {
    Out o;
    o.Var(h.formatVersion);
    o.Str(h.gameVersion);
    o.Str(h.identifier);
    o.Var(h.seed);
    // Signed form, because the reader takes the sizes and the checkpoint spacing through Int with
    // its zigzag default.
    o.SVar(h.screenWidth);
    o.SVar(h.screenHeight);
    o.F32(h.screenDpi);
    o.SVar(h.checkpointEvery);
    o.Var(h.commandLine.size());
    for (const auto& a : h.commandLine) o.Str(a);
    return std::move(o.bytes);
}
std::string SettingsPayload(std::string_view path, std::string_view text) {
    Out o;
    o.Str(path);
    o.Str(text);
    return std::move(o.bytes);
}
// Data files and blobs share the settings layout, two strings one after the other. The chunk's
// kind alone tells them apart, so a change to SettingsPayload changes all three.
std::string DataFilePayload(std::string_view path, std::string_view bytes) { return SettingsPayload(path, bytes); }
std::string BlobPayload(std::string_view digest, std::string_view bytes) { return SettingsPayload(digest, bytes); }
// `previousDt` must be the step of the frame written just before, since the reader fills a missing
// step from there. For the first frame it must differ from the frame's own step, or the reader
// refuses the record. Steps are compared bit by bit, so 0.0 and -0.0 count as different.
std::string FramePayload(const Frame& f, double previousDt) {
    Out o;
    // Most frames bring nothing and step as the one before: one byte.
    const bool newDt = std::bit_cast<uint64_t>(f.dt) != std::bit_cast<uint64_t>(previousDt);
    o.U8(static_cast<uint8_t>((newDt ? kFrameNewDt : 0) | (f.events.empty() ? 0 : kFrameEvents)));
    if (newDt) o.F64(f.dt);
    // The count is left out together with its flag. An empty list costs no byte.
    if (!f.events.empty()) {
        o.Var(f.events.size());
        for (const Event& e : f.events) WriteEvent(o, e);
    }
    return std::move(o.bytes);
}
std::string CheckpointPayload(const Checkpoint& c) {
    Out o;
    o.Var(static_cast<uint64_t>(c.frame));
    o.Var(c.changed.size());
    for (const DigestEntry& d : c.changed) {
        o.Var(d.key);
        // Only the low 32 bits of a part's digest are kept. The final digest in EndPayload is
        // written with all 64.
        o.U32(static_cast<uint32_t>(d.digest));
        o.Str(d.name);
    }
    o.Var(c.removed.size());
    for (uint64_t k : c.removed) o.Var(k);
    return std::move(o.bytes);
}
std::string EndPayload(const End& e) {
    Out o;
    o.Var(static_cast<uint64_t>(e.frames));
    o.U64(e.digest);
    return std::move(o.bytes);
}
}  // namespace encode

// False with `error` set means damage or a wrong version. A file that merely stops early can still
// give true: `out` then holds all that was read before the cut, and out.truncation says where it
// stopped. Callers that need a whole record must look at out.end or out.truncation as well.
bool ReadRecord(std::string_view bytes, Record& out, std::string& error) {
    out = Record{};
    if (bytes.size() < kMagic.size() || bytes.substr(0, kMagic.size()) != kMagic) {
        error = "not a recorded play (no record signature at its start)";
        return false;
    }
    size_t at = kMagic.size();
    size_t decoded = 0;  // what the chunks read so far take in memory
    bool haveHeader = false;
    while (at < bytes.size()) {
        const size_t start = at;
        // Nine bytes is the smallest chunk there can be, one with an empty payload.
        if (bytes.size() - at < 9) {
            out.truncation = "the file stops inside a chunk " + Where(start, out);
            break;
        }
        // The five bytes were checked for just above, so these two reads cannot fail. The same
        // holds for the checksum below.
        In lead{bytes.substr(at, 5)};
        const uint32_t length = lead.U32("a chunk length");
        const uint8_t kindByte = lead.U8("a chunk kind");
        // Comes before the test against the file's size. Otherwise an absurd length in the middle
        // of a file would pass for a file cut short.
        if (length > kLargestChunk) {
            error = "damaged " + Where(start, out) + ": a chunk length of " + std::to_string(length) +
                    " bytes, more than any chunk a record holds";
            return false;
        }
        // At least nine bytes are left here, so the subtraction cannot wrap. With 20 bytes left, a
        // payload of 11 still fits and one of 12 counts as cut off.
        if (bytes.size() - at - 9 < length) {
            out.truncation = "the file stops inside a chunk " + Where(start, out);
            break;
        }
        std::string_view payload = bytes.substr(at + 5, length);
        In tail{bytes.substr(at + 5 + length, 4)};
        const uint32_t crc = tail.U32("a checksum");
        // Moves on before the checksum is compared, so that `at` standing at the end tells that
        // this was the last chunk.
        at += 9 + static_cast<size_t>(length);
        if (crc != Crc(kindByte, payload)) {
            // A torn last write fails its checksum; anything earlier is damage.
            if (at == bytes.size() && haveHeader) {
                // Needs a header read earlier: if the damaged chunk is the first one, nothing
                // useful is left and the record is refused.
                out.truncation = "the last chunk was cut short " + Where(start, out);
                break;
            }
            error = "damaged " + Where(start, out) + ": a chunk's checksum does not match";
            return false;
        }
        if (kindByte < static_cast<uint8_t>(encode::ChunkKind::Header) ||
            kindByte > static_cast<uint8_t>(encode::ChunkKind::End)) {
            error = "damaged " + Where(start, out) + ": an unknown chunk kind " + std::to_string(kindByte);
            return false;
        }
        const auto kind = static_cast<encode::ChunkKind>(kindByte);
        // One test for two mistakes: a header when there is one already, and any other chunk when
        // there is none yet.
        if ((kind == encode::ChunkKind::Header) == haveHeader) {
            error = std::string("damaged ") + Where(start, out) +
                    (haveHeader ? ": a second header" : ": the record does not begin with its header");
            return false;
        }
        if (out.end) {
            error = "damaged " + Where(start, out) + ": a " + KindName(kind) + " chunk after the end";
            return false;
        }
        haveHeader = true;
        In in{payload};
        // Each chunk was held to what the ones before it left over, so `decoded` stays within the
        // limit and this cannot go below zero.
        in.recordRoom = kLargestDecodedRecord - decoded;
        bool read = false;
        // A chunk within the bounds can still be more than the machine has to give. That becomes
        // an ordinary error here instead of ending the program.
        try {
            read = ReadChunk(kind, in, out);
        } catch (const std::bad_alloc&) {
            in.Fail("not enough memory to read it (" + std::to_string(length) + " bytes)");
        } catch (const std::length_error&) {
            in.Fail("not enough memory to read it (" + std::to_string(length) + " bytes)");
        }
        if (!read) {
            // A version mismatch is not damage, so it gets its own wording. It is known by the
            // opening words that ReadChunk gives its message.
            if (kind == encode::ChunkKind::Header && in.problem.starts_with("format version"))
                error = "recorded in record " + in.problem;
            else if (kind == encode::ChunkKind::Frame)
                error = "damaged at byte " + std::to_string(start) + " (frame " +
                        std::to_string(out.frames.empty() ? 1 : out.frames.back().number + 1) + "): " + in.problem;
            else error = "damaged " + Where(start, out) + ": " + KindName(kind) + " chunk: " + in.problem;
            return false;
        }
        decoded += in.decoded;
    }
    // Reached with nothing behind the signature, or with a file cut inside its first chunk.
    if (!haveHeader) {
        error = "the record holds no header (" + (out.truncation.empty() ? std::string("empty") : out.truncation) + ")";
        return false;
    }
    // Every reply's bytes must be in the file (a cut-off tail may have taken none).
    for (const Frame& f : out.frames)
        for (const Event& e : f.events)
            if (e.kind == EventKind::WebReply && !e.bodyDigest.empty() && !out.blobs.contains(e.bodyDigest)) {
                // Looked up after all chunks are read, so a blob may stand before or after the
                // frame that refers to it.
                error = "damaged: the reply to request " + std::to_string(e.request) + " at frame " + std::to_string(f.number) +
                        " refers to bytes the record does not hold";
                return false;
            }
    return true;
}

// Sums up a record as text. The sizes come from encoding each part again and adding the nine bytes
// around every chunk; the signature, header and end chunk are not in them.
std::string Describe(const Record& r) {
    size_t settings = 0, data = 0, blobs = 0, frames = 0, checkpoints = 0;
    for (const auto& [path, text] : r.settings) settings += 9 + encode::SettingsPayload(path, text).size();
    for (const auto& [path, bytes] : r.dataFiles) data += 9 + encode::DataFilePayload(path, bytes).size();
    for (const auto& [digest, bytes] : r.blobs) blobs += 9 + encode::BlobPayload(digest, bytes).size();
    std::map<EventKind, int> counts;
    // No frame that was read has a negative step, so -1 makes the first one count its eight bytes
    // for the step.
    double seconds = 0, dt = -1;
    for (const Frame& f : r.frames) {
        frames += 9 + encode::FramePayload(f, dt).size();
        dt = f.dt;
        seconds += f.dt;
        for (const Event& e : f.events) ++counts[e.kind];
    }
    for (const Checkpoint& c : r.checkpoints) checkpoints += 9 + encode::CheckpointPayload(c).size();
    // Indexed by the number of the EventKind, so the names must stay in the order of the enum,
    // with the empty one filling place 0.
    static const char* names[] = {"", "pointer", "key", "pause", "screen", "request", "reply", "clock", "file-time", "sdk"};
    std::ostringstream s;
    // Adding a half rounds to the nearest second: 12.6 becomes 13, 12.4 stays 12.
    s << "frames " << r.frames.size() << " (" << static_cast<int>(seconds + 0.5) << " s)";
    if (r.end) {
        // Room for 16 hex digits and the closing zero.
        char digest[20];
        std::snprintf(digest, sizeof digest, "%016llx", static_cast<unsigned long long>(r.end->digest));
        s << ", final digest " << digest;
    } else {
        s << ", no end" << (r.truncation.empty() ? "" : " (" + r.truncation + ")");
    }
    s << "\nbytes: frames " << frames << ", checkpoints " << checkpoints << ", settings " << settings << ", data files " << data
      << ", reply bytes stored once " << blobs << " (" << r.blobs.size() << ")\nevents:";
    for (const auto& [kind, n] : counts) s << " " << names[static_cast<int>(kind)] << " " << n;
    s << "\ncommand line:";
    for (const auto& a : r.header.commandLine) s << " " << a;
    s << "\n";
    return s.str();
}

// Counts one more file of the data folder, or names the limit it would pass. All three limits are
// tested before anything is changed, so a refused file leaves the tally as it was.
DataFolderTally::Past DataFolderTally::Add(const std::string& relative, size_t bytes) {
    if (files_ + 1 > kMostDataFiles) return Past::Files;
    // Subtracting from the limit avoids the overflow that adding a huge size could cause. `bytes_`
    // grows only after passing here.
    if (bytes > kLargestDataFolder - bytes_) return Past::Bytes;
    std::vector<std::string> added;
    // Goes up through the parents: a/b/c.txt gives a/b, then a, then an empty path that ends the
    // loop. The path must be relative, because the parent of a root is the root itself and the
    // loop would not end.
    for (std::filesystem::path f = std::filesystem::path(relative).parent_path(); !f.empty(); f = f.parent_path()) {
        if (folders_.contains(f.generic_string())) break;  // and its parents are counted
        added.push_back(f.generic_string());
    }
    // New folders are held back in `added` until here, so they are tested together before any
    // joins the set.
    if (folders_.size() + added.size() > kMostDataFolders) return Past::Folders;
    folders_.insert(added.begin(), added.end());
    ++files_;
    bytes_ += bytes;
    return Past::Nothing;
}

// Reads the whole file into memory and hands it to ReadRecord, with the path put before any error.
// True can again mean a record that was cut short.
bool ReadRecordFile(const std::string& path, Record& out, std::string& error) {
    // Opened at its end, so that the position gives the size. The seek back to 0 before reading is
    // needed for that reason.
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    // Chunks take at least their bytes in memory once read: a larger file cannot be a record.
    const std::streamoff size = file.tellg();
    // A failed tellg gives -1, which must be caught before the cast makes a huge number of it.
    if (size < 0 || static_cast<uint64_t>(size) > kLargestDecodedRecord) {
        error = path + ": " +
                (size < 0 ? std::string("cannot read its size")
                          : std::to_string(size) + " bytes, more than a record may take in memory");
        return false;
    }
    std::string bytes;
    try {
        bytes.resize(static_cast<size_t>(size));
    } catch (const std::bad_alloc&) {
        error = path + ": not enough memory to read its " + std::to_string(size) + " bytes";
        return false;
    }
    file.seekg(0);
    // Also fails when the file has become shorter since its size was taken.
    if (!file.read(bytes.data(), size)) {
        error = "cannot read " + path;
        return false;
    }
    if (!ReadRecord(bytes, out, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

RecordWriter::~RecordWriter() { Close(); }

// Starts a new record and empties any file already at this path. A record still open is closed
// first, and an earlier failure is forgotten, so one writer can be used again.
bool RecordWriter::Open(const std::string& path, std::string& error) {
    Close();
    path_ = path;
    failed_ = false;
    bytes_ = 0;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    file_ = f;
    // Flushed at once, so that a path that cannot be written shows here and not at the first
    // chunk.
    if (std::fwrite(kMagic.data(), 1, kMagic.size(), f) != kMagic.size() || std::fflush(f) != 0) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        // Closed after the message is built, because closing may change errno.
        Close();
        return false;
    }
    bytes_ = kMagic.size();
    return true;
}

// Does nothing when no file is open or after a failure. The failure is logged once, and later
// calls stay silent.
void RecordWriter::Write(encode::ChunkKind kind, std::string_view payload) {
    if (!file_ || failed_) return;
    // The same limit that ReadRecord applies to a chunk's length, so both must use kLargestChunk.
    if (payload.size() > kLargestChunk) {
        // A reader takes a longer chunk for damage: stop here rather than write one.
        failed_ = true;
        engine::Log::Error("recording stopped: a " + std::string(KindName(kind)) + " chunk of " + std::to_string(payload.size()) +
                           " bytes is larger than a record holds; the record keeps the " + "frames written before");
        return;
    }
    const std::string chunk = encode::Chunk(kind, payload);
    auto* f = static_cast<FILE*>(file_);
    // Flushing each chunk hands it to the system straight away. If the program stops suddenly,
    // what it had written so far can still be read as a record cut short.
    if (std::fwrite(chunk.data(), 1, chunk.size(), f) != chunk.size() || std::fflush(f) != 0) {
        // Part of the chunk may already be in the file. Writing on would put more bytes behind the
        // torn chunk, and the reader would then report damage instead of a cut-off end.
        failed_ = true;
        engine::Log::Error("recording stopped: cannot write " + path_ + " (" + std::strerror(errno) +
                           "); the record keeps the frames written before");
        return;
    }
    // Counts whole chunks only; a chunk that failed is not added.
    bytes_ += chunk.size();
}

// Adds no end chunk: a caller that wants one must write it first, or the record reads as having no
// end. Calling this twice is harmless, since the handle is cleared.
void RecordWriter::Close() {
    if (file_) std::fclose(static_cast<FILE*>(file_));
    file_ = nullptr;
}

}  // namespace replay
