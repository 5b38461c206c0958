/*
 * Reads, replaces, appends to and deletes files through POSIX descriptors and std::filesystem,
 * turning failures into a false or empty result plus an optional text. Both atomic writers end in
 * ReplaceIn, which works inside an already open folder; they differ in how that folder is reached,
 * by plain path or by a walk from a root that refuses links. Both appenders share Append, which
 * remembers the old length so that a failed write can be cut back. Successful replacements and
 * deletions, and appends once the file is open, end with PersistChanges. Apart from the counter
 * that keeps temporary names distinct, no state is kept between calls.
 */
#include "platform/storage/Files.h"

#include "platform/storage/FileSync.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace storage {
namespace {

// A null `error` means the caller does not want the reason, so every function below can pass its
// own pointer straight through.
void SetError(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

// Takes the code as a value because errno may be overwritten by a later call such as close. The
// result reads like "open data/log: Permission denied".
std::string ErrnoText(const char* what, const std::string& path, int code) {
    return std::string(what) + " " + path + ": " + std::strerror(code);
}

// Writes everything, retrying on short writes and interrupts.
bool WriteAll(int fd, const char* data, size_t size, int& code) {
    // A write may accept only part of the data: of 10 bytes it may take 4, and the next round then
    // offers the remaining 6. Empty input makes no call and succeeds. `code` is set only on
    // failure.
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            code = errno;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

std::optional<std::string> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // Opening a folder for reading can succeed on Linux and only fail at the first read, so
    // folders are ruled out separately.
    if (!in || IsFolder(path)) return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return text;
}

ReadResult ReadRegularFile(const std::string& path, std::size_t maxBytes) {
    ReadResult result;
    // Turns the shared result into a failure and drops bytes already read, so an Unreadable result
    // never carries part of a file. `never` separates what the path holds from an error that may
    // pass on a later try.
    auto fail = [&](std::string why, bool never = false) {
        result.status = ReadStatus::Unreadable;
        result.error = path + ": " + std::move(why);
        result.neverReadable = never;
        result.bytes.clear();
        return std::move(result);
    };
    // No link is followed, and a pipe does not hold the open until a writer comes.
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int code = errno;
        // The result starts out as Missing, so an absent file is returned as it stands, without an
        // error text.
        if (code == ENOENT) return result;
        if (code == ELOOP) return fail("is a link; only a regular file is read", true);
        // A socket cannot be opened at all.
        if (code == ENXIO) return fail("is not a regular file (a socket or device)", true);
        return fail(std::strerror(code));
    }
    // Examines the open descriptor rather than the path, so the type and size belong to the very
    // file that is read below, even if the path is replaced meanwhile.
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int code = errno;
        ::close(fd);
        return fail(std::strerror(code));
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        return fail(S_ISDIR(info.st_mode) ? "is a folder" : "is not a regular file (a pipe, socket or device)", true);
    }
    if (static_cast<std::uintmax_t>(info.st_size) > maxBytes) {
        ::close(fd);
        return fail("is " + std::to_string(info.st_size) + " bytes, more than the limit of " + std::to_string(maxBytes), true);
    }
    // The size was checked against the limit first, so this allocation never exceeds `maxBytes`.
    // It is only a first guess: the loop reads until end of file, whatever size was reported.
    result.bytes.resize(static_cast<std::size_t>(info.st_size));
    std::size_t have = 0;
    // One byte beyond the limit tells a file that grew since it was examined.
    while (true) {
        if (have == result.bytes.size()) {
            if (have > maxBytes) break;
            // With a limit of 100 and a file of 10 bytes, the full buffer grows to 101 and the
            // next read returns 0, ending the loop. If the file has grown past the limit, `have`
            // reaches 101 and the check above stops the loop.
            result.bytes.resize(std::min(maxBytes + 1, have + 4096));
        }
        ssize_t n = ::read(fd, result.bytes.data() + have, result.bytes.size() - have);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int code = errno;
            ::close(fd);
            return fail(std::strerror(code));
        }
        if (n == 0) break;
        have += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (have > maxBytes) return fail("grew beyond the limit of " + std::to_string(maxBytes) + " bytes", true);
    // Cuts off the unused tail of the buffer, which would otherwise be returned as zero bytes.
    result.bytes.resize(have);
    result.status = ReadStatus::Read;
    return result;
}

std::optional<std::vector<std::uint8_t>> ReadBytes(const std::string& path) {
    auto text = ReadFile(path);
    if (!text) return std::nullopt;
    return std::vector<std::uint8_t>(text->begin(), text->end());
}

