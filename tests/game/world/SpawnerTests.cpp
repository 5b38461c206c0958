// The level spawner: the road for each level, chunks chained at their end anchors, the
// extension in front of the rider and the removal of the oldest chunk, configuration errors.
#include <map>
#include <set>

#include "game/world/LevelSpawn.h"
#include "kit/core/SaveData.h"
#include "kit/shell/Zelk_MainMenu.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/core/Random.h"
#include "platform/engine/core/SceneManager.h"
#include "tests/game/world/WorldFixture.h"

namespace worldtest {
namespace {

using engine::Vector3;

void ExpectNear(Vector3 actual, Vector3 expected, float tolerance = 1e-3f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// The spawner lays its road as soon as it is created: tests set Save().Level first, call
// CreateSpawner and read the chunks without a step. A step is needed only for what depends on
// frames, such as extension and removal.
class SpawnerTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        WriteRoad(kPlayable);
    }
    // The bike has no collider, since the spawner goes by the "Player" tag and the position, not
    // by contact.
    engine::SceneObject* MakeRider(float z) {
        engine::SceneObject* bike = engine::SceneObject::Create("Bike");
        bike->tag = "Player";
        bike->transform().SetPosition({0, 0, z});
        return bike;
    }
    // Expects the anchor as the first child of a chunk's first child. This name hides the base
    // class's AnchorOf, which takes a level number and gives the anchor position from the
    // template, hence the explicit WorldTest:: in the tests.
    static engine::Transform* AnchorOf(const engine::SceneObject& chunk) { return chunk.transform().GetChild(0)->GetChild(0); }
};

TEST_F(SpawnerTest, GenerationPlacesTheLevelsChunkThenTheFollowingOnes) {
    // Level L leads with its own index L - 1 and continues with 1 to L. Level 3 gives 2, then 1,
    // 2, 3; level 1 gives 0, then 1.
    struct LevelCase {
        int level;
        std::vector<int> indices;
    } cases[] = {
        {1, {0, 1}}, {3, {2, 1, 2, 3}}, {kPlayable - 1, {3, 1, 2, 3, 4}},  // L + 1 chunks, the last from index P - 1
    };
    for (const LevelCase& c : cases) {
        SCOPED_TRACE(c.level);
        Save().Level = c.level;
        engine::SceneObject* spawner = CreateSpawner();
        ASSERT_EQ(ChunkIndices(*spawner), c.indices);

        // The first at the origin; each next one at the previous one's anchor moved 32.9 along
        // +z, which is where that anchor now stands.
        ExpectNear(spawner->ChildAt(0)->transform().position(), {0, 0, 0});
        for (int i = 1; i < spawner->ChildCount(); ++i) {
            const engine::SceneObject& before = *spawner->ChildAt(i - 1);
            // Indices count from 0 and WorldTest::AnchorOf from 1, so index 2 is paired with the
            // anchor of level 3.
            const Vector3 templated = WorldTest::AnchorOf(c.indices[i - 1] + 1);
            const Vector3 moved = before.transform().position() + templated + Vector3{0, 0, 32.9f};
            ExpectNear(AnchorOf(before)->position(), moved);
            ExpectNear(spawner->ChildAt(i)->transform().position(), moved);
            EXPECT_NEAR(engine::Quaternion::Angle(spawner->ChildAt(i)->transform().rotation(), engine::Quaternion::Identity()), 0,
                        1e-3f);
        }
        // The front chunk's anchor has not been used yet.
        ExpectNear(AnchorOf(*spawner->ChildAt(spawner->ChildCount() - 1))->localPosition(),
                   WorldTest::AnchorOf(c.indices.back() + 1));
        engine::DestroyAtOnce(spawner);
    }
}

// The chunks of the next level's road are built ahead, one a frame; the next spawner takes
// them instead of building its road at once.
TEST_F(SpawnerTest, TheNextLevelsChunksAreBuiltAheadAndTaken) {
    auto chunk = [](int index) { return engine::Resources::LoadTemplate("Levels/Level" + std::to_string(index + 1)); };
    Save().Level = 2;
    engine::SceneObject* spawner = CreateSpawner();
    ASSERT_EQ(ChunkIndices(*spawner), (std::vector<int>{1, 1, 2}));
    // Level 3 leads with index 2, then takes 1 to 3.
    Step(12);
    const int wanted[kPlayable] = {0, 1, 2, 1, 0};
    for (int i = 0; i < kPlayable; ++i) EXPECT_EQ(engine::ReadyCount(chunk(i)), wanted[i]) << i;

    engine::DestroyAtOnce(spawner);
    Save().Level = 3;
    spawner = CreateSpawner();
    EXPECT_EQ(ChunkIndices(*spawner), (std::vector<int>{2, 1, 2, 3}));
    // All four taken from those ready; none is made up in the frame that built the spawner.
    for (int i = 0; i < kPlayable; ++i) EXPECT_EQ(engine::ReadyCount(chunk(i)), 0) << i;
    ExpectNear(spawner->ChildAt(1)->transform().position(), WorldTest::AnchorOf(3) + Vector3{0, 0, 32.9f});
    Step(12);
    const int wantedNext[kPlayable] = {0, 1, 1, 2, 1};
    for (int i = 0; i < kPlayable; ++i) EXPECT_EQ(engine::ReadyCount(chunk(i)), wantedNext[i]) << i;

    // Past the campaign nothing waits: its roads are two chunks drawn at random.
    engine::DestroyAtOnce(spawner);
    Save().Level = kPlayable + 2;
    spawner = CreateSpawner();
    Step(12);
    for (int i = 0; i < kPlayable; ++i) EXPECT_EQ(engine::ReadyCount(chunk(i)), 0) << i;
}

// The menu's first road, built while the scene before it (the splash) waits: for each saved
// level the very chunks the spawner then places, as it would have built them, the chunk
// templates read ahead; past the campaign (chunks drawn at random) nothing is built ahead.
TEST_F(SpawnerTest, TheMenusFirstRoadIsBuiltInTheSceneBeforeAndTaken) {
    WriteText("Scenes/Splash.json",
              R"({"objects": [{"name": "RoadAhead", "components": [{"type": "RoadAhead", "fields": {
                  "LevelSpawnerObj": "Game/LevelSpawner", "Delay": 0.5}}]}]})");
    WriteText("Scenes/Menu.json", R"({"objects": []})");
    for (int level : {1, 3, kPlayable, kPlayable + 2}) {
        SCOPED_TRACE(level);
        Restart();
        engine::Resources::ClearCache();
        Save().Level = level;
        engine::SceneManager::LoadScene("Splash");
        Step(10);
        // Waiting out its delay: nothing built yet.
        for (engine::SceneObject* o : engine::Engine::Current().AllObjects()) EXPECT_NE(o->name.rfind("Level", 0), 0u) << o->name;
        Step(60);
        std::vector<engine::SceneObject*> ahead;
        for (engine::SceneObject* o : engine::Engine::Current().AllObjects())
            if (o->name.rfind("Level", 0) == 0 && !o->activeSelf()) ahead.push_back(o);
        const std::vector<int> counts = LevelSpawn::RoadTemplateCounts(level, kPlayable, kPlayable);
        int wanted = 0;
        for (int n : counts) wanted += n;
        EXPECT_EQ(static_cast<int>(ahead.size()), wanted);
        EXPECT_EQ(wanted, level > kPlayable ? 0 : level == kPlayable ? level : level + 1);

        engine::SceneManager::LoadScene("Menu");
        Step();
        engine::SceneObject* spawner = CreateSpawner();
        const std::vector<int> indices = ChunkIndices(*spawner);
        std::vector<int> built(kPlayable, 0);
        for (int i : indices) ++built[i];
        if (level <= kPlayable) {
            EXPECT_EQ(static_cast<int>(indices.size()), level + 1);
            if (level == kPlayable) --built[indices.back()];  // the one past the last level: drawn at random
            EXPECT_EQ(built, counts);
        }
        for (engine::SceneObject* o : ahead) {
            bool placed = false;
            for (int i = 0; i < spawner->ChildCount(); ++i) placed = placed || spawner->ChildAt(i) == o;
            EXPECT_TRUE(placed) << "a chunk built ahead is part of the road";
        }
        // Placed as the ones built at once are.
        for (int i = 1; i < spawner->ChildCount(); ++i)
            ExpectNear(
                spawner->ChildAt(i)->transform().position(),
                spawner->ChildAt(i - 1)->transform().position() + WorldTest::AnchorOf(indices[i - 1] + 1) + Vector3{0, 0, 32.9f});
    }
}

