/*
 * Draws from one shared generator with a fixed first seed, so runs repeat the same sequence until
 * Seed is called.
 */
#include "platform/engine/core/Random.h"

#include <random>

namespace engine::Random {
namespace {
std::mt19937_64& Generator() {
    static std::mt19937_64 g(12345);
    return g;
}
}  // namespace

void Seed(uint64_t seed) { Generator().seed(seed); }

int Range(int lo, int hi) {
    if (hi <= lo) return lo;
    // The upper end is left out: Range(0, 3) gives 0, 1 or 2.
    return std::uniform_int_distribution<int>(lo, hi - 1)(Generator());
}

float Range(float lo, float hi) {
    if (hi <= lo) return lo;
    return lo + (hi - lo) * Value();
}

// Scales the top 53 bits to 0 through 1; rounding to float can give exactly 1.
float Value() { return static_cast<float>(Generator()() >> 11) * (1.0f / 9007199254740991.0f); }

}  // namespace engine::Random
