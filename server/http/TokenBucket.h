#pragma once
// Requests per client address: a token bucket each, refilled at `rate` a second up to `burst`,
// so one client cannot starve the rest. Buckets of addresses gone quiet are dropped, so a flood
// of addresses holds bounded memory.
#include <array>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

namespace server {

struct RateLimit {
    double rate = 250;               // requests a second, per address, per instance
    double burst = 500;              // requests at once
    std::size_t addresses = 200000;  // buckets held at most; the fullest go first past it
};

class TokenBuckets {
public:
    using Clock = std::chrono::steady_clock;
    explicit TokenBuckets(RateLimit limit = {}) : limit_(limit) {}

    // Takes one token of `address`'s bucket; false when it is empty (the request is refused).
    bool Take(const std::string& address, Clock::time_point now = Clock::now());
    // Seconds until `address` has a token again (for Retry-After), at least 1.
    int RetryAfter() const;
    const RateLimit& limit() const { return limit_; }

private:
    struct Bucket {
        double tokens = 0;
        Clock::time_point last;
    };
    struct Shard {
        std::mutex mutex;
        std::unordered_map<std::string, Bucket> buckets;
    };
    static constexpr std::size_t kShards = 64;
    RateLimit limit_;
    std::array<Shard, kShards> shards_;
};

}  // namespace server
