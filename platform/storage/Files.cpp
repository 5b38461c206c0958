#include "platform/storage/Files.h"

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

void SetError(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

std::string ErrnoText(const char* what, const std::string& path, int code) {
    return std::string(what) + " " + path + ": " + std::strerror(code);
}

// Writes everything, retrying on short writes and interrupts.
bool WriteAll(int fd, const char* data, size_t size, int& code) {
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

// Flushes the folder entry so the rename itself survives a power cut.
void SyncFolderOf(const std::string& path) {
    fs::path parent = fs::path(path).parent_path();
    if (parent.empty()) parent = ".";
    int fd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

std::optional<std::string> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in || IsFolder(path)) return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return text;
}

std::optional<std::vector<std::uint8_t>> ReadBytes(const std::string& path) {
    auto text = ReadFile(path);
    if (!text) return std::nullopt;
    return std::vector<std::uint8_t>(text->begin(), text->end());
}

bool WriteFileAtomic(const std::string& path, std::string_view bytes, std::string* error) {
    if (path.empty()) {
        SetError(error, "write: empty path");
        return false;
    }
    if (IsFolder(path)) {
        SetError(error, "write " + path + ": is a folder");
        return false;
    }
    // Unique per process and call, so two writers never share a temporary file.
    static std::atomic<unsigned> counter{0};
    const std::string temp = path + ".tmp-" + std::to_string(::getpid()) + "-" +
                             std::to_string(counter.fetch_add(1));
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        SetError(error, ErrnoText("create", temp, errno));
        return false;
    }
    int code = 0;
    bool ok = WriteAll(fd, bytes.data(), bytes.size(), code);
    if (ok && ::fsync(fd) != 0) {
        code = errno;
        ok = false;
    }
    if (::close(fd) != 0 && ok) {
        code = errno;
        ok = false;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        SetError(error, ErrnoText("write", path, code));
        return false;
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        code = errno;
        ::unlink(temp.c_str());
        SetError(error, ErrnoText("replace", path, code));
        return false;
    }
    SyncFolderOf(path);
    return true;
}

bool WriteBytesAtomic(const std::string& path, const std::vector<std::uint8_t>& bytes,
                      std::string* error) {
    return WriteFileAtomic(
        path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), error);
}

bool AppendToFile(const std::string& path, std::string_view bytes, std::string* error) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        SetError(error, ErrnoText("open", path, errno));
        return false;
    }
    int code = 0;
    bool ok = WriteAll(fd, bytes.data(), bytes.size(), code);
    if (::close(fd) != 0 && ok) {
        code = errno;
        ok = false;
    }
    if (!ok) SetError(error, ErrnoText("append to", path, code));
    return ok;
}

bool Exists(const std::string& path) {
    std::error_code ec;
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
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        SetError(error, ErrnoText("delete", path, errno));
        return false;
    }
    return true;
}

bool CreateFolders(const std::string& path, std::string* error) {
    std::error_code ec;
    fs::create_directories(path, ec);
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
    fs::remove_all(path, ec);
    if (ec) {
        SetError(error, "delete folder " + path + ": " + ec.message());
        return false;
    }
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
        EntryKind kind = entry.is_directory(typeError) ? EntryKind::Folder : EntryKind::File;
        entries.push_back({entry.path().filename().string(), kind});
    }
    std::sort(entries.begin(), entries.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    return entries;
}

}  // namespace storage
