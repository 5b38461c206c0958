// The best stars per level: kept in a file of their own, so a save written before stars
// existed loads with its progress and its digest, and the save's format stays as it was.
#include "kit/core/Zelk_LevelStars.h"

#include <gtest/gtest.h>

#include "kit/core/SaveData.h"
#include "kit/core/Zelk_SaveSystem.h"
#include "platform/storage/Files.h"
#include "tests/kit/core/KitFixture.h"

namespace {

using Marlowood::Zelkora::SaveData;
using Marlowood::Zelkora::Zelk_LevelStars;
using Marlowood::Zelkora::Zelk_SaveSystem;

// A save file as the game wrote it before it kept stars: level 3, 250 coins, two riders.
constexpr const char* kOldSave = R"({
    "MusicVolume": 0.5,
    "SFXVolume": 1.0,
    "Level": 3,
    "SubLevel": 2,
    "Coins": 250,
    "RateCounter": 10,
    "PlayersData": [
        {
            "isUnlocked": true
        },
        {
            "isUnlocked": false
        }
    ],
    "MarloAdsCounter": 4,
    "MarloAdsConditionalCounter": 5,
    "hashOfSaveData": "c7d7a8fb8fe0624c1a72acf2f11d66829d4b08ce71444dd827e2dd20754b0c0b"
})";

// Each test gets an empty data folder, and both the save and the stars file go through the real
// storage calls.
class LevelStars : public kittest::KitTest {
protected:
    // Stands for closing and reopening the game: the engine and the record are new, the files on
    // disk stay. The empty record must be in place before LoadProgress, which fills it from the
    // save.
    void Relaunch() {
        StartEngine();
        SaveData::Instance = std::make_shared<SaveData>();
        Zelk_SaveSystem::LoadProgress();
    }
    // A missing save reads as "<missing>", so a comparison fails with readable text.
    std::string SaveText() const { return storage::ReadFile(Zelk_SaveSystem::GetSavePath()).value_or("<missing>"); }
};

TEST_F(LevelStars, AnOldSaveLoadsWithItsProgressAndTheStarsLiveBesideIt) {
    // Written before the first load, because loading with no save present creates a default one.
    ASSERT_TRUE(storage::WriteFileAtomic(Zelk_SaveSystem::GetSavePath(), kOldSave));
    Relaunch();
    EXPECT_FALSE(engine::Log::CapturedContains("Save file modification detected")) << AllLog();
    EXPECT_EQ(SaveData::Instance->Level, 3);
    EXPECT_EQ(SaveData::Instance->Coins, 250);
    ASSERT_EQ(SaveData::Instance->PlayersData.size(), 2u);
    EXPECT_TRUE(SaveData::Instance->PlayersData[0].isUnlocked);
    EXPECT_EQ(Zelk_LevelStars::Best(2), 0) << "no stars before any were earned";

    EXPECT_TRUE(Zelk_LevelStars::Record(2, 3));
    ASSERT_TRUE(Zelk_SaveSystem::SaveProgress());
    // SaveProgress rebuilds the whole text from the loaded record, so equality to the byte shows
    // that the three stars just recorded reached neither the members nor the digest.
    EXPECT_EQ(SaveText(), kOldSave) << "the save keeps its members and digest";
    EXPECT_TRUE(storage::Exists(Zelk_LevelStars::GetPath()));

    Relaunch();
    EXPECT_FALSE(engine::Log::CapturedContains("Save file modification detected")) << AllLog();
    EXPECT_EQ(SaveData::Instance->Coins, 250);
    EXPECT_EQ(Zelk_LevelStars::Best(2), 3);
}

TEST_F(LevelStars, OnlyABetterVerdictReplacesTheBest) {
    // The rows share one record, so their order matters. Level 1 goes 2, stays 2 when offered 1,
    // then rises to 3. Level 2 keeps its first verdict of 0 because it had none, but a second 0 is
    // no improvement. Level 0, 4 stars and -1 stars are refused and leave the best as it was.
    struct Step {
        int level, stars;
        bool kept;
        int best;
    } steps[] = {{1, 2, true, 2},  {1, 1, false, 2}, {1, 3, true, 3},  {2, 0, true, 0},
                 {2, 0, false, 0}, {0, 2, false, 0}, {1, 4, false, 3}, {1, -1, false, 3}};
    for (const Step& s : steps) {
        SCOPED_TRACE(::testing::Message() << "level " << s.level << ", " << s.stars << " stars");
        EXPECT_EQ(Zelk_LevelStars::Record(s.level, s.stars), s.kept);
        EXPECT_EQ(Zelk_LevelStars::Best(s.level), s.best);
    }
    // 3 for level 1 plus 0 for level 2; a level rated with no stars still counts as rated below.
    EXPECT_EQ(Zelk_LevelStars::Total(), 3);
    EXPECT_EQ(Zelk_LevelStars::LevelsRated(), 2);
    // The argument is a number of stars, not a level: level 2 has a best of 0 here.
    EXPECT_EQ(Zelk_LevelStars::Shown(2), "\u2605\u2605\u2606");
    Relaunch();  // read back from the file
    EXPECT_EQ(Zelk_LevelStars::Best(1), 3);
    EXPECT_EQ(Zelk_LevelStars::LevelsRated(), 2);
    Zelk_LevelStars::Forget();
    EXPECT_FALSE(storage::Exists(Zelk_LevelStars::GetPath()));
    EXPECT_EQ(Zelk_LevelStars::Best(1), 0);
}

TEST_F(LevelStars, AStarsFileThatDoesNotFitIsLoggedAndTheSaveIsUntouched) {
    struct Case {
        const char* what;
        const char* text;
        // One bad entry costs only itself, so level 1 keeps its 2 stars; 9 stars are dropped, not
        // lowered to 3, which leaves 0.
        int bestOfLevel1;
        const char* line;
    } cases[] = {
        {"not JSON", "{{{", 0, "is not a stars record"},
        {"no list", R"({"Best": 3})", 0, "is not a stars record"},
        {"a bad entry among good ones", R"({"Best": [{"Level": 1, "Stars": 2}, {"Level": "x"}]})", 2, "left out"},
        {"stars out of range", R"({"Best": [{"Level": 1, "Stars": 9}]})", 0, "out of range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both files are written anew for each case, before the relaunch that reads them.
        ASSERT_TRUE(storage::WriteFileAtomic(Zelk_SaveSystem::GetSavePath(), kOldSave));
        ASSERT_TRUE(storage::WriteFileAtomic(Zelk_LevelStars::GetPath(), c.text));
        Relaunch();
        EXPECT_EQ(Zelk_LevelStars::Best(1), c.bestOfLevel1);
        EXPECT_FALSE(LinesWith(c.line).empty()) << AllLog();
        EXPECT_EQ(SaveData::Instance->Coins, 250);
        EXPECT_EQ(SaveText(), kOldSave);
    }
}

}  // namespace