TEST_F(SpawnerTest, PassedCampaignDrawsTwoChunksFromEveryPlayableLevel) {
    for (int level : {kPlayable + 1, kPlayable + 7}) {
        SCOPED_TRACE(level);
        Save().Level = level;
        std::map<int, int> seen;
        // Sixty runs of two chunks make 120 draws over five indices, so with even odds it is
        // practically certain that each one appears.
        for (int run = 0; run < 60; ++run) {
            engine::SceneObject* spawner = CreateSpawner();
            const std::vector<int> indices = ChunkIndices(*spawner);
            ASSERT_EQ(indices.size(), 2u);
            for (int i : indices) ++seen[i];
            ExpectNear(spawner->ChildAt(1)->transform().position(), WorldTest::AnchorOf(indices[0] + 1) + Vector3{0, 0, 32.9f});
            engine::DestroyAtOnce(spawner);
        }
        // Five distinct keys with 0 as the smallest and kPlayable - 1 as the largest leave no room
        // for a gap or an index out of range.
        ASSERT_EQ(seen.size(), static_cast<size_t>(kPlayable));
        EXPECT_EQ(seen.begin()->first, 0);
        EXPECT_EQ(seen.rbegin()->first, kPlayable - 1);
    }
}

TEST_F(SpawnerTest, TheLastPlayableLevelLeadsWithItsOwnChunk) {
    Save().Level = kPlayable;
    // Capture starts before the first spawner, so the check for errors at the end covers the
    // thirty runs as well as the extension.
    engine::Log::StartCapture();
    std::set<int> trailing;
    for (int run = 0; run < 30; ++run) {
        engine::SceneObject* spawner = CreateSpawner();
        const std::vector<int> indices = ChunkIndices(*spawner);
        // With five playable levels the road is 4, 1, 2, 3, 4 and one drawn chunk, six in all. The
        // usual last index L would be 5, which has no chunk.
        ASSERT_EQ(indices.size(), static_cast<size_t>(kPlayable + 1));
        EXPECT_EQ(indices[0], kPlayable - 1);
        for (int j = 1; j < kPlayable; ++j) EXPECT_EQ(indices[j], j);
        trailing.insert(indices.back());  // no level after the last: one of the playable ones
        engine::DestroyAtOnce(spawner);
    }
    EXPECT_GT(trailing.size(), 1u);
    EXPECT_GE(*trailing.begin(), 0);
    EXPECT_LE(*trailing.rbegin(), kPlayable - 1);

    engine::SceneObject* spawner = CreateSpawner();
    MakeRider(spawner->ChildAt(spawner->ChildCount() - 1)->transform().position().z + 5);
    Step();
    const std::vector<int> extended = ChunkIndices(*spawner);
    // The extension adds two chunks to the six. The first new one, at index kPlayable + 1, is
    // fixed; the one after it is not checked.
    ASSERT_EQ(extended.size(), static_cast<size_t>(kPlayable + 3));
    EXPECT_EQ(extended[kPlayable + 1], kPlayable - 1);  // the level's own chunk leads the extension
    for (const auto& line : engine::Log::Captured()) EXPECT_NE(line.level, engine::LogLevel::Error) << line.text;
}

