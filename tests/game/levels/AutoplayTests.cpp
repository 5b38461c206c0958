// The autoplay bot plays each level from the splash, through consent and the main menu, on
// the development back end, headless at a fixed 1/60 s, and wins it in a player's real time.
// One test per level so they run side by side.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "app/autoplay/LanePlanner.h"
#include "game/gameplay/Zelk_GamePlay.h"
#include "game/rider/CameraHandle.h"
#include "game/rider/PlayerMovement.h"
#include "kit/shell/Zelk_MainMenu.h"
#include "platform/engine/core/Application.h"
#include "platform/engine/core/SceneObject.h"
#include "platform/engine/core/Time.h"
#include "platform/engine/core/Transform.h"
#include "platform/engine/ui/Text.h"
#include "tests/game/levels/AutoplayFixture.h"

namespace {

using namespace autoplaytest;

class Autoplay : public AutoplayTest, public ::testing::WithParamInterface<int> {};
class AutoplayRow : public AutoplayTest {};

TEST_P(Autoplay, WinsTheLevelFromTheSplash) {
    const int level = GetParam();
    StartGameAt(level);
    // The game-play scene must build its road from the level chunks.
    for (int frame = 0; frame < 600 && !engine::FindFirst<Marlowood::Zelkora::Zelk_MainMenu>(); ++frame) Step();
    auto* menu = engine::FindFirst<Marlowood::Zelkora::Zelk_MainMenu>(true);
    ASSERT_NE(menu, nullptr) << "the splash leads to the main menu";
    if (menu->LevelSpawnerObj.path != "Levels/LevelSpawner")
        GTEST_SKIP() << "the main menu builds its road from " << menu->LevelSpawnerObj.path;
    autoplay::BotOptions options;
    options.plays = 1;
    autoplay::AutoplayBot bot(options);
    std::string lines;
    bot.onLine = [&](const std::string& line) { lines += line + "\n"; };
    ASSERT_TRUE(Play(bot, 60 * 60 * 15)) << lines;
    ASSERT_EQ(bot.Results().size(), 1u) << lines;
    const autoplay::PlayResult& r = bot.Results()[0];
    EXPECT_FALSE(bot.Stuck()) << lines;
    EXPECT_EQ(r.level, level);
    EXPECT_TRUE(r.won) << lines;
    EXPECT_GT(r.targets, 0);
    EXPECT_GT(r.delivered, 0) << "the bot serves houses";
    EXPECT_GT(r.coins, 0);
    EXPECT_EQ(SaveData::Instance->Level, level + 1);
    // The road of that level was ridden: its chunk stands at the origin.
    const std::string chunk = std::string("Level") + (level < 10 ? "0" : "") + std::to_string(level);
    bool atOrigin = false;
    for (auto* t : engine::FindAll<engine::Transform>())
        if (t->sceneObject().name.rfind(chunk, 0) == 0 && t->position() == engine::Vector3{0, 0, 0}) atOrigin = true;
    EXPECT_TRUE(atOrigin) << chunk;
    ExpectPlayedInRealTime(r, lines);
    std::printf("%sfirst zone %.1f s after the count-in\n", lines.c_str(), r.firstZoneAt - kCountIn);
}

// Plays in a row: the result's ads (a cross-promotion interstitial after the first win) are
// closed and Next leads into the following level.
TEST_F(AutoplayRow, PlaysTwoLevelsInARow) {
    StartGameAt(1);
    autoplay::BotOptions options;
    options.plays = 2;
    autoplay::AutoplayBot bot(options);
    std::string lines;
    bot.onLine = [&](const std::string& line) { lines += line + "\n"; };
    ASSERT_TRUE(Play(bot, 60 * 60 * 15)) << lines;
    ASSERT_EQ(bot.Results().size(), 2u) << lines;
    EXPECT_EQ(bot.Results()[0].level, 1);
    EXPECT_EQ(bot.Results()[1].level, 2);
    EXPECT_TRUE(bot.Results()[0].won && bot.Results()[1].won) << lines;
    EXPECT_EQ(SaveData::Instance->Level, 3);
}

INSTANTIATE_TEST_SUITE_P(Levels, Autoplay, ::testing::Range(1, 11),
                         [](const auto& c) { return "Level" + std::to_string(c.param); });

// Each zone's start swings the camera to its action framing over a few tenths of a real
// second (its rates are in scaled time, and the zone's slow motion starts with the swing),
// never in one frame.
TEST_F(AutoplayRow, EachZoneStartSwingsTheCameraOverAFewTenthsOfASecond) {
    constexpr double kSwingShortest = 0.2, kSwingLongest = 0.4;
    StartGameAt(1);
    autoplay::BotOptions options;
    options.plays = 1;
    autoplay::AutoplayBot bot(options);
    std::string lines;
    bot.onLine = [&](const std::string& line) { lines += line + "\n"; };
    struct Swing {
        float start = 0;      // distance to the action framing when the zone opened
        float firstStep = 0;  // how far the camera moved in the zone's first frame
        double settled = -1;  // real seconds until within a tenth of the start distance
    };
    std::vector<Swing> swings;
    bool inZone = false;
    double openedAt = 0;
    engine::Vector3 was{};
    const bool finished = Play(bot, 60 * 60 * 15, [&] {
        auto* cam = engine::FindFirst<CameraHandle>();
        auto* rider = engine::FindFirst<PlayerMovement>();
        if (!cam || !rider || !cam->Target) return;
        const engine::Vector3 now = cam->transform().position();
        const engine::Vector3 goal =
            cam->Target->TransformPoint(cam->OnLeft ? cam->LeftActionStatepos : cam->RightActionStatepos);
        if (rider->SlowMoStart && !inZone) {
            inZone = true;
            openedAt = engine::Time::unscaledTime();
            swings.push_back({engine::Vector3::Distance(was, goal), engine::Vector3::Distance(was, now)});
        } else if (!rider->SlowMoStart) {
            inZone = false;
        }
        if (inZone && swings.back().settled < 0 && engine::Vector3::Distance(now, goal) < swings.back().start * 0.1f)
            swings.back().settled = engine::Time::unscaledTime() - openedAt;
        was = now;
    });
    ASSERT_TRUE(finished && !bot.Stuck()) << lines;
    ASSERT_FALSE(swings.empty()) << lines;
    for (size_t i = 0; i < swings.size(); ++i) {
        const Swing& s = swings[i];
        EXPECT_GT(s.start, 3) << "zone " << i << ": the action framing lies well away from the normal one";
        EXPECT_LT(s.firstStep, s.start * 0.3f) << "zone " << i << ": no cut in the zone's first frame";
        EXPECT_GE(s.settled, kSwingShortest) << "zone " << i;
        EXPECT_LE(s.settled, kSwingLongest) << "zone " << i;
        std::printf("zone %zu: %.2f units to swing, %.2f in the first frame, settled in %.2f s\n", i, s.start, s.firstStep,
                    s.settled);
    }
}

// Each zone's end eases the camera back to the ride framing, at 30 and at 60 frames a
// second and in either orientation, without passing a steeper view than either framing: its
// pitch only falls from the one it had as the zone closed towards the ride framing's (as
// before the zone).
TEST_F(AutoplayRow, EachZoneEndEasesTheCameraBackNoSteeperThanEitherFraming) {
    constexpr double kTransition = 1.5;  // real seconds sampled after a zone closes
    constexpr float kTolerance = 0.25f;  // degrees
    struct Run {
        int fps;
        bool portrait;
    };
    for (const Run run : {Run{30, false}, Run{60, false}, Run{60, true}}) {
        const int fps = run.fps;
        SCOPED_TRACE(std::to_string(fps) + " fps" + (run.portrait ? ", portrait" : ""));
        StartGameAt(1);
        if (run.portrait) engine::Screen::SetSize(720, 1280);
        autoplay::BotOptions options;
        options.plays = 1;
        autoplay::AutoplayBot bot(options);
        std::string lines;
        bot.onLine = [&](const std::string& line) { lines += line + "\n"; };
        struct End {
            float ride = 0;    // the ride framing's pitch just before the zone opened
            float closed = 0;  // the pitch as the zone closed
            float steepest = -90;
            float rise = 0;  // the most the pitch rose in one frame after the zone closed
            double at = 0;
        };
        std::vector<End> ends;
        bool inZone = false;
        float ridePitch = 0, pitch = 0;
        const bool finished = Play(
            bot, fps * 60 * 15,
            [&] {
                auto* cam = engine::FindFirst<CameraHandle>();
                auto* rider = engine::FindFirst<PlayerMovement>();
                if (!cam || !rider) return;
                const float was = pitch;
                pitch = std::asin(-cam->transform().forward().y) * 57.29578f;  // degrees below the horizon
                const double now = engine::Time::unscaledTime();
                if (rider->SlowMoStart && !inZone) {
                    inZone = true;
                    ridePitch = was;
                } else if (!rider->SlowMoStart && inZone) {
                    inZone = false;
                    ends.push_back({ridePitch, was, pitch, pitch - was, now});
                } else if (!ends.empty() && !inZone && now - ends.back().at <= kTransition) {
                    ends.back().steepest = std::max(ends.back().steepest, pitch);
                    ends.back().rise = std::max(ends.back().rise, pitch - was);
                }
            },
            1.0 / fps);
        ASSERT_TRUE(finished && !bot.Stuck()) << lines;
        ASSERT_FALSE(ends.empty()) << lines;
        for (size_t i = 0; i < ends.size(); ++i) {
            const End& e = ends[i];
            std::printf("%d fps%s, zone %zu end: ride framing %.1f, closed at %.1f, steepest after %.1f degrees\n", fps,
                        run.portrait ? " portrait" : "", i, e.ride, e.closed, e.steepest);
            EXPECT_LE(e.steepest, std::max(e.ride, e.closed) + kTolerance) << "zone " << i;
            EXPECT_LE(e.rise, kTolerance) << "zone " << i << ": the view steepens again on the way back";
        }
    }
}

// The parcel counter stands only while a stretch's counts mean something: never "0/0", and
// at the level end the houses served stand alone.
TEST_F(AutoplayRow, TheParcelCounterNeverReadsZeroOfZero) {
    StartGameAt(1);
    autoplay::BotOptions options;
    options.plays = 1;
    autoplay::AutoplayBot bot(options);
    std::string lines;
    bot.onLine = [&](const std::string& line) { lines += line + "\n"; };
    int shownFrames = 0, zeroFrames = 0, besideServed = 0;
    const bool finished = Play(bot, 60 * 60 * 15, [&] {
        auto* gp = engine::FindFirst<Marlowood::Zelkora::GamePlay::Zelk_GamePlay>();
        // The counter on screen: the panel its texts stand on.
        const engine::SceneObject* panel = gp && gp->TotalPckgs ? gp->TotalPckgs->sceneObject().Parent() : nullptr;
        if (!panel) return;
        const bool shown = panel->activeInHierarchy();
        shownFrames += shown;
        zeroFrames += shown && gp->TotalPckgs->text == "0";
        const engine::SceneObject* served = gp->ServedCountText ? gp->ServedCountText->sceneObject().Parent() : nullptr;
        besideServed += shown && served && served->activeInHierarchy();
    });
    ASSERT_TRUE(finished && !bot.Stuck()) << lines;
    EXPECT_GT(shownFrames, 0) << "the counter shows in the stretches";
    EXPECT_EQ(zeroFrames, 0);
    EXPECT_EQ(besideServed, 0);
}

// Where across the road the planner sends the rider, for traffic of each kind.
TEST(LanePlanner, KeepsClearOfWhatHeWillPass) {
    autoplay::LanePlanner planner;
    struct Case {
        const char* what;
        float current;
        std::vector<autoplay::Obstacle> obstacles;
        float lo, hi;  // the target must lie in [lo, hi]
    };
    const float speed = 10;
    const Case cases[] = {
        {"nothing ahead: stay", 1.0f, {}, 1.0f, 1.0f},
        {"a dancer in his way: step aside", 0.0f, {{20, 0.3f, 0, 0}}, -4.3f, 4.3f},
        {"a dancer on the right: stay left of him", 2.0f, {{15, 2.5f, 0, 0}}, -4.3f, 2.5f - 1.55f},
        {"a car far behind his horizon: stay", 0.0f, {{200, 0, 0, 0, 1, 2}}, 0.0f, 0.0f},
        {"an oncoming car in the left lane: keep right", -2.0f, {{30, -2.5f, -6, 0, 1, 2}}, -2.5f + 2.2f, 4.3f},
        {"a walker crossing to the right, meeting him: out of his way", 1.0f, {{20, -3.0f, 0, 1.8f}}, 2.45f, 4.3f},
        {"a walker crossing who will still be short of him: stay", 3.0f, {{20, -3.0f, 0, 1.8f}}, 3.0f, 3.0f},
        {"something already passed: ignore", 0.0f, {{-5, 0, 0, 0}}, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        const autoplay::LanePlan plan = planner.Plan(c.current, speed, c.obstacles);
        EXPECT_GE(plan.target, c.lo) << c.what;
        EXPECT_LE(plan.target, c.hi) << c.what;
        EXPECT_FALSE(plan.blocked) << c.what;
    }
    // A wall across the whole road: blocked, and the least bad place is given.
    const autoplay::LanePlan wall = planner.Plan(0, speed, {{10, -3, 0, 0, 1, 2}, {10, 0, 0, 0, 1, 2}, {10, 3, 0, 0, 1, 2}});
    EXPECT_TRUE(wall.blocked);
    EXPECT_LE(std::fabs(wall.target), 4.3f);
}

TEST(PlayResult, PrintsOneLinePerPlayWithItsZones) {
    autoplay::PlayResult won;
    won.level = 3, won.won = true, won.delivered = 7, won.targets = 9, won.accuracy = 0.77f, won.coins = 30;
    won.seconds = 41.2, won.zones = {6.08, 7.44};
    EXPECT_EQ(won.Line(), "level 3 won: 7 of 9 delivered, accuracy 0.77, +30 coins, 41.2 s; zones 6.1 7.4 s");
    autoplay::PlayResult lost;
    lost.level = 5, lost.delivered = 2, lost.targets = 4, lost.accuracy = 0.5f, lost.coins = 10;
    lost.seconds = 20.04, lost.cause = "knocked down";
    EXPECT_EQ(lost.Line(), "level 5 lost: 2 of 4 delivered, accuracy 0.50, +10 coins, 20.0 s, knocked down");
}

}  // namespace
