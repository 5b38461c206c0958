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

// Replaces `path` so that a reader sees either the old or the new contents, never a mix:
// writes a temporary file beside it, flushes it to disk, then renames it over the target.
// When any step fails the previous file is left untouched and `error` (if given) says why.
bool WriteFileAtomic(const std::string& path, std::string_view bytes, std::string* error = nullptr);
bool WriteBytesAtomic(const std::string& path, const std::vector<std::uint8_t>& bytes,
                      std::string* error = nullptr);

// Appends to the end of the file, creating it when missing; for logs and journals, where a
// torn last line is acceptable and rewriting the whole file is not.
bool AppendToFile(const std::string& path, std::string_view bytes, std::string* error = nullptr);

bool Exists(const std::string& path);
bool IsFolder(const std::string& path);
// Removes a file (not a folder); true when it is gone afterwards, also when it never existed.
bool DeleteFile(const std::string& path, std::string* error = nullptr);
// Creates the folder and its missing parents; true when it exists afterwards.
bool CreateFolders(const std::string& path, std::string* error = nullptr);
// Removes a folder and everything in it; true when it is gone afterwards.
bool DeleteFolder(const std::string& path, std::string* error = nullptr);

enum class EntryKind { File, Folder };
struct FolderEntry {
    std::string name;  // file name only, no folder part
    EntryKind kind;
};
// Entries of one folder (not recursive), sorted by name; nullopt if it is not a readable folder.
std::optional<std::vector<FolderEntry>> ListFolder(const std::string& path);

}  // namespace storage
