#pragma once
// Small helpers of the cross-promotion service: the seeded shuffle that orders each
// format's projects, the star rating shown on every view, and text cut at a separator.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Marlowood::MarloAds {

// The shuffle's generator: SplitMix64 (Steele, Lea, Flood 2014) seeded with the 32-bit
// seed as given. It is our own so that a seed gives the same order on every compiler and
// platform; the bounded draw rejects the biased tail, so every index is equally likely.
class ShuffleRandom {
public:
    explicit ShuffleRandom(int32_t seed) : state_(static_cast<uint64_t>(static_cast<int64_t>(seed))) {}
    uint64_t Next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in minInclusive .. maxExclusive - 1; minInclusive when the range is empty.
    int64_t Range(int64_t minInclusive, int64_t maxExclusive) {
        if (maxExclusive <= minInclusive) return minInclusive;
        const uint64_t span = static_cast<uint64_t>(maxExclusive - minInclusive);
        const uint64_t limit = UINT64_MAX - UINT64_MAX % span;
        uint64_t draw;
        do draw = Next();
        while (draw >= limit);
        return minInclusive + static_cast<int64_t>(draw % span);
    }

private:
    uint64_t state_;
};

struct MarloUtils {
    template <class List> static void Swap(List& list, std::size_t i, std::size_t j) {
        using std::swap;
        swap(list[i], list[j]);
    }

    // The same seed always gives the same order.
    template <class List> static void Shuffle(List& list, int32_t seed) {
        ShuffleRandom random(seed);
        const auto count = static_cast<int64_t>(list.size());
        for (int64_t i = 0; i < count; ++i)
            Swap(list, static_cast<std::size_t>(i), static_cast<std::size_t>(random.Range(i, count)));
    }

    // 0.85 .. 0.95 from the engine's shared generator.
    static float GetAppRatingFill();
    // "(1.0K)" .. "(99.9K)": a review count of 1000 .. 99999 in thousands, cut to one decimal.
    static std::string GetAppRatingValue();
    static std::string FormatRatingValue(int reviews);
};

// Every piece of `text` between separators, empty ones included: n separators give n + 1.
std::vector<std::string_view> SplitAt(std::string_view text, char separator);

}  // namespace Marlowood::MarloAds
