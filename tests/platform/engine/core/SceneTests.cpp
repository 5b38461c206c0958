/*
 * Drives scene switches frame by frame in an engine whose assets folder holds two small JSON
 * scenes, and checks which objects exist after each step. A requested switch takes effect when a
 * frame is stepped, so the order of LoadScene, Step and the lookups matters. The fixture writes
 * the scene files when it is constructed and hands their folder to the engine through AssetsDir.
 */
#include <gmock/gmock.h>

#include "platform/engine/core/Component.h"
#include "platform/engine/core/SceneManager.h"
#include "tests/support/EngineFixture.h"

using namespace engine;

namespace {

class Scenes : public testsupport::EngineTest {
protected:
    Scenes() : assets(testsupport::MakeTempDir("scenes")) {
        testsupport::WriteText(assets / "Scenes/Splash.json", R"({"objects": [{"name": "Logo"}]})");
        testsupport::WriteText(assets / "Scenes/GamePlay.json", R"({"objects": [{"name": "Road"}, {"name": "Menu"}]})");
    }
    // The test framework destroys the fixture after TearDown, so the folder outlives the engine's
    // shutdown.
    ~Scenes() override { std::filesystem::remove_all(assets); }
    std::string AssetsDir() override { return assets.string(); }
    std::filesystem::path assets;
};

TEST_F(Scenes, KeptObjectsSurviveASwitchAndTheChangeIsAnnounced) {
    std::vector<std::pair<std::string, std::string>> changes;
    SceneManager::activeSceneChanged().Add([&](const Scene& from, const Scene& to) { changes.push_back({from.name, to.name}); });
    SceneManager::LoadScene("Splash");
    Step();
    SceneObject* kept = SceneObject::Create("FadeSystem");
    KeepAcrossScenes(*kept);
    SceneObject::Create("Temporary");
    SceneManager::LoadScene("GamePlay");
    EXPECT_NE(SceneObject::Find("Logo"), nullptr);  // the switch waits for the end of the frame
    Step();
    EXPECT_EQ(SceneObject::Find("Logo"), nullptr);
    EXPECT_EQ(SceneObject::Find("Temporary"), nullptr);
    EXPECT_EQ(SceneObject::Find("FadeSystem"), kept);
    EXPECT_NE(SceneObject::Find("Road"), nullptr);
    EXPECT_EQ(SceneManager::GetActiveScene().name, "GamePlay");
    // Two entries: the first load of Splash counts as a change too, so the switch under test is at
    // index 1.
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[1], (std::pair<std::string, std::string>{"Splash", "GamePlay"}));
}

TEST_F(Scenes, BackgroundLoadHoldsAtNinetyPercentUntilAllowed) {
    SceneManager::SetBackgroundLoadSeconds(0.5);
    auto op = SceneManager::LoadSceneInBackground("GamePlay");
    op->activationAllowed = false;
    // 15 frames of 1/60 s are 0.25 s, half of the 0.5 s load, and half of the 0.9 ceiling is 0.45.
    // One frame adds 0.03, so the tolerance of 0.02 would show a slip of a single frame.
    Step(15);
    EXPECT_NEAR(op->Progress(), 0.45f, 0.02f);
    Step(60);
    EXPECT_FLOAT_EQ(op->Progress(), 0.9f);
    EXPECT_FALSE(op->IsDone());
    EXPECT_EQ(SceneObject::Find("Road"), nullptr);
    op->activationAllowed = true;
    Step();
    EXPECT_TRUE(op->IsDone());
    EXPECT_FLOAT_EQ(op->Progress(), 1.0f);
    EXPECT_NE(SceneObject::Find("Road"), nullptr);
}

TEST_F(Scenes, UnknownSceneIsReportedAndNothingChanges) {
    SceneManager::LoadScene("Splash");
    Step();
    SceneManager::LoadScene("Nowhere");
    Step();
    // An operation comes back even for an unknown name; it just never becomes done.
    auto op = SceneManager::LoadSceneInBackground("Nowhere");
    Step(5);
    EXPECT_FALSE(op->IsDone());
    EXPECT_EQ(SceneManager::GetActiveScene().name, "Splash");
    EXPECT_TRUE(Log::CapturedContains("cannot load the scene \"Nowhere\""));
}

}  // namespace