namespace {

// Opens `relative` below the folder `rootFd` one real folder at a time (a link standing for
// a folder is refused, never followed); creates missing ones when `create`. -1 on failure.
int OpenFolderBelowFd(int rootFd, const fs::path& relative, bool create, const std::string& shown, std::string* error) {
    // Works on a duplicate because the loop closes each folder once the next is open, while
    // `rootFd` stays the caller's to close. An empty `relative` returns this duplicate, so the
    // caller owns the returned descriptor in every case.
    int fd = ::dup(rootFd);
    if (fd < 0) {
        SetError(error, ErrnoText("open folder", shown, errno));
        return -1;
    }
    for (const fs::path& part : relative) {
        const std::string name = part.string();
        if (name.empty() || name == "." || name == "/") continue;
        if (name == "..") {
            ::close(fd);
            SetError(error, "open folder " + shown + ": a \"..\" segment leaves the folder");
            return -1;
        }
        // Each name is resolved against the folder just opened, not from a full path, so
        // O_NOFOLLOW covers every step. On a full path it would guard only the last segment.
        int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0 && errno == ENOENT && create) {
            // EEXIST is accepted because another process may have created the name since the open
            // failed. The second open then decides whether it is a real folder.
            if (::mkdirat(fd, name.c_str(), 0755) != 0 && errno != EEXIST) {
                const int code = errno;
                ::close(fd);
                SetError(error, ErrnoText("create folder", shown, code));
                return -1;
            }
            next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        if (next < 0) {
            const int code = errno;
            ::close(fd);
            // Depending on the system, a link opened with both O_DIRECTORY and O_NOFOLLOW gives
            // either code, so both share one message.
            if (code == ELOOP || code == ENOTDIR)
                SetError(error, "open folder " + shown + ": \"" + name + "\" is a link or no folder; refused");
            else SetError(error, ErrnoText("open folder", shown, code));
            return -1;
        }
        ::close(fd);
        fd = next;
    }
    return fd;
}

int OpenFolderBelow(const std::string& root, const fs::path& relative, bool create, std::string* error) {
    const std::string shown = (fs::path(root) / relative).string();
    // The root itself may be a link: the refusal of links starts with the first segment below it.
    int rootFd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rootFd < 0) {
        SetError(error, ErrnoText("open folder", root, errno));
        return -1;
    }
    int fd = OpenFolderBelowFd(rootFd, relative, create, shown, error);
    ::close(rootFd);
    return fd;
}

// Replaces `name` in the open folder `folderFd`: a fresh temporary (never an existing file
// or link), flushed, then renamed over the name, so a link there is replaced, not followed.
bool ReplaceIn(int folderFd, const std::string& name, const std::string& shown, std::string_view bytes, std::string* error) {
    struct stat existing {};
    // Looks at the name itself without following it, so a link to a folder does not count as a
    // folder here and is replaced by the rename.
    if (::fstatat(folderFd, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(existing.st_mode)) {
        SetError(error, "write " + shown + ": is a folder");
        return false;
    }
    // Unique per process and call, so two writers never share a temporary file.
    static std::atomic<unsigned> counter{0};
    // For "save" in process 1234 at count 7 this gives "save.tmp-1234-7".
    // RemoveLeftoverTemporaries finds leftovers by the "<name>.tmp-" part, so the two must change
    // together.
    const std::string temp = name + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
    int fd = ::openat(folderFd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        SetError(error, ErrnoText("create", shown + ".tmp-...", errno));
        return false;
    }
    int code = 0;
    bool ok = WriteAll(fd, bytes.data(), bytes.size(), code);
    // The data must be on disk before the rename. Otherwise a power cut could leave the new name
    // pointing at an empty or partial file.
    if (ok && ::fsync(fd) != 0) {
        code = errno;
        ok = false;
    }
    // Some file systems report a failed write only at close, so its result counts too. An earlier
    // error keeps its own code.
    if (::close(fd) != 0 && ok) {
        code = errno;
        ok = false;
    }
    if (!ok) {
        ::unlinkat(folderFd, temp.c_str(), 0);
        SetError(error, ErrnoText("write", shown, code));
        return false;
    }
    // Both names are in the same folder, hence on the same file system, which rename needs to swap
    // the file in one step.
    if (::renameat(folderFd, temp.c_str(), folderFd, name.c_str()) != 0) {
        code = errno;
        ::unlinkat(folderFd, temp.c_str(), 0);
        SetError(error, ErrnoText("replace", shown, code));
        return false;
    }
    // Flushes the folder entry so the rename itself survives a power cut.
    ::fsync(folderFd);
    PersistChanges();
    return true;
}

}  // namespace

