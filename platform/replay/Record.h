#pragma once
// A recorded play: what the program was started with and, frame by frame, what came from
// outside. The file is written as the play goes and stays readable up to its last
// complete frame whatever stops the writing.
//
// File: the 8 bytes "ZELKREC\n", then chunks. A chunk is
//   u32 length of the payload (little endian) | u8 kind | payload | u32 CRC-32 of kind+payload
// Numbers inside are LEB128 varints (signed ones zigzagged), floats are IEEE little endian,
// strings a varint length then the bytes.
//   Header     format version, game version, app identifier, seed, screen width, height,
//              dpi, checkpoint spacing, the command line
//   Settings   a settings record's resource path and its text, once per record read
//   DataFile   a file of the data folder as the play found it: path below it, bytes
//   Blob       a web reply's bytes once, named by their SHA-256 (later replies refer to it)
//   Frame      the next frame (from 1): flags, the real time step (f64) when it differs
//              from the frame before, its outside events in arrival order
//   Checkpoint frame number, the world's parts whose digest changed since the last
//              checkpoint (key, 32-bit digest, name when new) and the parts gone
//   End        frames played, final world digest
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace replay {

inline constexpr uint32_t kFormatVersion = 1;
inline constexpr std::string_view kMagic{"ZELKREC\n", 8};

// A record may come from a stranger, so what it may hold and decode to is bounded.
// The largest data file the recorder stores (a larger one is left out).
inline constexpr size_t kLargestDataFile = 32u << 20;
// No chunk the writer makes is larger (a data file with its path is the largest): a longer
// length in a file is damage, not a chunk cut off by the end of the file.
inline constexpr size_t kLargestChunk = kLargestDataFile + (1u << 20);
// What one chunk, and a whole record, may take in memory once read (a frame's events take
// far more than their bytes in the file).
inline constexpr size_t kLargestDecodedChunk = 64u << 20;
inline constexpr size_t kLargestDecodedRecord = 1u << 30;
// What a record's data folder may hold: files, folders and bytes together (a real data
// folder holds a save, preferences and a creative cache of at most 128 MiB).
inline constexpr size_t kMostDataFiles = 4096;
inline constexpr size_t kMostDataFolders = 512;
inline constexpr size_t kLargestDataFolder = 256u << 20;

// Counts a data folder a file at a time against those bounds: the recorder stores what a
// replay restores by the same count.
class DataFolderTally {
public:
    enum class Past { Nothing, Files, Folders, Bytes };
    // Counts the file at `relative` (its folders too) unless the folder would then pass a
    // bound; which one it would pass.
    Past Add(const std::string& relative, size_t bytes);

private:
    size_t files_ = 0, bytes_ = 0;
    std::set<std::string> folders_;
};

struct Header {
    uint32_t formatVersion = kFormatVersion;
    std::string gameVersion;
    std::string identifier;
    uint64_t seed = 0;
    int screenWidth = 0;
    int screenHeight = 0;
    float screenDpi = 0;
    int checkpointEvery = 30;
    std::vector<std::string> commandLine;  // the arguments after the program's name
};

enum class EventKind : uint8_t {
    Pointer = 1,
    Key,
    Pause,
    ScreenSize,
    WebStart,
    WebReply,
    WallClock,
    FileTime,
    SdkCallback,
};

// One outside event; the fields its kind uses are set.
struct Event {
    EventKind kind = EventKind::Pointer;
    int id = 0;              // Pointer: pointer id; Key: key code; ScreenSize: width
    int phase = 0;           // Pointer: phase; Key and Pause: down/paused as 0/1; ScreenSize: height
    float x = 0, y = 0;      // Pointer: screen position
    uint64_t request = 0;    // WebStart, WebReply: the request's number
    int result = 0;          // WebReply
    bool immediate = false;  // WebReply: the request ended as it was made
    long status = 0;         // WebReply
    std::string text;        // WebStart: method; WebReply: error; FileTime: path; SdkCallback: sdk
    std::string text2;       // WebStart: url; SdkCallback: name
    std::vector<std::pair<std::string, std::string>> headers;  // WebReply: headers read
    std::string body;                                          // WebReply: the bytes inline, when small
    std::string bodyDigest;                                    // WebReply: the Blob holding the bytes, when large
    int64_t nanoseconds = 0;                                   // WallClock, FileTime: since the epoch
    bool present = false, birthTime = false;                   // FileTime
    bool operator==(const Event&) const = default;
};

struct Frame {
    int number = 0;
    double dt = 0;
    std::vector<Event> events;
};

struct DigestEntry {
    uint64_t key = 0;
    uint64_t digest = 0;  // a part's digest keeps 32 bits
    std::string name;     // set when the part is new since the last checkpoint (an object's own name)
};

struct Checkpoint {
    int frame = 0;
    std::vector<DigestEntry> changed;  // sorted by key
    std::vector<uint64_t> removed;     // sorted
};

struct End {
    int frames = 0;
    uint64_t digest = 0;
};

struct Record {
    Header header;
    std::vector<std::pair<std::string, std::string>> settings;   // path, text
    std::vector<std::pair<std::string, std::string>> dataFiles;  // path below the data folder, bytes
    std::map<std::string, std::string> blobs;                    // SHA-256 hex -> bytes
    std::vector<Frame> frames;                                   // consecutive from 1
    std::vector<Checkpoint> checkpoints;
    std::optional<End> end;
    // Set when the file stops inside a chunk (a cut-off write): everything before is kept.
    std::string truncation;
};

// Reads a whole record. False with `error` naming the first problem (where and what) when
// it is not a record, another format version, or damaged (a chunk longer than any written,
// or one that would take more memory than the bounds above or than there is); a cut-off
// tail is no error (see Record::truncation).
bool ReadRecord(std::string_view bytes, Record& out, std::string& error);
bool ReadRecordFile(const std::string& path, Record& out, std::string& error);

// A few lines on a record: frames, play time, bytes by part, events by kind, final digest.
std::string Describe(const Record& record);

// Encodes chunks for the writer (and tests).
namespace encode {
enum class ChunkKind : uint8_t { Header = 1, Settings, DataFile, Blob, Frame, Checkpoint, End };
std::string Chunk(ChunkKind kind, std::string_view payload);
std::string HeaderPayload(const Header& header);
std::string SettingsPayload(std::string_view path, std::string_view text);
std::string DataFilePayload(std::string_view path, std::string_view bytes);
std::string BlobPayload(std::string_view digest, std::string_view bytes);
// The frame's number is implied (one after the last); its step is kept when it differs
// from `previousDt`.
std::string FramePayload(const Frame& frame, double previousDt = -1);
std::string CheckpointPayload(const Checkpoint& checkpoint);
std::string EndPayload(const End& end);
}  // namespace encode

// Appends chunks to a file, each written whole and flushed, so a crash, a kill or a full
// disk leaves the file readable to the last complete chunk. After a failed write it stops
// writing (and says so once through the engine log).
class RecordWriter {
public:
    RecordWriter() = default;
    ~RecordWriter();
    RecordWriter(const RecordWriter&) = delete;
    RecordWriter& operator=(const RecordWriter&) = delete;

    bool Open(const std::string& path, std::string& error);  // truncates, writes the magic
    void Write(encode::ChunkKind kind, std::string_view payload);
    bool failed() const { return failed_; }
    uint64_t bytesWritten() const { return bytes_; }
    void Close();

private:
    void* file_ = nullptr;  // FILE*
    std::string path_;
    bool failed_ = false;
    uint64_t bytes_ = 0;
};

}  // namespace replay
