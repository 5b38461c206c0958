// The save file: its format and digest, first creation, tampering, damage and failed writes.
#include "kit/core/Zelk_SaveSystem.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>

#include "kit/core/SaveData.h"
#include "kit/core/SharedUtils.h"
#include "platform/engine/core/Json.h"
#include "platform/sdk/SdkService.h"
#include "platform/storage/Files.h"
#include "tests/kit/core/KitFixture.h"

namespace {

using Marlowood::Shared::SharedUtils;
using Marlowood::Zelkora::PlayerData;
using Marlowood::Zelkora::SaveData;
using Marlowood::Zelkora::Zelk_SaveSystem;

// Exercises the save system through a real file in the test's data folder. SaveProgress writes
// SaveData::Instance together with a digest of its protected values, and LoadProgress reads the
// file into the current record and computes the digest again. A mismatch or damaged text resets
// the progress with a warning, while a file that cannot be read is left alone and blocks saving
// for that run. Relaunch plays the next start of the game. The static record, the file and the
// captured log are shared state, so looping tests set them up anew for each case.
constexpr const char* kDefaultDigestText = R"({
    "MusicVolume": 1.0,
    "SFXVolume": 1.0,
    "Level": 1,
    "SubLevel": 0,
    "Coins": 0,
    "RateCounter": 0,
    "PlayersData": [],
    "MarloAdsCounter": 0,
    "MarloAdsConditionalCounter": 0,
    "hashOfSaveData": ""
})";
// SHA-256 of the text above, and of the digest text of Progressed(), computed independently.
constexpr const char* kDefaultDigest = "f73b232ec3d89c2e4d8db465660068efaacecff08dbd6420c2d2f83be8c677e9";
constexpr const char* kProgressedDigest = "c7d7a8fb8fe0624c1a72acf2f11d66829d4b08ce71444dd827e2dd20754b0c0b";
constexpr const char* kResetWarning = "Save file modification detected, Resetting your progress !";

// Level 3, SubLevel 2 and Coins 250 differ from the defaults 1, 0 and 0, so a test can tell loaded
// progress from a fresh record. Changing a protected value here changes kProgressedDigest.
std::shared_ptr<SaveData> Progressed() {
    auto s = std::make_shared<SaveData>(3, 2, 250, std::vector<PlayerData>{PlayerData(true), PlayerData(false)}, 4, 5);
    s->MusicVolume = 0.5f;
    s->RateCounter = 10;
    return s;
}

class SaveSystemTest : public kittest::KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        // The record is static and would otherwise carry over from the test before.
        SaveData::Instance = std::make_shared<SaveData>();
    }
    std::string Path() const { return Zelk_SaveSystem::GetSavePath(); }
    // A file that cannot be read gives a marker text, so a comparison fails with a clear message
    // instead of reading an empty optional.
    std::string FileText() const { return storage::ReadFile(Path()).value_or("<missing>"); }
    // Rewrites the file but leaves the stored digest as it was unless the edit touches it, just as
    // a change by hand would.
    void EditFile(const std::function<void(engine::Json&)>& edit) {
        engine::Json doc = engine::Json::parse(FileText());
        edit(doc);
        ASSERT_TRUE(storage::WriteFileAtomic(Path(), doc.dump(4)));
    }
    // What the game manager does at start: a fresh record filled from the file.
    void Relaunch() {
        // The new record must exist before the load, which fills the record it finds in Instance.
        // Without it, values still in memory could pass for loaded ones.
        StartEngine();
        SaveData::Instance = std::make_shared<SaveData>();
        Zelk_SaveSystem::LoadProgress();
    }
    void SaveProgressed() {
        SaveData::Instance = Progressed();
        ASSERT_TRUE(Zelk_SaveSystem::SaveProgress());
    }
    // Looks through everything captured so far, so loops restart the capture before the launch
    // they want to judge.
    bool WasReset() const { return engine::Log::CapturedContains(kResetWarning); }
};

