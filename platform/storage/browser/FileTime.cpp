// The browser's file systems keep no birth time: the modification time stands in for it.
#include "platform/storage/FileTime.h"

#include <sys/stat.h>

namespace storage {

std::optional<FileCreationTime> CreationTime(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    using namespace std::chrono;
    auto since = seconds(info.st_mtim.tv_sec) + nanoseconds(info.st_mtim.tv_nsec);
    return FileCreationTime{system_clock::time_point(duration_cast<system_clock::duration>(since)), false};
}

}  // namespace storage
