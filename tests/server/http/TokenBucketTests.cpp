// Requests per client address: a burst, then the rate, each address on its own.
#include <gtest/gtest.h>

#include "server/http/TokenBucket.h"

namespace {

using server::TokenBuckets;
using namespace std::chrono_literals;

TEST(TokenBuckets, BurstThenRateAndAddressesApart) {
    TokenBuckets buckets({10, 5, 1000});
    auto t = TokenBuckets::Clock::now();
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(buckets.Take("198.51.100.1", t)) << i;
    EXPECT_FALSE(buckets.Take("198.51.100.1", t));         // the burst is spent
    EXPECT_TRUE(buckets.Take("198.51.100.2", t));          // another client is not held back
    EXPECT_FALSE(buckets.Take("198.51.100.1", t + 50ms));  // half a token
    EXPECT_TRUE(buckets.Take("198.51.100.1", t + 100ms));  // 10 a second: one every 100 ms
    EXPECT_FALSE(buckets.Take("198.51.100.1", t + 100ms));
    // Never more than the burst, however long it waited.
    int taken = 0;
    while (buckets.Take("198.51.100.1", t + 60s)) ++taken;
    EXPECT_EQ(taken, 5);
    EXPECT_EQ(buckets.RetryAfter(), 1);
}

TEST(TokenBuckets, AFloodOfAddressesHoldsBoundedMemory) {
    // 64 shards of at most 2 buckets: past that, only buckets full again make room.
    TokenBuckets buckets({1, 2, 64});
    auto t = TokenBuckets::Clock::now();
    int admitted = 0;
    for (int i = 0; i < 10000; ++i)
        admitted += buckets.Take("10.0." + std::to_string(i / 256) + "." + std::to_string(i % 256), t);
    EXPECT_LE(admitted, 64 * 2);
    EXPECT_GT(admitted, 0);
    // Once the early ones are full again they give way to new addresses.
    EXPECT_TRUE(buckets.Take("192.0.2.200", t + 10s));
}

}  // namespace
