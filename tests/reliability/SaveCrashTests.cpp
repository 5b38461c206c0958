// Saves under hostile conditions: the process killed at random moments while it saves in a
// loop, a data folder that cannot be written, a disk that fills up mid-save.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include "kit/core/KitCoreTypes.h"
#include "kit/core/SaveData.h"
#include "kit/core/SharedUtils.h"
#include "kit/core/Zelk_SaveSystem.h"
#include "platform/engine/core/Log.h"
#include "platform/storage/Files.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/EngineFixture.h"

namespace {

using Marlowood::Zelkora::PlayerData;
using Marlowood::Zelkora::SaveData;
using Marlowood::Zelkora::Zelk_SaveSystem;

constexpr const char* kResetWarning = "Save file modification detected, Resetting your progress !";

// Progress number n as a record whose fields all follow from n, so a mix of two saves shows.
void SetProgress(SaveData& s, int32_t n) {
    s.Coins = n;
    s.Level = n / 7 + 1;
    s.SubLevel = n % 7;
    s.MarloAdsConditionalCounter = n % 3;
    s.PlayersData.assign(static_cast<size_t>(n % 5 + 1), PlayerData(false));
    s.PlayersData[0].isUnlocked = true;
}
bool Consistent(const SaveData& s) {
    SaveData expected;
    SetProgress(expected, s.Coins);
    if (s.Coins == 0 && s.Level == 1 && s.PlayersData.empty()) return true;  // the fresh record
    return s.Level == expected.Level && s.SubLevel == expected.SubLevel &&
           s.MarloAdsConditionalCounter == expected.MarloAdsConditionalCounter &&
           s.PlayersData.size() == expected.PlayersData.size();
}

// Temporary files of the save's atomic replace in the folder.
int SaveTemporaries(const std::filesystem::path& folder, std::string* first = nullptr) {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().rfind("SavedGame.json.tmp", 0) == 0) {
            if (count++ == 0 && first) *first = entry.path().string();
        }
    return count;
}

class SaveCrashTest : public testsupport::EngineTest {
protected:
    void SetUp() override {
        RegisterKitCoreTypes();
        EngineTest::SetUp();
        Marlowood::Shared::SharedUtils::EnableLogs = true;
    }
    std::string SavePath() const { return (dataDir / Zelk_SaveSystem::FileName).string(); }
    // A fresh start of the game on the data folder: what the loader makes of the file.
    SaveData LoadAsAtStart(bool* reset) {
        StartEngine();
        engine::Log::StartCapture(false);
        SaveData::Instance = std::make_shared<SaveData>();
        Zelk_SaveSystem::LoadProgress();
        *reset = engine::Log::CapturedContains(kResetWarning);
        return *SaveData::Instance;
    }
};

// The child: loads, reports ready, then saves progress n+1, n+2, ... reporting each number
// once its save returned.
[[noreturn]] void SaveInALoop(const std::string& dataDir, int reportFd) {
    engine::EngineConfig config;
    config.persistentDataFolder = dataDir;
    engine::Engine engine(config);
    SaveData::Instance = std::make_shared<SaveData>();
    Zelk_SaveSystem::LoadProgress();
    int32_t n = SaveData::Instance->Coins;
    (void)!::write(reportFd, "R", 1);
    while (true) {
        SetProgress(*SaveData::Instance, ++n);
        if (!Zelk_SaveSystem::SaveProgress()) ::_exit(3);
        (void)!::write(reportFd, &n, sizeof n);
    }
}

TEST_F(SaveCrashTest, AKilledSaverAlwaysLeavesTheLastOrTheInFlightProgress) {
    engineInstance.reset();
    std::mt19937 random(20261223);
    std::uniform_int_distribution<int> killAfterMicros(0, 2000);
    int32_t committed = 0;  // the last progress whose save returned
    int kills = 0, midSave = 0, cutWrites = 0;
    for (int round = 0; round < 1000; ++round) {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(fds[0]);
            SaveInALoop(dataDir.string(), fds[1]);
        }
        ::close(fds[1]);
        char ready = 0;
        ASSERT_EQ(::read(fds[0], &ready, 1), 1) << "round " << round;
        // The random moment: the point of this test is real time passing while it saves.
        timespec pause{0, killAfterMicros(random) * 1000L};
        ::nanosleep(&pause, nullptr);
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the saver stopped by itself in round " << round;
        ++kills;
        int32_t reported = 0;
        bool partial = false;
        std::string bytes;
        char buf[4096];
        for (ssize_t r; (r = ::read(fds[0], buf, sizeof buf)) > 0;) bytes.append(buf, static_cast<size_t>(r));
        ::close(fds[0]);
        for (size_t at = 0; at + sizeof(int32_t) <= bytes.size(); at += sizeof(int32_t))
            std::memcpy(&reported, bytes.data() + at, sizeof reported);
        partial = bytes.size() % sizeof(int32_t) != 0;
        ASSERT_FALSE(partial);
        if (bytes.size() >= sizeof(int32_t)) committed = reported;

        // A kill inside a write leaves its temporary; the next start clears it away.
        cutWrites += SaveTemporaries(dataDir) > 0 ? 1 : 0;
        bool reset = false;
        SaveData loaded = LoadAsAtStart(&reset);
        engineInstance.reset();
        ASSERT_FALSE(reset) << "round " << round << ": the file did not verify";
        std::string leftover;
        ASSERT_EQ(SaveTemporaries(dataDir, &leftover), 0) << "round " << round << ": the start left " << leftover;
        ASSERT_TRUE(Consistent(loaded)) << "round " << round << ": fields of two saves mixed";
        ASSERT_TRUE(loaded.Coins == committed || loaded.Coins == committed + 1)
            << "round " << round << ": the file holds progress " << loaded.Coins << ", the last saved was " << committed;
        if (loaded.Coins == committed + 1) ++midSave;
        committed = loaded.Coins;
    }
    EXPECT_EQ(kills, 1000);
    // A loaded machine saves less between kills; a few saves are enough to show it saved at all.
    EXPECT_GT(committed, 10) << "the saver hardly saved between kills";
    EXPECT_GT(cutWrites, 0) << "no kill came inside a write, so no cut write was cleared";
    RecordProperty("progress_in_flight_at_kill", midSave);
    RecordProperty("kills_inside_a_write", cutWrites);
}

