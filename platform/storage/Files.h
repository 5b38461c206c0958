#pragma once
// Files on the local disk. No engine dependency: the engine's prefs and the kit build on this.
// Every writer reports failure to the caller (false + an error text) instead of throwing.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace storage {

// Whole-file reads; nullopt when the file is missing or unreadable.
std::optional<std::string> ReadFile(const std::string& path);
std::optional<std::vector<std::uint8_t>> ReadBytes(const std::string& path);

// Reads a file the game keeps (its save, preferences, notifications, creatives): only a
// regular file of at most `maxBytes`, opened without following a link and without waiting
// on a pipe. A link, a folder, a pipe, a device or a larger file is Unreadable, like an
// I/O error, so that nothing in the data folder can hang or exhaust the game at start.
enum class ReadStatus { Read, Missing, Unreadable };
struct ReadResult {
    ReadStatus status = ReadStatus::Missing;
    std::string bytes;  // when Read
    std::string error;  // when Unreadable: why, with the path
    // When Unreadable: what the path holds is never read as the file (a link, a folder, a
    // pipe, a device, a file over the limit), unlike a failure that may pass (permission, I/O).
    bool neverReadable = false;
};
ReadResult ReadRegularFile(const std::string& path, std::size_t maxBytes);

// Replaces `path` so that a reader sees either the old or the new contents, never a mix:
// writes a temporary file beside it, flushes it to disk, then renames it over the target.
// When any step fails the previous file is left untouched and `error` (if given) says why.
bool WriteFileAtomic(const std::string& path, std::string_view bytes, std::string* error = nullptr);
bool WriteBytesAtomic(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string* error = nullptr);

// Files below a trusted folder (the data folder): every folder between `root` and the file
// must be a real folder, never a link standing for one, and the file itself is replaced,
// never written through a link. `relative` has no ".." segment.
bool WriteFileAtomicBelow(const std::string& root, const std::string& relative, std::string_view bytes,
                          std::string* error = nullptr);
// Creates the folders of `relative` below `root` that are missing; false, with the reason,
// when one on the way is a link or no folder.
bool CreateFoldersBelow(const std::string& root, const std::string& relative, std::string* error = nullptr);
// Whether `relative` below `root` is a regular file reached through real folders only.
bool IsRegularFileBelow(const std::string& root, const std::string& relative);

// Removes the temporaries that WriteFileAtomic leaves beside `path` when the process ends
// mid-write ("<name>.tmp-..."); the game is the only writer of its files, so at start every
// such leftover is stale.
void RemoveLeftoverTemporaries(const std::string& path);

// Appends to the end of the file, creating it when missing; for logs and journals, where
// rewriting the whole file is not acceptable. All of `bytes` or, when a write fails (a full
// disk, a size limit), nothing: a partial write is taken back. A link at `path` is refused
// rather than followed.
bool AppendToFile(const std::string& path, std::string_view bytes, std::string* error = nullptr);
// Appends `line` and a newline as above, so that every line of the file is whole: a torn
// last line (a write cut short by a kill) is cut off first.
bool AppendLine(const std::string& path, std::string_view line, std::string* error = nullptr);

bool Exists(const std::string& path);
bool IsFolder(const std::string& path);
// Removes a file (not a folder); true when it is gone afterwards, also when it never existed.
bool DeleteFile(const std::string& path, std::string* error = nullptr);
// Creates the folder and its missing parents; true when it exists afterwards.
bool CreateFolders(const std::string& path, std::string* error = nullptr);
// Removes a folder and everything in it; true when it is gone afterwards.
bool DeleteFolder(const std::string& path, std::string* error = nullptr);

// A link is reported as a link, whatever it points to.
enum class EntryKind { File, Folder, Link };
struct FolderEntry {
    std::string name;  // file name only, no folder part
    EntryKind kind;
};
// Entries of one folder (not recursive), sorted by name; nullopt if it is not a readable folder.
std::optional<std::vector<FolderEntry>> ListFolder(const std::string& path);

}  // namespace storage
