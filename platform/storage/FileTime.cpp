#include "platform/storage/FileTime.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace storage {
namespace {

std::chrono::system_clock::time_point ToTimePoint(const statx_timestamp& t) {
    using namespace std::chrono;
    return system_clock::time_point(duration_cast<system_clock::duration>(seconds(t.tv_sec) + nanoseconds(t.tv_nsec)));
}

}  // namespace

std::optional<FileCreationTime> CreationTime(const std::string& path) {
    struct statx info {};
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME | STATX_MTIME, &info) != 0) return std::nullopt;
    // Birth time where the file system records it (ext4, btrfs, xfs, tmpfs on recent
    // kernels); otherwise the modification time stands in for it.
    if (info.stx_mask & STATX_BTIME) return FileCreationTime{ToTimePoint(info.stx_btime), true};
    if (info.stx_mask & STATX_MTIME) return FileCreationTime{ToTimePoint(info.stx_mtime), false};
    return std::nullopt;
}

}  // namespace storage