TEST_F(SaveCrashTest, AReadOnlyDataFolderKeepsTheFileAndTheGameGoesOn) {
    SaveData::Instance = std::make_shared<SaveData>();
    SetProgress(*SaveData::Instance, 40);
    ASSERT_TRUE(Zelk_SaveSystem::SaveProgress());
    const std::string before = storage::ReadFile(SavePath()).value_or("");
    engineInstance.reset();
    std::filesystem::permissions(dataDir, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec |
                                              std::filesystem::perms::group_read | std::filesystem::perms::group_exec |
                                              std::filesystem::perms::others_read | std::filesystem::perms::others_exec);
    const std::string folder = dataDir.string();
    std::string verdict = testsupport::RunInChild([&]() -> std::string {
        // Permissions do not bind the super-user; the game never runs as one.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return "could not drop privileges";
        engine::Log::StartCapture(false);
        engine::EngineConfig config;
        config.persistentDataFolder = folder;
        engine::Engine engine(config);
        SaveData::Instance = std::make_shared<SaveData>();
        Zelk_SaveSystem::LoadProgress();
        if (SaveData::Instance->Coins != 40) return "the saved progress did not load";
        SetProgress(*SaveData::Instance, 41);
        if (Zelk_SaveSystem::SaveProgress()) return "a save into a read-only folder reported success";
        if (!engine::Log::CapturedContains("Game save file could not be written")) return "no log line for the failed save";
        if (SaveData::Instance->Coins != 41) return "the progress in memory was lost";
        return {};
    });
    std::filesystem::permissions(dataDir, std::filesystem::perms::owner_all);
    EXPECT_EQ(verdict, "");
    EXPECT_EQ(storage::ReadFile(SavePath()).value_or(""), before);

    // A first start in a read-only folder: no file can be made, the game still has its record.
    std::filesystem::remove(SavePath());
    std::filesystem::permissions(dataDir, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec |
                                              std::filesystem::perms::others_read | std::filesystem::perms::others_exec);
    verdict = testsupport::RunInChild([&]() -> std::string {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return "could not drop privileges";
        engine::Log::StartCapture(false);
        engine::EngineConfig config;
        config.persistentDataFolder = folder;
        engine::Engine engine(config);
        SaveData::Instance = std::make_shared<SaveData>();
        Zelk_SaveSystem::LoadProgress();
        if (!SaveData::Instance || SaveData::Instance->Level != 1) return "no usable record";
        if (!engine::Log::CapturedContains("Game save file could not be written")) return "no log line";
        return {};
    });
    std::filesystem::permissions(dataDir, std::filesystem::perms::owner_all);
    EXPECT_EQ(verdict, "");
}

TEST_F(SaveCrashTest, ADiskThatFillsUpDuringSavesNeverCostsTheSavedProgress) {
    // The file size limit stands in for a full disk: writes past it fail with EFBIG.
    const std::string folder = dataDir.string();
    engineInstance.reset();
    std::string verdict = testsupport::RunInChild([&]() -> std::string {
        ::signal(SIGXFSZ, SIG_IGN);
        engine::Log::StartCapture(false);
        engine::EngineConfig config;
        config.persistentDataFolder = folder;
        engine::Engine engine(config);
        SaveData::Instance = std::make_shared<SaveData>();
        Zelk_SaveSystem::LoadProgress();
        int32_t lastGood = 0;
        // Each save is longer than the one before; the limit comes in the middle of the run.
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 700;
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return "setrlimit failed";
        int failures = 0;
        for (int32_t n = 1; n <= 400; n += 3) {
            SetProgress(*SaveData::Instance, n);
            SaveData::Instance->PlayersData.assign(static_cast<size_t>(n / 20 + 1), PlayerData(true));
            if (Zelk_SaveSystem::SaveProgress()) lastGood = n;
            else ++failures;
        }
        if (failures == 0 || lastGood == 0) return "the limit never or always struck";
        if (!engine::Log::CapturedContains("the previous file is kept")) return "no log line for the full disk";
        SaveData::Instance = std::make_shared<SaveData>();
        engine::Log::StartCapture(false);
        Zelk_SaveSystem::LoadProgress();
        if (engine::Log::CapturedContains(kResetWarning)) return "the kept file did not verify";
        if (SaveData::Instance->Coins != lastGood)
            return "loaded " + std::to_string(SaveData::Instance->Coins) + ", last good save " + std::to_string(lastGood);
        return {};
    });
    EXPECT_EQ(verdict, "");
    for (const auto& entry : std::filesystem::directory_iterator(dataDir))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

}  // namespace