TEST_F(SpawnerTest, RiderNearingTheFrontAddsTwoChunksOnceAndTheOldestGoesASecondLater) {
    Save().Level = 1;
    engine::SceneObject* spawner = CreateSpawner();
    ASSERT_EQ(ChunkIndices(*spawner), (std::vector<int>{0, 1}));
    // The reference turns false once the chunk is destroyed, which lets the test wait for the
    // removal without touching a dead object.
    engine::Ref<engine::SceneObject> oldest = spawner->ChildAt(0);
    const Vector3 front = spawner->ChildAt(1)->transform().position();
    const float frontZ = front.z;

    // The limit lies at 10 units before the front chunk's origin: 10.5 leaves the road alone and
    // 9.5 extends it.
    engine::SceneObject* bike = MakeRider(frontZ - 10.5f);
    Step(3);
    EXPECT_EQ(spawner->ChildCount(), 2) << "still 10.5 away";

    bike->transform().SetPosition({0, 0, frontZ - 9.5f});
    Step();
    // Level 1 extends with the chunks of levels 1 and 2.
    EXPECT_EQ(ChunkIndices(*spawner), (std::vector<int>{0, 1, 0, 1}));
    const float newFrontZ = spawner->ChildAt(3)->transform().position().z;
    ExpectNear(spawner->ChildAt(2)->transform().position(), front + WorldTest::AnchorOf(2) + Vector3{0, 0, 32.9f});

    // The removal waits one scaled second: slow motion stretches it.
    engine::Time::SetTimeScale(0.5f);
    E().StepUntil([&] { return !oldest; }, 200, kFrame);
    EXPECT_FALSE(oldest);
    // One scaled second at half speed is two real ones. The clock also holds the four frames
    // stepped before, about 0.07 s, which the tolerance of 0.1 absorbs.
    EXPECT_NEAR(engine::Time::unscaledTime(), 2.0, 0.1) << "two real seconds at half speed";
    EXPECT_EQ(ChunkIndices(*spawner), (std::vector<int>{1, 0, 1}));
    // Another scaled second passes with the rider in place. The new front is more than 10 ahead of
    // him, so no further extension starts that would bring a second removal.
    Step(120);
    EXPECT_EQ(spawner->ChildCount(), 3) << "exactly one removal";
    EXPECT_GT(newFrontZ - bike->transform().position().z, 10);
}

