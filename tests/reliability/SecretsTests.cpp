// With every log on and every SDK journal written, no configured secret appears in the clear
// anywhere the game writes: its log, its standard error, its data folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "kit/core/ZelkSettings.h"
#include "monetisation/CWSettings.h"
#include "tests/game/scenes/SceneFixture.h"

namespace {

namespace fs = std::filesystem;
using Marlowood::Tessel::CWSettings;
using Marlowood::Zelkora::ZelkSettings;
using scenetest::Active;

class Secrets : public scenetest::SceneTest {
protected:
    // The signature, the mediation keys, the analytics secrets and the attribution key.
    static void Collect(std::set<std::string>& out) {
        const CWSettings& c = CWSettings::Instance();
        for (const std::string* s : std::initializer_list<const std::string*>{
                 &c.UserSignature, &c.MEDKEY_Google, &c.MEDKEY_Amazon, &c.MEDKEY_Apple, &c.GameAnalyticsIDs_Google.SecretKey,
                 &c.GameAnalyticsIDs_Amazon.SecretKey, &c.GameAnalyticsIDs_Apple.SecretKey, &c.AttributionKey,
                 &ZelkSettings::Instance().UserSignature})
            if (s->size() >= 6) out.insert(*s);
    }
};

TEST_F(Secrets, NoLogLineJournalOrFileHoldsAConfiguredSecret) {
    ZelkSettings::Instance().EnableLogs = true;
    std::set<std::string> secrets;
    Collect(secrets);  // the authored values
    ASSERT_GE(secrets.size(), 5u) << "the settings hold fewer secrets than expected";

    ::testing::internal::CaptureStderr();
    StartFromSplash();
    bool menu =
        RunUntil([] { return engine::SceneManager::GetActiveScene().name == "GamePlay" && Active("Canvas/MainMenu/Play"); }, 20);
    bool playing = false;
    if (menu) {
        RunUntil([] { return false; }, 2.0);  // the creatives and the analytics events
        E().SetAppPaused(true);               // the attribution SDK connects again on resume
        Step();
        E().SetAppPaused(false);
        Step();
        playing = Press("Canvas/MainMenu/Play") && StepUntil([] { return Active("Canvas/GamePlay"); }, 120);
        Step(600);
    }
    const std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(menu);
    EXPECT_TRUE(playing);
    Collect(secrets);  // and what the back end sent

    std::string everything = err;
    for (const auto& line : engine::Log::Captured()) everything += line.text + "\n";
    int files = 0;
    for (const auto& e : fs::recursive_directory_iterator(dataDir)) {
        if (!e.is_regular_file()) continue;
        std::ifstream in(e.path(), std::ios::binary);
        everything += std::string(std::istreambuf_iterator<char>(in), {});
        ++files;
    }
    EXPECT_TRUE(fs::exists(dataDir / "sdk-journal.jsonl"));
    EXPECT_GT(files, 1);
    EXPECT_NE(everything.find("analytics"), std::string::npos);
    for (const auto& secret : secrets)
        EXPECT_EQ(everything.find(secret), std::string::npos) << "\"" << secret << "\" is written in the clear";
}

}  // namespace