TEST_F(SaveSystemTest, TheDigestTextAndDigestAreFixedAcrossBuilds) {
    // The digest is taken over this exact text. Another member order, indentation or number format
    // would give another digest, and files saved earlier would be reset as modified.
    EXPECT_EQ(Zelk_SaveSystem::SaveObjectJSON(), kDefaultDigestText);
    EXPECT_EQ(Zelk_SaveSystem::HashGenerator(kDefaultDigestText), kDefaultDigest);
    SaveData::Instance = Progressed();
    EXPECT_EQ(Zelk_SaveSystem::HashGenerator(Zelk_SaveSystem::SaveObjectJSON()), kProgressedDigest);
    // The copy reads the current record whatever it is called on.
    SaveData other;
    // A separate default record is used for the call, yet Coins comes from Instance. MusicVolume
    // is 1.0 although the current record has 0.5, because the copy leaves unprotected fields at
    // their defaults; that is how they stay out of the digest.
    EXPECT_EQ(other.SaveObjectCreator().Coins, 250);
    EXPECT_FLOAT_EQ(other.SaveObjectCreator().MusicVolume, 1.0f);
}

TEST_F(SaveSystemTest, OnlyProtectedFieldsChangeTheDigest) {
    struct Case {
        const char* field;
        std::function<void(SaveData&)> change;
        bool changesDigest;
    };
    const Case cases[] = {
        {"RateCounter", [](SaveData& s) { s.RateCounter = 7; }, false},
        {"MusicVolume", [](SaveData& s) { s.MusicVolume = 0.2f; }, false},
        {"SFXVolume", [](SaveData& s) { s.SFXVolume = 0.0f; }, false},
        {"hashOfSaveData", [](SaveData& s) { s.hashOfSaveData = "x"; }, false},
        {"Level", [](SaveData& s) { s.Level = 4; }, true},
        {"SubLevel", [](SaveData& s) { s.SubLevel = 1; }, true},
        {"Coins", [](SaveData& s) { s.Coins = 251; }, true},
        {"PlayersData", [](SaveData& s) { s.PlayersData[1].isUnlocked = true; }, true},
        {"MarloAdsCounter", [](SaveData& s) { s.MarloAdsCounter = 0; }, true},
        {"MarloAdsConditionalCounter", [](SaveData& s) { s.MarloAdsConditionalCounter = 6; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        // Every case starts from the same record, so a different digest can come only from the one
        // field changed.
        SaveData::Instance = Progressed();
        c.change(*SaveData::Instance);
        const std::string digest = Zelk_SaveSystem::HashGenerator(Zelk_SaveSystem::SaveObjectJSON());
        // SHA-256 gives 32 bytes, written as 64 hexadecimal digits in lower case.
        EXPECT_EQ(digest.size(), 64u);
        EXPECT_EQ(digest.find_first_not_of("0123456789abcdef"), std::string::npos);
        EXPECT_EQ(digest != kProgressedDigest, c.changesDigest);
    }
}

TEST_F(SaveSystemTest, TheFirstStartCreatesTheFileFromTheFreshRecord) {
    SharedUtils::EnableLogs = true;
    ASSERT_FALSE(storage::Exists(Path()));
    Zelk_SaveSystem::LoadProgress();
    EXPECT_EQ(Path(), (dataDir / "SavedGame.json").string());
    // The file should be the digest text with the digest filled in. The search finds the empty
    // quotes just before the closing brace, and those two characters are replaced by the quoted
    // digest.
    const std::string expected =
        std::string(kDefaultDigestText)
            .replace(std::string(kDefaultDigestText).find("\"\"\n}"), 2, std::string("\"") + kDefaultDigest + "\"");
    EXPECT_EQ(FileText(), expected);
    EXPECT_EQ(LinesWith("Zelkora: Game save file successfully created at: " + Path()).size(), 1u) << AllLog();
    EXPECT_FALSE(WasReset());
}

TEST_F(SaveSystemTest, AFileWrittenEarlierLoadsWithAllItsValues) {
    SharedUtils::EnableLogs = true;
    SaveProgressed();
    Relaunch();
    // The relaunch leaves logging off, so it is switched on again here. The one load line expected
    // below comes from the second load.
    SharedUtils::EnableLogs = true;
    Zelk_SaveSystem::LoadProgress();  // loading again over the loaded record changes nothing
    const SaveData& s = *SaveData::Instance;
    EXPECT_EQ(s.Level, 3);
    EXPECT_EQ(s.SubLevel, 2);
    EXPECT_EQ(s.Coins, 250);
    EXPECT_EQ(s.RateCounter, 10);
    EXPECT_FLOAT_EQ(s.MusicVolume, 0.5f);
    // Two riders after two loads show that loading replaces the list; adding to it would give
    // four.
    ASSERT_EQ(s.PlayersData.size(), 2u);
    EXPECT_TRUE(s.PlayersData[0].isUnlocked);
    EXPECT_FALSE(s.PlayersData[1].isUnlocked);
    EXPECT_EQ(s.MarloAdsConditionalCounter, 5);
    EXPECT_FALSE(WasReset());
    EXPECT_EQ(LinesWith("Game save file successfully loaded from: ").size(), 1u) << AllLog();
}

TEST_F(SaveSystemTest, HandEditsOfProtectedValuesResetTheProgress) {
    struct Case {
        const char* what;
        std::function<void(engine::Json&)> edit;
    };
    // The digest must be present and match character by character: turning just its first letter
    // into a capital counts as a modification.
    const Case cases[] = {
        {"coins raised", [](engine::Json& j) { j["Coins"] = 99999; }},
        {"rider unlocked", [](engine::Json& j) { j["PlayersData"][1]["isUnlocked"] = true; }},
        {"digest removed", [](engine::Json& j) { j.erase("hashOfSaveData"); }},
        {"digest emptied", [](engine::Json& j) { j["hashOfSaveData"] = ""; }},
        {"digest in capitals", [](engine::Json& j) { j["hashOfSaveData"] = std::string(kProgressedDigest).replace(0, 1, "C"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SaveProgressed();
        EditFile(c.edit);
        engine::Log::StartCapture(false);
        Relaunch();  // logging off: the reset warning is written regardless
        EXPECT_TRUE(WasReset());
        const SaveData& s = *SaveData::Instance;
        EXPECT_EQ(s.Coins, 0);
        EXPECT_EQ(s.Level, 1);
        EXPECT_FLOAT_EQ(s.MusicVolume, 1.0f);  // no value of the edited file survives
        EXPECT_TRUE(s.PlayersData.empty());
        EXPECT_EQ(s.hashOfSaveData, kDefaultDigest);
        // The reset has to reach the disk too, or the edited file would be refused again at the
        // next start.
        engine::Json fresh = engine::Json::parse(FileText());
        EXPECT_EQ(fresh["Coins"], 0);
        EXPECT_EQ(fresh["hashOfSaveData"], kDefaultDigest);
    }
}

TEST_F(SaveSystemTest, HandEditsOfUnprotectedValuesAreKept) {
    SaveProgressed();
    // None of these members enters the digest, so the stored one still matches. The whole number 0
    // is accepted for a volume, and the unknown member is skipped.
    EditFile([](engine::Json& j) {
        j["MusicVolume"] = 0.3;
        j["SFXVolume"] = 0;
        j["RateCounter"] = 2;
        j["Unknown"] = "ignored";
    });
    Relaunch();
    EXPECT_FALSE(WasReset());
    EXPECT_FLOAT_EQ(SaveData::Instance->MusicVolume, 0.3f);
    EXPECT_FLOAT_EQ(SaveData::Instance->SFXVolume, 0.0f);
    EXPECT_EQ(SaveData::Instance->RateCounter, 2);
    EXPECT_EQ(SaveData::Instance->Coins, 250);
}

TEST_F(SaveSystemTest, AMissingCoinsMemberWithAMatchingDigestKeepsTheDefault) {
    Zelk_SaveSystem::SaveProgress();  // Coins 0
    // The digest is checked against the loaded record, not against the text of the file. A missing
    // Coins member loads as 0, the value that was saved, so the digest still matches; with 250
    // saved it would not.
    EditFile([](engine::Json& j) { j.erase("Coins"); });
    Relaunch();
    EXPECT_FALSE(WasReset());
    EXPECT_EQ(SaveData::Instance->Coins, 0);
}

// Files kept aside after a refused load, oldest first.
std::vector<std::string> KeptAside(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().rfind("SavedGame.json.bad-", 0) == 0) names.push_back(entry.path().string());
    // A directory is listed in no fixed order, so the names are sorted to let callers take the
    // newest file from the end.
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(SaveSystemTest, ADamagedFileResetsToAUsableRecordAndIsKeptAside) {
    struct Case {
        const char* what;
        std::function<void(const std::string& path)> damage;
    };
    // The binary case gives its length of 4 explicitly because the text begins with a zero byte,
    // which would otherwise end the string at once.
    const Case cases[] = {
        {"cut short", [](const std::string& p) { storage::WriteFileAtomic(p, storage::ReadFile(p)->substr(0, 40)); }},
        {"binary", [](const std::string& p) { storage::WriteFileAtomic(p, std::string("\x00\xff\xfe{", 4)); }},
        {"empty", [](const std::string& p) { storage::WriteFileAtomic(p, ""); }},
        {"an array", [](const std::string& p) { storage::WriteFileAtomic(p, "[1,2]"); }},
        {"wrong kinds", [](const std::string& p) { storage::WriteFileAtomic(p, R"({"Level":"x","PlayersData":7})"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SaveProgressed();
        c.damage(Path());
        // Taken before the relaunch, since the load puts a fresh file at the same path.
        const std::string damaged = FileText();
        engine::Log::StartCapture(false);
        Relaunch();
        EXPECT_TRUE(WasReset());
        ASSERT_TRUE(SaveData::Instance);
        EXPECT_EQ(SaveData::Instance->Level, 1);
        // The refused file is beside the fresh one, byte for byte, for support to recover.
        const auto kept = KeptAside(dataDir);
        ASSERT_FALSE(kept.empty());
        EXPECT_EQ(storage::ReadFile(kept.back()), damaged);
        EXPECT_EQ(LinesWith("kept as " + kept.back()).size(), 1u) << AllLog();
        // The fresh file verifies on the next start.
        engine::Log::StartCapture(false);
        // A second launch proves that the reset wrote a file whose digest matches, so the player
        // is not reset at every start.
        Relaunch();
        EXPECT_FALSE(WasReset());
    }
    // Only the newest few are kept.
    EXPECT_EQ(KeptAside(dataDir).size(), Zelk_SaveSystem::KeptRefusedFiles);
}

// What can never be read as the save (a folder, a link, a special file, a file over the limit)
// would block every later save: it is kept aside like a damaged save, untouched, and a new
// save takes its place, so this run's progress is saved and loads at the next start.
TEST_F(SaveSystemTest, WhatCanNeverBeReadAsTheSaveIsKeptAsideAndSavingGoesOn) {
    namespace fs = std::filesystem;
    struct Case {
        const char* what;
        std::function<void(const std::string& path)> place;
    };
    const std::string goodElsewhere = (dataDir / "elsewhere.json").string();
    const Case cases[] = {
        {"a folder",
         [](const std::string& p) {
             fs::remove(p);
             fs::create_directories(p + "/inside");
         }},
        {"a pipe",
         [](const std::string& p) {
             fs::remove(p);
             ::mkfifo(p.c_str(), 0600);
         }},
        {"a link to an endless device",
         [](const std::string& p) {
             fs::remove(p);
             fs::create_symlink("/dev/zero", p);
         }},
        {"a link to a valid save",
         [&](const std::string& p) {
             fs::rename(p, goodElsewhere);
             fs::create_symlink(goodElsewhere, p);
         }},
        {"8 GB sparse", [](const std::string& p) { fs::resize_file(p, 8ull << 30); }},
        {"over a megabyte",
         [](const std::string& p) {
             auto text = storage::ReadFile(p).value();
             text.insert(text.size() - 2, std::string(Zelk_SaveSystem::MaxFileBytes, ' '));
             storage::WriteFileAtomic(p, text);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& kept : KeptAside(dataDir)) fs::remove_all(kept);
        fs::remove_all(Path());
        StartEngine();
        SaveProgressed();
        c.place(Path());
        const fs::file_status before = fs::symlink_status(Path());
        const std::string elsewhereBefore = storage::ReadFile(goodElsewhere).value_or("");
        engine::Log::StartCapture(false);
        Relaunch();
        ASSERT_TRUE(SaveData::Instance);
        EXPECT_EQ(SaveData::Instance->Level, 1);  // a usable record, nothing of the file
        EXPECT_FALSE(WasReset());
        EXPECT_EQ(LinesWith("Game save file could not be read (" + Path()).size(), 1u) << AllLog();
        // Kept aside as it was (a link stays a link; what it points to is untouched) ...
        const auto kept = KeptAside(dataDir);
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(fs::symlink_status(kept[0]).type(), before.type());
        EXPECT_EQ(storage::ReadFile(goodElsewhere).value_or(""), elsewhereBefore);
        // ... and a new save in its place, which later saves replace and the next start loads.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(Path())));
        SaveData::Instance->Coins = 5;
        EXPECT_TRUE(Zelk_SaveSystem::SaveProgress());
        EXPECT_FALSE(sdk::SdkService::Current().native().IsDialogShown());
        Relaunch();
        EXPECT_FALSE(WasReset());
        EXPECT_EQ(SaveData::Instance->Coins, 5);
        fs::remove(goodElsewhere);
    }
}

// The menu's reset clears a folder at the save's place too.
TEST_F(SaveSystemTest, TheMenuResetClearsAFolderAtTheSavesPlace) {
    namespace fs = std::filesystem;
    SaveProgressed();
    fs::remove(Path());
    fs::create_directories(Path());
    SaveData::Instance = nullptr;
    Zelk_SaveSystem::DeleteProgress();
    SaveData::Instance = std::make_shared<SaveData>();
    Zelk_SaveSystem::LoadProgress();
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(Path())));
    SaveData::Instance->Coins = 7;
    EXPECT_TRUE(Zelk_SaveSystem::SaveProgress());
    Relaunch();
    EXPECT_EQ(SaveData::Instance->Coins, 7);
}

// The digest is a plain hash, so a save made by hand can carry one: its values are brought
// into their meaning with one warning naming the field, and the game plays on from there.
TEST_F(SaveSystemTest, HandMadeSavesWithAValidDigestAreBroughtIntoRange) {
    struct Case {
        const char* field;
        std::function<void(SaveData&)> make;      // protected values, before the digest
        std::function<void(engine::Json&)> edit;  // unprotected ones, after it
        std::function<void(const SaveData&)> check;
    };
    // Level goes no lower than 1, and the other counters no lower than 0. Volumes are limited to
    // -80 through 20, so -500 becomes -80 and 75 becomes 20. The value 1e300 is too large for a
    // float and counts as unreadable, which leaves the default of 1.0.
    const Case cases[] = {
        {"Level", [](SaveData& s) { s.Level = -1; }, nullptr, [](const SaveData& s) { EXPECT_EQ(s.Level, 1); }},
        {"Level", [](SaveData& s) { s.Level = 0; }, nullptr, [](const SaveData& s) { EXPECT_EQ(s.Level, 1); }},
        {"Coins", [](SaveData& s) { s.Coins = INT_MIN; }, nullptr, [](const SaveData& s) { EXPECT_EQ(s.Coins, 0); }},
        {"SubLevel", [](SaveData& s) { s.SubLevel = -4; }, nullptr, [](const SaveData& s) { EXPECT_EQ(s.SubLevel, 0); }},
        {"MarloAdsConditionalCounter", [](SaveData& s) { s.MarloAdsConditionalCounter = -7; }, nullptr,
         [](const SaveData& s) { EXPECT_EQ(s.MarloAdsConditionalCounter, 0); }},
        {"MarloAdsCounter", [](SaveData& s) { s.MarloAdsCounter = -1; }, nullptr,
         [](const SaveData& s) { EXPECT_EQ(s.MarloAdsCounter, 0); }},
        {"RateCounter", nullptr, [](engine::Json& j) { j["RateCounter"] = -3; },
         [](const SaveData& s) { EXPECT_EQ(s.RateCounter, 0); }},
        // Volumes go to the mixer as they are: its range is theirs.
        {"MusicVolume", nullptr, [](engine::Json& j) { j["MusicVolume"] = -500; },
         [](const SaveData& s) { EXPECT_EQ(s.MusicVolume, -80.0f); }},
        {"SFXVolume", nullptr, [](engine::Json& j) { j["SFXVolume"] = 75; },
         [](const SaveData& s) { EXPECT_EQ(s.SFXVolume, 20.0f); }},
        // Beyond a float: refused like a wrong kind, so the volume keeps its value.
        {"MusicVolume", nullptr, [](engine::Json& j) { j["MusicVolume"] = 1e300; },
         [](const SaveData& s) { EXPECT_EQ(s.MusicVolume, 1.0f); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        Zelk_SaveSystem::DeleteProgress();
        SaveData::Instance = std::make_shared<SaveData>();
        // Many cases fill only one of the two steps, and calling an empty std::function throws,
        // hence the check.
        if (c.make) c.make(*SaveData::Instance);
        // The out-of-range value is saved as it stands, with a digest that covers it. The load
        // therefore accepts the file and corrects the value afterwards, without a reset.
        ASSERT_TRUE(Zelk_SaveSystem::SaveProgress());
        if (c.edit) EditFile(c.edit);
        engine::Log::StartCapture(false);
        Relaunch();
        EXPECT_FALSE(WasReset());
        c.check(*SaveData::Instance);
        // The field name appears in one line after the first load and in none after the second,
        // because the save in between wrote the corrected value.
        EXPECT_EQ(LinesWith(c.field).size(), 1u) << AllLog();
        // Playable from there: it saves and loads again without a word.
        ASSERT_TRUE(Zelk_SaveSystem::SaveProgress());
        engine::Log::StartCapture(false);
        Relaunch();
        EXPECT_FALSE(WasReset());
        c.check(*SaveData::Instance);
        EXPECT_TRUE(LinesWith(c.field).empty()) << AllLog();
        engine::Json written = engine::Json::parse(FileText());
        // JSON has no way to write infinity, so a volume that had overflowed could end up as null
        // in the file.
        EXPECT_FALSE(written["MusicVolume"].is_null());
    }
}

// Keeps writes from growing files beyond `bytes` while it lives: a full disk for the process.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        // Writing past the limit raises SIGXFSZ, which by default ends the process. It is ignored
        // before the limit is set, so the write returns an error that the save code can handle.
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit limited = previous_;
        // Only the soft limit is lowered. The hard limit stays as it was, which lets the
        // destructor raise the soft one again without special rights.
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() {
        // The limit is lifted before the old signal handler returns, so no write can meet the
        // limit with the default handling in force.
        setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }

private:
    rlimit previous_{};
    void (*previousHandler_)(int) = nullptr;
};

TEST_F(SaveSystemTest, AWriteCutOffMidwayLeavesThePreviousFileValid) {
    SaveProgressed();
    const std::string before = FileText();
    SaveData::Instance->Coins = 900;
    // Starts as true so that the check below passes only if the save itself reported the failure.
    bool saved = true;
    {
        // The limit applies to the whole process, so the inner block ends it before the checks
        // read files and write test output.
        FileSizeLimit full(64);  // the file is several hundred bytes
        saved = Zelk_SaveSystem::SaveProgress();
    }
    EXPECT_FALSE(saved);
    EXPECT_EQ(FileText(), before);
    auto errors = LinesWith("Game save file could not be written to " + Path());
    ASSERT_EQ(errors.size(), 1u) << AllLog();
    EXPECT_EQ(engine::Log::Captured().back().level, engine::LogLevel::Error);

    // No temporary file is left behind, and the next start loads the old progress.
    for (const auto& entry : std::filesystem::directory_iterator(dataDir))
        EXPECT_EQ(entry.path().filename().string().find("SavedGame.json.tmp"), std::string::npos);
    Relaunch();
    EXPECT_FALSE(WasReset());
    // Finding 250 and not 900 proves that the interrupted save left nothing behind in the loaded
    // record.
    EXPECT_EQ(SaveData::Instance->Coins, 250);
}

// When even the new save cannot be written (a full disk), the player is told once that
// progress is not being saved; the place is free, so a later save may still succeed.
TEST_F(SaveSystemTest, WhenTheNewSaveCannotBeWrittenThePlayerIsToldOnce) {
    namespace fs = std::filesystem;
    SaveProgressed();
    fs::remove(Path());
    fs::create_directories(Path());
    {
        FileSizeLimit full(64);  // the new save is several hundred bytes
        Relaunch();
        EXPECT_EQ(SaveData::Instance->Level, 1);
        EXPECT_FALSE(Zelk_SaveSystem::SaveProgress());
    }
    auto& native = sdk::SdkService::Current().native();
    ASSERT_TRUE(native.IsDialogShown());
    EXPECT_EQ(native.CurrentDialog()->title, Zelk_SaveSystem::CannotSaveTitle);
    EXPECT_EQ(native.CurrentDialog()->message, Zelk_SaveSystem::CannotSaveMessage);
    EXPECT_TRUE(native.PressButton("Ok"));
    EXPECT_FALSE(native.IsDialogShown());  // once
    SaveData::Instance->Coins = 5;
    EXPECT_TRUE(Zelk_SaveSystem::SaveProgress());
    Relaunch();
    EXPECT_EQ(SaveData::Instance->Coins, 5);
}

TEST_F(SaveSystemTest, ALeftoverPartialFileOfACrashedWriteIsIgnored) {
    SaveProgressed();
    const std::string full = FileText();
    // Half a save under a temporary name is what a crash in the middle of a write leaves. The load
    // opens only the real name, so this text is never parsed.
    testsupport::WriteText(dataDir / "SavedGame.json.tmp-1-1", full.substr(0, full.size() / 2));
    Relaunch();
    EXPECT_FALSE(WasReset());
    EXPECT_EQ(SaveData::Instance->Coins, 250);
}

TEST_F(SaveSystemTest, DeletingRemovesTheFileAndTheMenuResetCreatesItAnew) {
    Zelk_SaveSystem::DeleteProgress();  // nothing there: nothing happens
    SaveProgressed();
    // The main menu's reset: clear, delete, a fresh record, load.
    SaveData::Instance.reset();
    // Deleting must work while Instance is empty, because the reset clears the record first.
    Zelk_SaveSystem::DeleteProgress();
    EXPECT_FALSE(storage::Exists(Path()));
    // LoadProgress creates the missing file from the current record, so a fresh one has to be in
    // place before the call. Coins is then 0 in the new file, not the 250 saved earlier.
    SaveData::Instance = std::make_shared<SaveData>();
    Zelk_SaveSystem::LoadProgress();
    EXPECT_TRUE(storage::Exists(Path()));
    EXPECT_EQ(engine::Json::parse(FileText())["Coins"], 0);
    EXPECT_FALSE(WasReset());
}

}  // namespace