TEST_F(SpawnerTest, ExtensionBeyondTheCampaignDrawsTwoChunks) {
    Save().Level = kPlayable + 2;
    engine::SceneObject* spawner = CreateSpawner();
    MakeRider(spawner->ChildAt(1)->transform().position().z + 5);  // already past the front origin
    Step();
    EXPECT_EQ(ChunkIndices(*spawner).size(), 4u);
    // Seventy frames are about 1.17 seconds, just past the one-second delay, so one of the four
    // chunks is gone.
    Step(70);
    EXPECT_EQ(ChunkIndices(*spawner).size(), 3u);
}

TEST_F(SpawnerTest, NoActiveRiderMeansNoExtension) {
    Save().Level = 1;
    engine::SceneObject* spawner = CreateSpawner();
    // The bike stands exactly at the front chunk's origin, well within the limit, so being
    // inactive is the one thing that holds the extension back. Once active, it brings two chunks
    // on the next frame.
    engine::SceneObject* bike = MakeRider(spawner->ChildAt(1)->transform().position().z);
    bike->SetActive(false);
    Step(5);
    EXPECT_EQ(spawner->ChildCount(), 2);
    bike->SetActive(true);
    Step();
    EXPECT_EQ(spawner->ChildCount(), 4);
}

TEST_F(SpawnerTest, DestroyingTheSpawnerTakesTheRoad) {
    Save().Level = 3;
    engine::SceneObject* spawner = CreateSpawner();
    engine::Ref<engine::SceneObject> chunk = spawner->ChildAt(2);
    // Destroy takes effect during the following step, and the chunks go with the spawner because
    // they are its children.
    engine::Destroy(spawner);
    Step();
    EXPECT_FALSE(chunk);
}

