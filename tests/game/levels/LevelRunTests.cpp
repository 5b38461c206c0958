// The ten shipped levels in a row, as a player meets them after a fresh install: every zone
// and every level in a player's real time, and the whole run under a quarter of an hour.
// Slow (two full runs), so labelled apart; `./run tests` runs it with the rest.
#include <gtest/gtest.h>

#include <string>

#include "tests/game/levels/AutoplayFixture.h"

namespace {

using namespace autoplaytest;

constexpr double kTenLevelsLongest = 15 * 60;

class TenLevels : public AutoplayTest {
protected:
    // Plays levels 1 to 10 from the splash; the results, or none when the bot got stuck.
    std::vector<autoplay::PlayResult> PlayAll(bool throwParcels, std::string& lines) {
        StartGameAt(1);
        autoplay::BotOptions options;
        options.plays = 10;
        options.throwParcels = throwParcels;
        autoplay::AutoplayBot bot(options);
        bot.onLine = [&](const std::string& line) { lines += line + "\n"; };
        if (!Play(bot, 10 * 60 * 60 * 3) || bot.Stuck()) return {};
        return bot.Results();
    }
};

TEST_F(TenLevels, EveryZoneAndLevelInAPlayersTimeAndTheRunUnderAQuarterOfAnHour) {
    // Throwing, zones close as soon as every house is served; never throwing, each zone runs
    // to its end trigger: the longest a zone can last.
    for (bool throwParcels : {true, false}) {
        std::string lines;
        const auto results = PlayAll(throwParcels, lines);
        ASSERT_EQ(results.size(), 10u) << lines;
        double total = 0;
        for (size_t i = 0; i < results.size(); ++i) {
            const autoplay::PlayResult& r = results[i];
            EXPECT_EQ(r.level, static_cast<int>(i) + 1) << lines;
            EXPECT_TRUE(r.won) << lines;
            if (throwParcels) {
                EXPECT_EQ(r.delivered, r.targets) << lines;
            }
            ExpectPlayedInRealTime(r, lines);
            total += r.seconds;
        }
        EXPECT_LT(total, kTenLevelsLongest) << lines;
        std::printf("%s%s: %.1f real seconds\n", lines.c_str(), throwParcels ? "throwing" : "never throwing", total);
    }
}

}  // namespace
