#pragma once
// When a file came into being, as the file system reports it.
#include <chrono>
#include <optional>
#include <string>

namespace storage {

struct FileCreationTime {
    std::chrono::system_clock::time_point time;
    // False when the file system keeps no birth time and `time` is the last modification
    // (for a cache file written once, that is the moment it was written).
    bool isBirthTime = true;
};

// nullopt when the file does not exist or cannot be examined.
std::optional<FileCreationTime> CreationTime(const std::string& path);

}  // namespace storage
