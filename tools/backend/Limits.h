#pragma once
// What one client may hold of the development back end.
#include <chrono>
#include <cstddef>

namespace backend {

struct ServerLimits {
    std::size_t headBytes = 32 * 1024;  // the request line and the headers
    std::size_t headLines = 100;
    // From a request's first byte to its last (head and body).
    std::chrono::milliseconds arrival{5000};
    std::size_t connectionsPerAddress = 32;
    // Parts of a file in one request; overlapping ones are refused.
    std::size_t ranges = 16;
};

}  // namespace backend