bool WriteFileAtomic(const std::string& path, std::string_view bytes, std::string* error) {
    if (path.empty()) {
        SetError(error, "write: empty path");
        return false;
    }
    const fs::path file(path);
    // IsFolder follows links, so a link to a folder is refused here, while a link to a file is
    // replaced by ReplaceIn.
    if (!file.has_filename() || IsFolder(path)) {
        SetError(error, "write " + path + ": is a folder");
        return false;
    }
    fs::path parent = file.parent_path();
    // A bare name such as "save" has an empty parent, which open would reject; "." stands for the
    // current folder.
    if (parent.empty()) parent = ".";
    int folderFd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) {
        SetError(error, ErrnoText("create", path + ".tmp-...", errno));
        return false;
    }
    const bool ok = ReplaceIn(folderFd, file.filename().string(), path, bytes, error);
    ::close(folderFd);
    return ok;
}

bool WriteFileAtomicBelow(const std::string& root, const std::string& relative, std::string_view bytes, std::string* error) {
    const fs::path rel(relative);
    const std::string shown = (fs::path(root) / rel).string();
    // The walk below sees only the parent part, so a last segment of ".." has to be caught here.
    // Earlier ones are refused by OpenFolderBelowFd.
    if (relative.empty() || rel.is_absolute() || !rel.has_filename() || rel.filename() == "..") {
        SetError(error, "write " + shown + ": not a file below " + root);
        return false;
    }
    // Missing folders are not created here, so CreateFoldersBelow has to come first for a new
    // folder.
    int folderFd = OpenFolderBelow(root, rel.parent_path(), false, error);
    if (folderFd < 0) return false;
    const bool ok = ReplaceIn(folderFd, rel.filename().string(), shown, bytes, error);
    ::close(folderFd);
    return ok;
}

bool CreateFoldersBelow(const std::string& root, const std::string& relative, std::string* error) {
    if (fs::path(relative).is_absolute()) {
        SetError(error, "create folder " + relative + ": not below " + root);
        return false;
    }
    // Opening the path is what creates it; the descriptor itself is not needed. Folders made
    // before a failure further down stay in place.
    int fd = OpenFolderBelow(root, relative, true, error);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

bool IsRegularFileBelow(const std::string& root, const std::string& relative) {
    const fs::path rel(relative);
    if (relative.empty() || rel.is_absolute() || !rel.has_filename()) return false;
    // The reason is dropped: a missing folder, a link on the way and a ".." segment all answer
    // false.
    int folderFd = OpenFolderBelow(root, rel.parent_path(), false, nullptr);
    if (folderFd < 0) return false;
    struct stat info {};
    const bool regular = ::fstatat(folderFd, rel.filename().c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode);
    ::close(folderFd);
    return regular;
}

void RemoveLeftoverTemporaries(const std::string& path) {
    const fs::path file(path);
    const std::string prefix = file.filename().string() + ".tmp-";
    fs::path parent = file.parent_path();
    if (parent.empty()) parent = ".";
    std::error_code ec;
    // A parent that cannot be opened gives an empty loop. Matches are removed whichever process
    // made them, so this must not run during a write of the same file, whose rename would then
    // fail.
    for (const auto& entry : fs::directory_iterator(parent, ec)) {
        if (entry.path().filename().string().rfind(prefix, 0) != 0) continue;
        // unlink, not a recursive remove: a folder or a link by that name is left alone.
        ::unlink(entry.path().c_str());
    }
}

bool WriteBytesAtomic(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string* error) {
    return WriteFileAtomic(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), error);
}

