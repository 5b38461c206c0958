// The HUD's delivery meters: the parcel counter, the target counters that close a stretch,
// the delivery timer bar, and the accuracy bar with its verdict at the level end.
#include <gmock/gmock.h>

#include "kit/core/Zelk_LevelStars.h"
#include "tests/game/gameplay/GamePlayFixture.h"

using namespace gameplaytest;

namespace {

// These tests drive the controller's counting calls directly, without throwing parcels, and read
// the results from its counters, its widgets and the manager's PackagesEnd flag.
class Meters : public GamePlayTest {
protected:
    void SetUp() override {
        GamePlayTest::SetUp();
        Enable();
        // A fresh manager starts with PackagesEnd true. It has to be lowered here, or the checks
        // that the flag stays down until the last parcel or hit would fail at once.
        GM().PackagesEnd = false;  // inside a zone
    }
};

TEST_F(Meters, ParcelCounterClosesTheStretchWithTheLastParcel) {
    gp->SetPackagesCount(5);
    EXPECT_EQ(gp->TotalPckgs->text, "5");
    for (int thrown = 1; thrown <= 5; ++thrown) {
        // Checked before each throw, so the flag must still be down after the fourth and may rise
        // with the fifth alone.
        EXPECT_FALSE(GM().PackagesEnd) << "before throw " << thrown;
        gp->PackagesCountUpdate();
        EXPECT_EQ(gp->DeliveredPackages->text, std::to_string(thrown));
    }
    EXPECT_TRUE(GM().PackagesEnd);
    // The flag is lowered by hand so the last check can tell whether a throw with nothing
    // remaining raises it again.
    GM().PackagesEnd = false;
    gp->PackagesCountUpdate();  // a sixth throw
    EXPECT_EQ(gp->DeliveredPackages->text, "5");
    EXPECT_EQ(gp->TotalPckgs->text, "5");
    EXPECT_FALSE(GM().PackagesEnd);
}

TEST_F(Meters, ResettingTheParcelDisplayKeepsTheCounts) {
    gp->SetPackagesCount(4);
    gp->PackagesCountUpdate();
    // One call serves two purposes: (n, 0, true, false) announces n targets, and (0, n, false,
    // true) counts n hits.
    gp->SetTotalActlPcksDlvrs(3, 0, true, false);
    gp->SetTotalActlPcksDlvrs(0, 1, false, true);
    // The reset zeroes both labels and the stretch's hit counter, which stood at 1. The parcel
    // counts behind the labels stay: 4 in total, less one throw, leaves 3.
    gp->ResetPackagesUI();
    EXPECT_EQ(gp->TotalPckgs->text, "0");
    EXPECT_EQ(gp->DeliveredPackages->text, "0");
    EXPECT_EQ(gp->CruntAccDlvry, 0);
    EXPECT_EQ(gp->TotalPackages, 4);
    EXPECT_EQ(gp->RemainingPackages, 3);
}

// The counter's panel stands only while a stretch's counts mean something: from the stretch's
// start until the reset after its zone; never a "0/0" between stretches or at the level end.
TEST_F(Meters, TheParcelCounterShowsOnlyWhileAStretchsCountsStand) {
    StartEngine();
    Configure();
    Save().SubLevel = gp->TotalSubLevels;
    engine::SceneObject* panel = AddObject("Parcels");
    gp->PackagesPanel = panel;
    panel->SetActive(true);  // left up by the last play
    Enable();
    EXPECT_FALSE(panel->activeSelf()) << "a play starts before any stretch";
    for (int stretch = 0; stretch < 2; ++stretch) {
        gp->SetPackagesCount(3);
        EXPECT_TRUE(panel->activeSelf()) << "stretch " << stretch;
        gp->PackagesCountUpdate();
        EXPECT_TRUE(panel->activeSelf());
        gp->ResetPackagesUI();  // a second after the zone
        EXPECT_FALSE(panel->activeSelf()) << "stretch " << stretch << ": it would read 0/0";
    }
    gp->SetPackagesCount(2);
    gp->LevelFinished();  // the end comes before the counter's reset
    EXPECT_FALSE(panel->activeSelf()) << "the houses served take its place";
}

TEST_F(Meters, LiveTargetsCloseTheStretchOnTheLastHit) {
    gp->SetTotalActlPcksDlvrs(3, 0, true, false);
    for (int hit = 1; hit <= 2; ++hit) {
        gp->SetTotalActlPcksDlvrs(0, 1, false, true);
        EXPECT_FALSE(GM().PackagesEnd) << "hit " << hit;
    }
    // The third hit matches the three announced targets. That raises the flag and returns both
    // stretch counters to 0, while the totals for the whole play keep 3 and 3.
    gp->SetTotalActlPcksDlvrs(0, 1, false, true);
    EXPECT_TRUE(GM().PackagesEnd);
    EXPECT_EQ(gp->CruntTrgrCount, 0);
    EXPECT_EQ(gp->CruntAccDlvry, 0);
    EXPECT_EQ(gp->TotalTriggersCount, 3);
    EXPECT_EQ(gp->TotalAccDeliveries, 3);
}

// No targets are announced here, so the target count is 0 while the hits go to 1 and 2. Such hits
// must not be taken for a finished stretch, though they still count in both hit counters.
TEST_F(Meters, HitsAfterTheStretchClosedGrowOnlyTheTotals) {
    gp->SetTotalActlPcksDlvrs(0, 1, false, true);
    gp->SetTotalActlPcksDlvrs(0, 1, false, true);
    EXPECT_FALSE(GM().PackagesEnd);
    EXPECT_EQ(gp->CruntTrgrCount, 0);
    EXPECT_EQ(gp->CruntAccDlvry, 2);
    EXPECT_EQ(gp->TotalAccDeliveries, 2);
}

TEST_F(Meters, TimerBarShowsTheTimeUsedAndHides) {
    // The second argument is the share of time used and the bar shows what is left: 1 - 0.25 gives
    // 0.75, and 1 - 1.4 would be -0.4, which ends up as 0.
    gp->UpdateDlvryTimerBar(true, 0.25f);
    EXPECT_TRUE(timerBar->activeSelf());
    EXPECT_FLOAT_EQ(gp->PlayerDeliveryTimer->fillAmount(), 0.75f);
    gp->UpdateDlvryTimerBar(true, 1.4f);  // past its share: the widget keeps it at empty
    EXPECT_FLOAT_EQ(gp->PlayerDeliveryTimer->fillAmount(), 0.0f);
    gp->UpdateDlvryTimerBar(false, 0.5f);
    EXPECT_FALSE(timerBar->activeSelf());
}

// Accuracy of the whole play at the level end, and its verdict; the win happens regardless.
TEST_F(Meters, AccuracyAndVerdictAtTheLevelEnd) {
    struct Case {
        int targets, hits;
        float accuracy;
        bool good;
    };
    // Accuracy is hits over targets cut to two decimals, not rounded: 2 of 3 gives 0.66, not 0.67.
    // A play with no targets must give 0 and not divide by zero. A half is still a bad verdict,
    // 0.66 a good one.
    const Case cases[] = {
        {10, 7, 0.70f, true}, {10, 5, 0.50f, false}, {3, 2, 0.66f, true}, {0, 0, 0.0f, false}, {4, 4, 1.0f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.hits << " of " << c.targets);
        // Each row gets a fresh engine and controller, so the totals of one row do not run into
        // the next.
        StartEngine();
        Configure();
        Enable();
        if (c.targets) gp->SetTotalActlPcksDlvrs(c.targets, 0, true, false);
        for (int i = 0; i < c.hits; ++i) gp->SetTotalActlPcksDlvrs(0, 1, false, true);
        gp->LevelFinished();
        EXPECT_FLOAT_EQ(gp->TempAccCal, c.accuracy);
        EXPECT_TRUE(gp->AccuracyFillBar->activeSelf());
        EXPECT_EQ(gp->GoodRatioImg->activeSelf(), c.good);
        EXPECT_EQ(gp->BadRatioImg->activeSelf(), !c.good);
        EXPECT_TRUE(gp->GameEnded);
        Step(2);
        EXPECT_TRUE(gp->GameWinDialogue->activeSelf());
    }
}

// The level title, its stars and the ribbon's colour, and the served count beside the
// parcel counter tell how many houses got a parcel; the parcel counter keeps counting
// throws; the level's best stars are kept.
TEST_F(Meters, LevelEndTellsTheHousesServed) {
    struct Case {
        int targets, hits;
        const char* title;
        const char* served;
        int stars;
    };
    // In rising stars: every play keeps its verdict as the level's best.
    const Case cases[] = {
        {0, 0, "No Parcels Delivered", "0 of 0 houses served", 0}, {5, 0, "No Parcels Delivered", "0 of 5 houses served", 0},
        {4, 1, "Level Complete!", "1 of 4 houses served", 1},      {6, 3, "Level Complete!", "3 of 6 houses served", 1},
        {6, 4, "Great Delivering!", "4 of 6 houses served", 2},    {1, 1, "Perfect Delivery!", "1 of 1 house served", 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.hits << " of " << c.targets);
        StartEngine();
        Configure();
        Save().SubLevel = gp->TotalSubLevels;  // the win completes the level
        Save().Level = 4;
        auto* title = gp->GameWinTitleObject->AddComponent<engine::Text>();
        title->SetText("Level Complete!");
        engine::SceneObject* panel = AddObject("Served");
        gp->ServedCountText = engine::SceneObject::Create("Count", panel, true)->AddComponent<engine::Text>();
        gp->StarsText = AddText("Stars");
        gp->WinRibbon = AddImage("Ribbon");
        Enable();
        EXPECT_FALSE(panel->activeSelf());
        gp->SetPackagesCount(3);
        gp->PackagesCountUpdate();
        if (c.targets) gp->SetTotalActlPcksDlvrs(c.targets, 0, true, false);
        for (int i = 0; i < c.hits; ++i) gp->SetTotalActlPcksDlvrs(0, 1, false, true);
        gp->LevelFinished();
        EXPECT_TRUE(panel->activeSelf());
        EXPECT_EQ(gp->ServedCountText->text, c.served);
        EXPECT_EQ(gp->DeliveredPackages->text, "1");  // throws, as before
        Step(2);
        ASSERT_TRUE(gp->GameWinTitleObject->activeSelf());
        EXPECT_EQ(title->text, c.title);
        EXPECT_EQ(gp->VerdictStars, c.stars);
        EXPECT_EQ(gp->StarsText->text, Marlowood::Zelkora::Zelk_LevelStars::Shown(c.stars));
        EXPECT_EQ(gp->WinRibbon->color, gp->VerdictColors[static_cast<size_t>(c.stars)]);
        EXPECT_EQ(Marlowood::Zelkora::Zelk_LevelStars::Best(4), c.stars) << "the level played keeps its best";
        NextPlay();
        EXPECT_FALSE(panel->activeSelf());
    }
}

TEST_F(Meters, AccuracyBarEasesTowardTheAccuracyWithoutPassingIt) {
    gp->AccFillBar->SetFillAmount(0);
    gp->SetTotalActlPcksDlvrs(10, 0, true, false);
    for (int i = 0; i < 7; ++i) gp->SetTotalActlPcksDlvrs(0, 1, false, true);
    gp->LevelFinished();
    float last = 0;
    // Each frame closes 1/30 of the remaining gap, so after 600 frames about (29/30)^600, or
    // 1.5e-9, of it is left, far inside the tolerance below.
    for (int frame = 0; frame < 600; ++frame) {
        Step();
        const float fill = gp->AccFillBar->fillAmount();
        ASSERT_GE(fill, last);
        ASSERT_LE(fill, 0.70f);
        last = fill;
    }
    EXPECT_NEAR(last, 0.70f, 1e-3);
    // After a frame of 1/60 s at speed 2 the bar covers 1/30 of the way.
    StartEngine();
    Configure();
    Enable();
    gp->SetTotalActlPcksDlvrs(2, 0, true, false);
    // One call can carry several hits. 2 of 2 makes the accuracy 1, so the first step from an
    // empty bar is 1/30 itself.
    gp->SetTotalActlPcksDlvrs(0, 2, false, true);
    gp->AccFillBar->SetFillAmount(0);
    gp->LevelFinished();
    Step();
    EXPECT_NEAR(gp->AccFillBar->fillAmount(), 1.0f / 30.0f, 1e-4);
}

TEST_F(Meters, HidingGamePlayClearsThePlayTotalsAndRemovesTheRoad) {
    engine::SceneObject* spawner = engine::SceneObject::Create("LevelSpawner");
    GM().LevelSpawnerRef = spawner;
    gp->SetPackagesCount(5);
    gp->SetTotalActlPcksDlvrs(4, 0, true, false);
    // One hit of four keeps the stretch open. Four hits would zero CruntTrgrCount by themselves,
    // and the last check could not show that hiding leaves it at 4.
    gp->SetTotalActlPcksDlvrs(0, 1, false, true);
    gp->LevelFinished();
    // Deactivating the root is what hides the screen; the frame that follows lets the removal of
    // the spawner take effect before the reference is tested.
    root->SetActive(false);
    Step();
    EXPECT_FALSE(GM().LevelSpawnerRef);
    EXPECT_EQ(gp->TotalPackages, 0);
    EXPECT_EQ(gp->RemainingPackages, 0);
    EXPECT_EQ(gp->TotalTriggersCount, 0);
    EXPECT_EQ(gp->TotalAccDeliveries, 0);
    EXPECT_FALSE(gp->StartFill);
    EXPECT_FLOAT_EQ(gp->AccFillBar->fillAmount(), 0.0f);
    EXPECT_EQ(gp->CruntTrgrCount, 4);  // the stretch counters stay
}

}  // namespace
