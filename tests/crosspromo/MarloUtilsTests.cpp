/*
 * Checks the seeded shuffle, the bounded draw behind it and the made-up rating values. Shuffled
 * turns a length and a seed into an order, which the tests compare with itself, with the sorted
 * numbers and across many seeds. The rating tests cover fixed inputs first and then random draws.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <numeric>
#include <set>
#include <vector>

#include "crosspromo/MarloUtils.h"
#include "platform/engine/core/Random.h"

namespace {

using Marlowood::MarloAds::MarloUtils;
using Marlowood::MarloAds::ShuffleRandom;

// Starts from 0, 1, 2 and so on, so the result depends on length and seed alone.
std::vector<int> Shuffled(int count, int seed) {
    std::vector<int> list(static_cast<size_t>(count));
    std::iota(list.begin(), list.end(), 0);
    MarloUtils::Shuffle(list, seed);
    return list;
}

TEST(MarloUtils, ShuffleIsAPermutationFixedBySeed) {
    for (int count : {0, 1, 2, 5, 17}) {
        for (int seed : {-1, 0, 1, 6, 123456}) {
            auto a = Shuffled(count, seed);
            EXPECT_EQ(a, Shuffled(count, seed)) << count << " items, seed " << seed;
            // Sorting a copy must give back the starting numbers, which proves no item was lost or
            // doubled.
            auto sorted = a;
            std::sort(sorted.begin(), sorted.end());
            std::vector<int> expected(static_cast<size_t>(count));
            std::iota(expected.begin(), expected.end(), 0);
            EXPECT_EQ(sorted, expected);
        }
    }
}

TEST(MarloUtils, SeedsGiveDifferentOrdersAndEveryOrderOccurs) {
    // Over many seeds a three-item list takes each of its six orders, each about as often.
    std::map<std::vector<int>, int> seen;
    for (int seed = 0; seed < 6000; ++seed) ++seen[Shuffled(3, seed)];
    ASSERT_EQ(seen.size(), 6u);
    // 6000 seeds over six orders average 1000 each. The seeds are fixed, so the counts repeat on
    // every run.
    for (auto& [order, times] : seen) EXPECT_NEAR(times, 1000, 150);
}

TEST(MarloUtils, ShuffleWorksOnAnyIndexableList) {
    std::vector<std::string> names{"a", "b", "c", "d"};
    MarloUtils::Shuffle(names, 3);
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), (std::set<std::string>{"a", "b", "c", "d"}));
    // Both lists get the same shuffle, so Swap has to match std::swap on the same two indexes.
    MarloUtils::Swap(names, 0, 3);
    std::vector<std::string> again{"a", "b", "c", "d"};
    MarloUtils::Shuffle(again, 3);
    std::swap(again[0], again[3]);
    EXPECT_EQ(names, again);
}

TEST(MarloUtils, BoundedDrawStaysInRange) {
    ShuffleRandom random(42);
    for (int i = 0; i < 10000; ++i) {
        auto v = random.Range(3, 7);
        ASSERT_GE(v, 3);
        ASSERT_LT(v, 7);
    }
    // An empty range gives its lower bound.
    EXPECT_EQ(random.Range(5, 5), 5);
}

TEST(MarloUtils, RatingValueIsCutToOneDecimal) {
    struct Case {
        int reviews;
        // Digits are dropped, not rounded: 12399 gives 12.3, where rounding would give 12.4.
        const char* text;
    } cases[] = {{1000, "(1.0K)"},   {1099, "(1.0K)"},   {12345, "(12.3K)"}, {12399, "(12.3K)"},
                 {50050, "(50.0K)"}, {99949, "(99.9K)"}, {99999, "(99.9K)"}};
    for (const auto& c : cases) EXPECT_EQ(MarloUtils::FormatRatingValue(c.reviews), c.text) << c.reviews;
}

TEST(MarloUtils, RatingDrawsStayWithinTheirRanges) {
    engine::Random::Seed(99);
    for (int i = 0; i < 5000; ++i) {
        const std::string value = MarloUtils::GetAppRatingValue();
        ASSERT_EQ(value.front(), '(');
        ASSERT_EQ(value.substr(value.size() - 2), "K)");
        // Strips the bracket and the closing K): "(12.3K)" has seven characters, so four are taken
        // from index 1.
        const double thousands = std::stod(value.substr(1, value.size() - 3));
        ASSERT_GE(thousands, 1.0) << value;
        ASSERT_LE(thousands, 99.9) << value;
        const float fill = MarloUtils::GetAppRatingFill();
        ASSERT_GE(fill, 0.85f);
        ASSERT_LE(fill, 0.95f);
    }
}

}  // namespace
