#pragma once
// The game as zelkora starts it, on the development back end, headless at a fixed 1/60 s,
// with the autoplay bot to play it; and the real-time figures every play must meet.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "app/autoplay/AutoplayBot.h"
#include "crosspromo/CrossPromoTypes.h"
#include "game/world/WorldTypes.h"
#include "kit/core/SaveData.h"
#include "kit/core/SharedUtils.h"
#include "kit/core/Zelk_SaveSystem.h"
#include "monetisation/CWSettings.h"
#include "platform/engine/core/SceneManager.h"
#include "platform/sdk/SdkOverlayPresenter.h"
#include "tests/support/EngineFixture.h"
#include "tools/backend/BackendServer.h"

namespace autoplaytest {

using Marlowood::Zelkora::SaveData;
using Marlowood::Zelkora::Zelk_SaveSystem;

// Real (unscaled) seconds on the game's own clock.
inline constexpr double kZoneShortest = 4, kZoneLongest = 10;
inline constexpr double kLevelShortest = 40, kLevelLongest = 120;
inline constexpr double kFlightLongest = 4;  // a thrown parcel is seen to fly, not hang
inline constexpr double kAfterCloseLongest = 1.5;
inline constexpr double kCountIn = 4;  // 3, 2, 1 and GO, a second each
inline constexpr double kFirstZoneAfterCountIn[] = {3, 5};

// What a player's play must feel like: zones long enough to aim and short enough not to
// drag, a level of one to two minutes, no zone under the count-in and the first soon after
// it, parcels that fly and come to rest where their arcs end.
inline void ExpectPlayedInRealTime(const autoplay::PlayResult& r, const std::string& lines) {
    const std::string where = "level " + std::to_string(r.level) + "\n" + lines;
    EXPECT_GE(r.seconds, kLevelShortest) << where;
    EXPECT_LE(r.seconds, kLevelLongest) << where;
    EXPECT_FALSE(r.zones.empty()) << where;
    for (double zone : r.zones) {
        EXPECT_GE(zone, kZoneShortest) << where;
        EXPECT_LE(zone, kZoneLongest) << where;
    }
    EXPECT_FALSE(r.zoneInCountIn) << "a zone opened during the count-in, " << r.firstZoneAt << " s in: " << where;
    // The first zone opens 3 to 5 s after the count-in: time to find the pads, no long wait.
    EXPECT_GE(r.firstZoneAt - kCountIn, kFirstZoneAfterCountIn[0]) << where;
    EXPECT_LE(r.firstZoneAt - kCountIn, kFirstZoneAfterCountIn[1]) << where;
    EXPECT_LE(r.longestFlight, kFlightLongest) << where;
    EXPECT_LE(r.longestAfterClose, kAfterCloseLongest) << where;
    EXPECT_EQ(r.parcelsAstray, 0) << "every thrown parcel rests where its arc ends: " << where;
}

class AutoplayTest : public testsupport::EngineTest {
protected:
    static void SetUpTestSuite() {
        RegisterWorldTypes();
        RegisterCrossPromoTypes();
    }

    void SetUp() override {
        EngineTest::SetUp();
        std::string error;
        auto catalog = backend::Catalog::Load(ZELK_BACKEND_CATALOG, &error);
        ASSERT_TRUE(catalog) << error;
        server = std::make_unique<backend::BackendServer>(std::move(*catalog));
        ASSERT_GT(server->Start(0, &error), 0) << error;
    }
    void TearDown() override {
        EngineTest::TearDown();
        if (server) server->Stop();
    }

    // What zelkora does at start, pointed at the test's back end; the saved level is `level`.
    void StartGameAt(int level) {
        SaveData::Instance = std::make_shared<SaveData>();
        SaveData::Instance->Level = level;
        ASSERT_TRUE(Zelk_SaveSystem::SaveProgress());
        SaveData::Instance.reset();
        StartEngine();
        sdk::SdkOverlayPresenter::Install();
        Marlowood::Shared::SharedUtils::SetBackendURL(server->baseUrl());
        Marlowood::Tessel::CWSettings::Instance().RegionServiceURL = server->baseUrl();
        engine::SceneManager::LoadScene("Splash");
    }

    // Runs the bot until it has its plays; false when it did not finish within the frames.
    // `afterFrame` looks at the scene after every frame.
    // `frameSeconds` is each frame's step.
    bool Play(autoplay::AutoplayBot& bot, int maxFrames, const std::function<void()>& afterFrame = {},
              double frameSeconds = kFrame) {
        for (int frame = 0; frame < maxFrames && !bot.Finished(); ++frame) {
            bot.BeforeFrame();
            Step(1, frameSeconds);
            if (afterFrame) afterFrame();
        }
        return bot.Finished();
    }

    std::unique_ptr<backend::BackendServer> server;
};

}  // namespace autoplaytest
