// The stretch handler of a "LevelStart" trigger: which target groups go live, the parcels
// for the stretch, and the report to the game-play controller.
#include <map>
#include <set>

#include "game/delivery/DetectPackage.h"
#include "game/world/LevelEasyMediumHandle.h"
#include "kit/core/SaveData.h"
#include "platform/engine/core/Random.h"
#include "tests/game/world/WorldFixture.h"

namespace worldtest {
namespace {

// Puts one stretch handler on a trigger box beside three switched-off target groups and checks
// what a rider's entry sets in motion. The handler switches on some groups, collects their
// targets, adds spare parcels and passes the sums to the controller that GM().GC points to. Tests
// start it by moving a collider into the box, by setting PlayerDetected and stepping a frame, or
// by calling LevelDiffDecider directly when only the draw matters. The counts in the handler and
// in gp carry over between runs, so repeated runs compare differences or expect sums.
class StretchTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        chunk = engine::SceneObject::Create("Level3");
        start = engine::SceneObject::Create("LevelStart", chunk);
        start->tag = "LevelStart";
        auto* box = start->AddComponent<engine::BoxCollider>();
        box->isTrigger = true;
        box->size = {8, 4, 1};
        handle = start->AddComponent<LevelEasyMediumHandle>();
        groups = engine::SceneObject::Create("Targets", chunk);
        // Two targets per group is where the factor 2 in the expected counts comes from: 1, 2 or 3
        // live groups give 2, 4 or 6 targets.
        for (int g = 0; g < 3; ++g) {
            engine::SceneObject* group = engine::SceneObject::Create("Group" + std::to_string(g), groups);
            for (int t = 0; t < 2; ++t) engine::SceneObject::Create("House", group)->AddComponent<DetectPackage>();
            group->SetActive(false);
        }
        extra = engine::SceneObject::Create("Extra", chunk);
        extra->SetActive(false);
        handle->ObjectTriggersParent = groups;
        handle->ExtraTriggers = extra;
        GM().GC = gp;
        Step();
    }

    // Reads each group's own flag, not whether its parent is active, so it still counts groups
    // switched on under an inactive parent.
    int LiveGroups() const {
        int n = 0;
        for (int i = 0; i < groups->ChildCount(); ++i) n += groups->ChildAt(i)->activeSelf();
        return n;
    }
    // Clears the groups and the collected targets but not the handler's counts, so callers that
    // repeat the draw read IncrTrigCount minus ActlTriggersCount, which earlier rounds do not
    // disturb.
    void ResetGroups() {
        for (int i = 0; i < groups->ChildCount(); ++i) groups->ChildAt(i)->SetActive(false);
        handle->PackageTriggers.clear();
    }
    engine::SceneObject* RiderAt(engine::Vector3 at, const char* tag = "Player") {
        engine::SceneObject* bike = engine::SceneObject::Create("Bike");
        bike->tag = tag;
        bike->transform().SetPosition(at);
        bike->AddComponent<engine::BoxCollider>();
        return bike;
    }

    engine::SceneObject* chunk = nullptr;
    engine::SceneObject* start = nullptr;
    engine::SceneObject* groups = nullptr;
    engine::SceneObject* extra = nullptr;
    LevelEasyMediumHandle* handle = nullptr;
};

TEST_F(StretchTest, RiderEnteringSwitchesOnGroupsAndReportsTheCounts) {
    Save().Level = 2;
    // Starts outside the box and is then moved into it, so a real entry happens and only the tag
    // can keep the handler from reacting.
    RiderAt({0, 0, -10}, "Untagged")->transform().SetPosition({0, 0, 0});
    Step(2);
    EXPECT_EQ(LiveGroups(), 0) << "only the rider counts";

    RiderAt({0, 0, 0});
    Step();  // the trigger enter
    Step();  // the handler's next update
    const int live = LiveGroups();
    ASSERT_GE(live, 1);
    for (int i = 0; i < live; ++i) EXPECT_TRUE(groups->ChildAt(i)->activeSelf()) << "always the first groups";
    EXPECT_EQ(handle->ActlTriggersCount, 2 * live);
    EXPECT_EQ(static_cast<int>(handle->PackageTriggers.size()), 2 * live);
    // With 2 live groups there are 4 targets, so IncrTrigCount must be 7 or 8.
    const int spare = handle->IncrTrigCount - handle->ActlTriggersCount;
    EXPECT_TRUE(spare == 3 || spare == 4) << spare;
    EXPECT_EQ(gp->TotalTriggersCount, 2 * live);
    EXPECT_EQ(gp->CruntTrgrCount, 2 * live);
    EXPECT_EQ(gp->TotalPackages, handle->IncrTrigCount);
    EXPECT_FALSE(handle->ReportPending());
    Step(5);
    EXPECT_EQ(gp->TotalTriggersCount, 2 * live) << "reported once";
}

