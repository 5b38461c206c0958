/*
 * Checks that preferences outlive a restart and survive broken files. StartEngine plays the
 * restart, so values read after it must have come from the file in dataDir.
 */
#include <gtest/gtest.h>

#include "platform/engine/PlayerPrefs.h"
#include "tests/support/EngineTest.h"

using namespace engine;

namespace {

class Prefs : public testsupport::EngineTest {};

TEST_F(Prefs, ValuesSurviveARestartAndKeepTheirKinds) {
    PlayerPrefs::SetInt("ConsentGiven", 1);
    PlayerPrefs::SetFloat("Volume", 0.25f);
    PlayerPrefs::SetString("Name", "Rider");
    PlayerPrefs::SetInt("Gone", 3);
    PlayerPrefs::DeleteKey("Gone");
    StartEngine();
    EXPECT_EQ(PlayerPrefs::GetInt("ConsentGiven"), 1);
    EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("Volume"), 0.25f);
    EXPECT_EQ(PlayerPrefs::GetString("Name"), "Rider");
    EXPECT_FALSE(PlayerPrefs::HasKey("Gone"));
    EXPECT_EQ(PlayerPrefs::GetInt("Volume", -1), -1);  // stored as a float
}

TEST_F(Prefs, ACrashMidWriteLeavesThePreviousFile) {
    PlayerPrefs::SetInt("Level", 4);
    // A crash during the next save leaves only a half-written temporary file beside it.
    testsupport::WriteText(dataDir / "prefs.json.tmp", "{\"Level\": {\"int\": 9");
    // Level must read 4, not the 9 in the temporary file: only prefs.json counts.
    StartEngine();
    EXPECT_EQ(PlayerPrefs::GetInt("Level"), 4);
}

TEST_F(Prefs, ADamagedFileIsReportedAndIgnored) {
    testsupport::WriteText(dataDir / "prefs.json", "garbage");
    StartEngine();
    EXPECT_FALSE(PlayerPrefs::HasKey("Level"));
    EXPECT_TRUE(Log::CapturedContains("preferences file is damaged"));
    // A save after the damage has to replace the garbage, or the second restart would find no
    // Level.
    PlayerPrefs::SetInt("Level", 2);
    StartEngine();
    EXPECT_EQ(PlayerPrefs::GetInt("Level"), 2);
}

}  // namespace