TEST_F(SpawnerTest, MainMenuBuildsTheRoadThatHidingGamePlayTakesAway) {
    Save().Level = 2;
    engine::SceneObject* menuRoot = engine::SceneObject::Create("MainMenu");
    // The menu is built while inactive so that its fields are set before it becomes active and
    // creates the road.
    menuRoot->SetActive(false);
    auto* menu = menuRoot->AddComponent<Marlowood::Zelkora::Zelk_MainMenu>();
    menu->EnableIconAd = menu->EnableVideoAd = false;
    menu->LevelSpawnerObj = engine::Resources::LoadTemplate("Game/LevelSpawner");
    menuRoot->SetActive(true);
    Step();
    engine::SceneObject* spawner = GM().LevelSpawnerRef.Get();
    ASSERT_NE(spawner, nullptr);
    EXPECT_EQ(ChunkIndices(*spawner), (std::vector<int>{1, 1, 2}));
    engine::Ref<engine::SceneObject> chunk = spawner->ChildAt(2);

    // The menu is hidden before the game play view is shown, as in a real start; the road has to
    // outlast that and go only when the view is hidden.
    menuRoot->SetActive(false);
    Enable();
    Step();
    root->SetActive(false);
    Step();
    EXPECT_FALSE(chunk);
}

TEST_F(SpawnerTest, ConfigurationErrorsAreLoggedAndTheRoadStillStands) {
    // Three templates for five playable levels, one of them without an end anchor.
    WriteText("Levels/Flat.json", R"({"object": {"name": "Level2"}})");
    engine::Json list = {"Levels/Level1", "Levels/Flat", "Levels/Level3"};
    WriteText("Game/LevelSpawner.json",
              engine::Json({{"object",
                             {{"name", "LevelSpawner"},
                              {"components", {{{"type", "LevelSpawn"}, {"fields", {{"LevelsPrefab", list}}}}}}}}})
                  .dump());
    // Without this the spawner template could come from the cache instead of the file just
    // written.
    engine::Resources::ClearCache();
    Save().Level = 4;
    engine::SceneObject* spawner = CreateSpawner();
    EXPECT_EQ(gameplaytest::CountLogLines("3 level templates for 5 playable levels"), 1);
    // Level 4 asks for indices 3, 1, 2, 3, 4, so index 3 is wanted twice but reported once.
    EXPECT_EQ(gameplaytest::CountLogLines("no level template at index 3"), 1);
    EXPECT_EQ(gameplaytest::CountLogLines("no level template at index 4"), 1);
    EXPECT_GE(gameplaytest::CountLogLines("Levels/Flat has no end anchor"), 1);
    // Indices 3, 1, 2, 3, 4 with the missing ones taken from the last template.
    ASSERT_EQ(ChunkIndices(*spawner), (std::vector<int>{2, 1, 2, 2, 2}));
    // Behind the anchorless chunk the next goes 32.9 past its origin.
    const Vector3 flat = spawner->ChildAt(1)->transform().position();
    ExpectNear(spawner->ChildAt(2)->transform().position(), flat + Vector3{0, 0, 32.9f});

    // An empty list: logged, nothing placed, frames go on.
    engine::SceneObject* empty = engine::SceneObject::Create("EmptySpawner");
    empty->AddComponent<LevelSpawn>();
    // With a rider present the empty spawner also goes through its frame updates, and over three
    // of them the message must not repeat.
    MakeRider(0);
    Step(3);
    EXPECT_EQ(empty->ChildCount(), 0);
    EXPECT_EQ(gameplaytest::CountLogLines("LevelsPrefab is empty"), 1);
}

}  // namespace
}  // namespace worldtest
