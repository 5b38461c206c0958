#pragma once
// Arithmetic on stored counters (level, coins) that stops at the type's ends instead of
// wrapping: a save made by hand may hold values near them.
#include <cstdint>
#include <limits>

namespace Marlowood::Shared {

inline int32_t SaturatingAdd(int32_t a, int32_t b) {
    int32_t sum = 0;
    if (!__builtin_add_overflow(a, b, &sum)) return sum;
    return b > 0 ? std::numeric_limits<int32_t>::max() : std::numeric_limits<int32_t>::min();
}

inline int32_t SaturatingMultiply(int32_t a, int32_t b) {
    int32_t product = 0;
    if (!__builtin_mul_overflow(a, b, &product)) return product;
    return (a < 0) == (b < 0) ? std::numeric_limits<int32_t>::max() : std::numeric_limits<int32_t>::min();
}

}  // namespace Marlowood::Shared
