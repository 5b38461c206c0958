// The ten shipped levels in a row played as a person would, from the screen alone, a
// reaction time late and aiming a little off, at 30 and at 60 frames a second: every level
// won with most of its houses served and nearly every person or car in the way dodged.
// Slow (a full run at each frame rate), so labelled apart; `./run tests` runs it with the rest.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/game/levels/AutoplayFixture.h"

namespace {

using namespace autoplaytest;

constexpr double kServedLeast = 0.7;
constexpr double kDodgedLeast = 0.9;

class PersonTenLevels : public AutoplayTest, public ::testing::WithParamInterface<int> {};

TEST_P(PersonTenLevels, WinsEveryLevelServingMostOfItsHousesAndDodgingNearlyEveryHazard) {
    const int fps = GetParam();
    StartGameAt(1);
    autoplay::BotOptions options;
    options.plays = 10;
    options.person = true;
    options.maxFramesPerPlay = fps * 60 * 14;
    options.maxFramesToFirstPlay = fps * 120;
    autoplay::AutoplayBot bot(options);
    std::string lines;
    bot.onLine = [&](const std::string& line) { lines += line + "\n"; };
    ASSERT_TRUE(Play(bot, 10 * fps * 60 * 3, {}, 1.0 / fps)) << lines;
    ASSERT_FALSE(bot.Stuck()) << lines;
    const auto& results = bot.Results();
    ASSERT_EQ(results.size(), 10u) << lines;
    int delivered = 0, targets = 0, dodged = 0, met = 0;
    for (size_t i = 0; i < results.size(); ++i) {
        const autoplay::PlayResult& r = results[i];
        const std::string where = "level " + std::to_string(r.level) + " at " + std::to_string(fps) + " fps\n" + lines;
        EXPECT_EQ(r.level, static_cast<int>(i) + 1) << where;
        EXPECT_TRUE(r.won) << where;
        EXPECT_GT(r.targets, 0) << where;
        EXPECT_GE(r.delivered, kServedLeast * r.targets) << where;
        EXPECT_GE(r.hazardsDodged, kDodgedLeast * r.hazardsMet) << where;
        EXPECT_GE(r.firstZoneAt - kCountIn, kFirstZoneAfterCountIn[0]) << where;
        EXPECT_LE(r.firstZoneAt - kCountIn, kFirstZoneAfterCountIn[1]) << where;
        delivered += r.delivered;
        targets += r.targets;
        dodged += r.hazardsDodged;
        met += r.hazardsMet;
    }
    EXPECT_GE(delivered, kServedLeast * targets) << lines;
    EXPECT_GE(dodged, kDodgedLeast * met) << lines;
    std::printf("%sat %d fps: %d of %d houses served, dodged %d of %d\n", lines.c_str(), fps, delivered, targets, dodged, met);
}

INSTANTIATE_TEST_SUITE_P(FrameRates, PersonTenLevels, ::testing::Values(30, 60),
                         [](const auto& c) { return "At" + std::to_string(c.param) + "Fps"; });

}  // namespace
