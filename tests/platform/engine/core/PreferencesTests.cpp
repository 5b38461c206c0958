#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/engine/core/Preferences.h"
#include "platform/storage/Files.h"
#include "tests/support/EngineFixture.h"

using namespace engine;

namespace {

class Prefs : public testsupport::EngineTest {};

TEST_F(Prefs, ValuesSurviveARestartAndKeepTheirKinds) {
    Preferences::SetInt("ConsentGiven", 1);
    Preferences::SetFloat("Volume", 0.25f);
    Preferences::SetString("Name", "Rider");
    Preferences::SetInt("Gone", 3);
    Preferences::DeleteKey("Gone");
    StartEngine();
    EXPECT_EQ(Preferences::GetInt("ConsentGiven"), 1);
    EXPECT_FLOAT_EQ(Preferences::GetFloat("Volume"), 0.25f);
    EXPECT_EQ(Preferences::GetString("Name"), "Rider");
    EXPECT_FALSE(Preferences::HasKey("Gone"));
    EXPECT_EQ(Preferences::GetInt("Volume", -1), -1);  // stored as a float
}

TEST_F(Prefs, ACrashMidWriteLeavesThePreviousFile) {
    Preferences::SetInt("Level", 4);
    // A crash during the next save leaves only a half-written temporary file beside it.
    testsupport::WriteText(dataDir / "prefs.json.tmp", "{\"Level\": {\"int\": 9");
    StartEngine();
    EXPECT_EQ(Preferences::GetInt("Level"), 4);
}

TEST_F(Prefs, ADamagedFileIsReportedAndIgnored) {
    testsupport::WriteText(dataDir / "prefs.json", "garbage");
    StartEngine();
    EXPECT_FALSE(Preferences::HasKey("Level"));
    EXPECT_TRUE(Log::CapturedContains("preferences file is damaged"));
    Preferences::SetInt("Level", 2);
    StartEngine();
    EXPECT_EQ(Preferences::GetInt("Level"), 2);
}

// What a start finds in place of the file that is no regular file of a sensible size is the
// "cannot be read" case: one clear line, no preferences, and the start neither hangs nor
// runs out of memory.
TEST_F(Prefs, AFileThatCannotBeReadStartsWithNoneAndSaysSo) {
    namespace fs = std::filesystem;
    const std::string path = (dataDir / "prefs.json").string();
    const std::function<void()> places[] = {
        [&] { ::mkfifo(path.c_str(), 0600); },
        [&] { fs::create_symlink("/dev/zero", path); },
        [&] {
            std::ofstream(path) << "{}";
            fs::resize_file(path, 8ull << 30);
        },
        [&] { fs::create_directory(path); },
    };
    for (const auto& place : places) {
        fs::remove_all(path);
        place();
        Log::StartCapture(false);
        StartEngine();
        EXPECT_FALSE(Preferences::HasKey("Level"));
        EXPECT_TRUE(Log::CapturedContains("preferences file cannot be read (" + path));
    }
    fs::remove_all(path);
}

TEST_F(Prefs, TemporariesLeftByAKillAreRemovedAtStart) {
    Preferences::SetInt("Level", 4);
    testsupport::WriteText(dataDir / "prefs.json.tmp-4242-0", "{\"Level\": {\"int\": 9");
    StartEngine();
    EXPECT_EQ(Preferences::GetInt("Level"), 4);
    EXPECT_FALSE(std::filesystem::exists(dataDir / "prefs.json.tmp-4242-0"));
}

// A file-size limit (a full quota) must fail the write, not end the game by its signal.
TEST_F(Prefs, AFileSizeLimitFailsTheWriteInsteadOfEndingTheGame) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_DFL);  // as a fresh process has it
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 1024;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        Log::StartCapture(false);
        StartEngine();
        Preferences::SetString("Name", std::string(64 * 1024, 'x'));
        ::_exit(Log::CapturedContains("preferences not saved") ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_FALSE(WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
