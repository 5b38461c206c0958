// The game's types registered and the front end open on SDL's offscreen driver, for tests
// that look at what the shipped scenes draw.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "crosspromo/CrossPromoTypes.h"
#include "game/world/WorldTypes.h"
#include "platform/frontend/Frontend.h"
#include "tests/support/EngineFixture.h"

namespace testsupport {

class GameOnScreen : public EngineTest {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        RegisterWorldTypes();
        RegisterCrossPromoTypes();
        EngineTest::SetUp();
    }
    // Skips the test where this machine has no offscreen GL; the caller returns when
    // IsSkipped() says so.
    void OpenScreen(int width, int height) {
        std::string why;
        screen = frontend::Frontend::Open(width, height, why);
        if (!screen) GTEST_SKIP() << "no offscreen GL here: " << why;
        screen->PumpEvents(E());
    }
    void TearDown() override {
        screen.reset();
        EngineTest::TearDown();
    }
    std::unique_ptr<frontend::Frontend> screen;
};

}  // namespace testsupport
