#pragma once
// The one engine random generator; tests and the command line seed it.
#include <cstdint>

namespace engine::Random {
void Seed(uint64_t seed);
int Range(int minInclusive, int maxExclusive);  // returns min when the range is empty
float Range(float minInclusive, float maxInclusive);
float Value();  // 0..1 inclusive
}  // namespace engine::Random
