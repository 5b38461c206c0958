#include "server/http/TokenBucket.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace server {

bool TokenBuckets::Take(const std::string& address, Clock::time_point now) {
    Shard& shard = shards_[std::hash<std::string>{}(address) % kShards];
    std::lock_guard lock(shard.mutex);
    auto it = shard.buckets.find(address);
    if (it == shard.buckets.end()) {
        // Past the bound, drop the buckets that are full again: their clients lose nothing.
        if (shard.buckets.size() >= limit_.addresses / kShards + 1) {
            for (auto b = shard.buckets.begin(); b != shard.buckets.end();) {
                double seconds = std::chrono::duration<double>(now - b->second.last).count();
                if (b->second.tokens + seconds * limit_.rate >= limit_.burst) b = shard.buckets.erase(b);
                else ++b;
            }
            // Still full: a flood of fresh addresses; the newcomer is refused rather than memory grown.
            if (shard.buckets.size() >= limit_.addresses / kShards + 1) return false;
        }
        it = shard.buckets.emplace(address, Bucket{limit_.burst, now}).first;
    }
    Bucket& b = it->second;
    double seconds = std::chrono::duration<double>(now - b.last).count();
    if (seconds > 0) {
        b.tokens = std::min(limit_.burst, b.tokens + seconds * limit_.rate);
        b.last = now;
    }
    if (b.tokens < 1) return false;
    b.tokens -= 1;
    return true;
}

int TokenBuckets::RetryAfter() const { return std::max(1, static_cast<int>(std::ceil(1.0 / std::max(limit_.rate, 1e-3)))); }

}  // namespace server