namespace {

// Where the last whole line of the file ends (0 when it has none); -1 when it cannot be read.
off_t EndOfLastLine(int fd, off_t size) {
    char block[4096];
    // Searches backwards in blocks, so a long log costs only the reads its last line needs. A file
    // of 10000 bytes is read from 5904, then 1808, then 0.
    for (off_t end = size; end > 0;) {
        const off_t start = end > static_cast<off_t>(sizeof block) ? end - static_cast<off_t>(sizeof block) : 0;
        const ssize_t n = ::pread(fd, block, static_cast<size_t>(end - start), start);
        if (n != end - start) return -1;
        // The result is the offset just past the newline: "ab\ncd" gives 3, which keeps "ab\n"
        // when the file is cut there.
        for (ssize_t i = n; i > 0; --i)
            if (block[i - 1] == '\n') return start + i;
        end = start;
    }
    return 0;
}

bool Append(const std::string& path, std::string_view bytes, bool wholeLines, std::string* error) {
    // Read access is needed to inspect the last byte. O_APPEND places each write at the current
    // end, so writing continues correctly after the file has been cut.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (errno == ELOOP) SetError(error, "open " + path + ": is a link; refused");
        else SetError(error, ErrnoText("open", path, errno));
        return false;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        SetError(error, "open " + path + ": not a regular file; refused");
        return false;
    }
    off_t before = info.st_size;
    // Starts as a newline so that a failed read of the last byte counts as a whole line and
    // nothing is cut.
    char last = '\n';
    if (wholeLines && before > 0 && ::pread(fd, &last, 1, before - 1) == 1 && last != '\n') {
        // A line torn by a kill: cut, so the next line does not run on from it.
        const off_t cut = EndOfLastLine(fd, before);
        // `before` moves along with the cut, so taking back a failed write does not stretch the
        // file to its old length with zero bytes.
        if (cut >= 0 && ::ftruncate(fd, cut) == 0) before = cut;
    }
    int code = 0;
    bool ok = WriteAll(fd, bytes.data(), bytes.size(), code);
    // A write cut short (a full disk, a size limit) is taken back: all of it or nothing.
    if (!ok) (void)!::ftruncate(fd, before);
    if (::close(fd) != 0 && ok) {
        code = errno;
        ok = false;
    }
    if (!ok) SetError(error, ErrnoText("append to", path, code));
    // Runs after a failure too, since the file may have been created or its torn line cut by then.
    PersistChanges();
    return ok;
}

}  // namespace

bool AppendToFile(const std::string& path, std::string_view bytes, std::string* error) {
    return Append(path, bytes, false, error);
}

bool AppendLine(const std::string& path, std::string_view line, std::string* error) {
    std::string whole(line);
    // The newline joins the line in one buffer, so taking back a failed write removes both.
    whole += '\n';
    return Append(path, whole, true, error);
}

bool Exists(const std::string& path) {
    std::error_code ec;
    // Follows links, so a link whose target is gone does not exist by this test. Errors also count
    // as false.
    return !path.empty() && fs::exists(path, ec);
}

bool IsFolder(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::is_directory(path, ec);
}

bool DeleteFile(const std::string& path, std::string* error) {
    if (IsFolder(path)) {
        SetError(error, "delete " + path + ": is a folder");
        return false;
    }
    // unlink removes a link itself and leaves its target alone.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        SetError(error, ErrnoText("delete", path, errno));
        return false;
    }
    PersistChanges();
    return true;
}

bool CreateFolders(const std::string& path, std::string* error) {
    std::error_code ec;
    fs::create_directories(path, ec);
    // The folder is checked afterwards because create_directories also returns false when it was
    // already there.
    if (IsFolder(path)) return true;
    SetError(error, "create folder " + path + ": " + (ec ? ec.message() : "not a folder"));
    return false;
}

bool DeleteFolder(const std::string& path, std::string* error) {
    std::error_code ec;
    if (!Exists(path)) return true;
    if (!IsFolder(path)) {
        SetError(error, "delete folder " + path + ": not a folder");
        return false;
    }
    // Links inside the folder are removed as links; what they point to stays.
    fs::remove_all(path, ec);
    if (ec) {
        SetError(error, "delete folder " + path + ": " + ec.message());
        return false;
    }
    PersistChanges();
    return true;
}

std::optional<std::vector<FolderEntry>> ListFolder(const std::string& path) {
    std::error_code ec;
    if (!IsFolder(path)) return std::nullopt;
    fs::directory_iterator it(path, ec);
    if (ec) return std::nullopt;
    std::vector<FolderEntry> entries;
    for (const auto& entry : it) {
        std::error_code typeError;
        const fs::file_status status = entry.symlink_status(typeError);
        // File is the fallback kind: pipes, sockets and entries whose status cannot be read are
        // reported as it too.
        EntryKind kind = fs::is_symlink(status)     ? EntryKind::Link
                         : fs::is_directory(status) ? EntryKind::Folder
                                                    : EntryKind::File;
        entries.push_back({entry.path().filename().string(), kind});
    }
    // The system lists entries in no fixed order. Names compare by byte value, so "B" comes before
    // "a".
    std::sort(entries.begin(), entries.end(), [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    return entries;
}

}  // namespace storage