TEST_F(StretchTest, OneTwoOrThreeGroupsGoLiveWithEqualChance) {
    // A fixed seed makes the 3000 draws the same in each run, so the tolerance below cannot fail
    // now and then.
    engine::Random::Seed(2024);
    constexpr int kDraws = 3000;
    std::map<int, int> counts;
    for (int i = 0; i < kDraws; ++i) {
        ResetGroups();
        handle->LevelDiffDecider();
        const int live = LiveGroups();
        for (int g = 0; g < live; ++g) ASSERT_TRUE(groups->ChildAt(g)->activeSelf());
        ++counts[live];
    }
    ASSERT_EQ(counts.size(), 3u);
    // Three distinct counts, each between 1 and 3, mean that every possible number occurred and
    // zero never did. Each should come up about 1000 times, give or take 129.
    for (const auto& [live, n] : counts) {
        SCOPED_TRACE(live);
        EXPECT_GE(live, 1);
        EXPECT_LE(live, 3);
        // Five standard deviations of a fair third over 3000 draws.
        EXPECT_NEAR(static_cast<double>(n) / kDraws, 1.0 / 3, 0.043);
    }
}

TEST_F(StretchTest, SpareParcelsFollowTheLevelRules) {
    struct SpareCase {
        int level;
        bool extraActive;
        std::set<int> spares;
    } cases[] = {
        {1, false, {3, 4}},
        {kPlayable + 5, false, {3, 4}},
        {kPlayable + 5, true, {3, 4}},
        {kPlayable + 6, false, {2, 3}},
        {kPlayable + 6, true, {2, 3, 4}},
    };
    // With kPlayable at 5 the rule changes between levels 10 and 11, and the extra object matters
    // only from 11 on. The sets must be equal, so a spare count that never appears fails as well
    // as one that should not appear.
    for (const SpareCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << c.level << (c.extraActive ? " with" : " without") << " extra");
        Save().Level = c.level;
        extra->SetActive(c.extraActive);
        std::set<int> seen;
        for (int i = 0; i < 400; ++i) {
            ResetGroups();
            handle->LevelDiffDecider();
            seen.insert(handle->IncrTrigCount - handle->ActlTriggersCount);
        }
        EXPECT_EQ(seen, c.spares);
    }
}

TEST_F(StretchTest, ReportWaitsForAController) {
    GM().GC = nullptr;
    // Setting the flag does the work of a trigger entry, so no rider or collider is needed.
    handle->PlayerDetected = true;
    Step(4);
    EXPECT_TRUE(handle->ReportPending());
    EXPECT_EQ(gp->TotalTriggersCount, 0);
    GM().GC = gp;
    Step();
    EXPECT_FALSE(handle->ReportPending());
    EXPECT_EQ(gp->TotalTriggersCount, handle->ActlTriggersCount);
    EXPECT_EQ(gp->TotalPackages, handle->IncrTrigCount);
    Step(3);
    EXPECT_EQ(gp->TotalTriggersCount, handle->ActlTriggersCount) << "once";
}

TEST_F(StretchTest, EveryEntryRunsTheCycleAgainAndTheCountsGrow) {
    handle->PlayerDetected = true;
    Step();
    const int first = handle->ActlTriggersCount;
    handle->PlayerDetected = true;
    Step();
    // If the first entry leaves 1 group live and the second 2, the handler counts 2 and then 2 + 4
    // = 6, while the controller adds up both reports to 2 + 6 = 8.
    EXPECT_EQ(handle->ActlTriggersCount, first + 2 * LiveGroups());
    EXPECT_EQ(gp->TotalTriggersCount, first + handle->ActlTriggersCount);
}

TEST_F(StretchTest, TargetsOnInactiveObjectsAreNotCollected) {
    groups->SetActive(false);
    handle->PlayerDetected = true;
    Step();
    EXPECT_GE(LiveGroups(), 1);
    EXPECT_TRUE(handle->PackageTriggers.empty());
    EXPECT_EQ(handle->ActlTriggersCount, 0);
}

TEST_F(StretchTest, StretchWithoutTargetGroupsIsLoggedAndStillGetsParcels) {
    struct Broken {
        const char* name;
        bool unset;
    } cases[] = {{"no groups", false}, {"no parent", true}};
    for (const Broken& c : cases) {
        SCOPED_TRACE(c.name);
        engine::SceneObject* empty = engine::SceneObject::Create("NoGroups", chunk);
        handle->ObjectTriggersParent = c.unset ? nullptr : empty;
        handle->PackageTriggers.clear();
        // Earlier rounds leave their lines in the log, so only the increase is compared.
        const int before = gameplaytest::CountLogLines("in chunk Level3");
        handle->PlayerDetected = true;
        Step();
        EXPECT_EQ(gameplaytest::CountLogLines("in chunk Level3") - before, 1);
        EXPECT_EQ(handle->ActlTriggersCount, 0);
        // The smallest spare amount in the level rules is 2, and it is due even with no targets.
        EXPECT_GE(gp->TotalPackages, 2);
    }
}

TEST_F(StretchTest, DestroyLevelRemovesTheTriggerASecondLater) {
    // The Ref turns false once the object is destroyed, whereas the raw pointer could not be
    // tested then.
    engine::Ref<engine::SceneObject> ref = start;
    ASSERT_TRUE(handle->CallMethod("DestroyLevel"));
    Step(55);
    EXPECT_TRUE(ref);
    Step(10);
    EXPECT_FALSE(ref);
}

}  // namespace
}  // namespace worldtest
