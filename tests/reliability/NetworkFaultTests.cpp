// Every request of the kit meets every fault the development back end can show, on the way
// from the splash to the menu: the request's log line, its feature left as it was, the menu
// reached, and no creative cut off in the cache.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "crosspromo/MarloAds.h"
#include "kit/core/SaveData.h"
#include "kit/core/ZelkSettings.h"
#include "monetisation/Tessel.h"
#include "platform/engine/core/Preferences.h"
#include "platform/web/WebService.h"
#include "tests/game/scenes/SceneFixture.h"

namespace {

using Marlowood::MarloAds::MarloAds;
using Marlowood::Tessel::Tessel;
using Marlowood::Zelkora::ZelkSettings;
using scenetest::Active;
using scenetest::CrossPromo;
using scenetest::PlayOffered;

constexpr double kStallSeconds = 0.3;
constexpr std::size_t kMaxReply = 1u << 20;

std::string FileBytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class FaultTest : public scenetest::SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        Shorten();
    }
    void Shorten() {
        web::WebClientSettings s = engine::Engine::Current().Service<web::WebService>().client().settings();
        s.stallTimeoutSeconds = kStallSeconds;
        s.maxReplyBytes = kMaxReply;
        engine::Engine::Current().Service<web::WebService>().client().SetSettings(s);
        ZelkSettings::Instance().EnableLogs = true;
    }
    void RestartShort() {
        Restart();
        Shorten();
    }
    // Splash to menu, then a little longer so the requests still running end.
    void ReachMenu() {
        StartFromSplash();
        ASSERT_TRUE(RunUntil(PlayOffered, 20)) << "the menu did not come up";
        RunUntil([] { return false; }, 2.5);
    }
    static bool Logged(const std::string& fragment) { return engine::Log::CapturedContains(fragment); }
    std::string CachedCreatives() const {
        std::string names;
        for (const auto& e : std::filesystem::recursive_directory_iterator(dataDir))
            if (e.is_regular_file() && e.path().parent_path().filename().string().rfind("100", 0) == 0)
                names += e.path().lexically_relative(dataDir).string() + " ";
        return names;
    }
};

struct FaultCase {
    const char* name;
    const char* fault;
    const char* transportLine;  // what the request's error text holds; empty: the reply arrives
};
const FaultCase kFaults[] = {
    {"Stall", "delay:1500", "No data received for 0.3 s"},
    {"Http500", "status500", "500"},
    {"Dropped", "drop", "Empty reply"},
    {"Truncated", "truncate", "transfer closed"},
    {"Garbage", "garbage:200", ""},
    {"Oversized", "oversize:17000000", "Reply larger than the limit"},
    {"OversizedChunked", "oversize:17000000:chunked", "Reply larger than the limit"},
    {"Trickle", "trickle:15:40", ""},
    // Elsewhere than the back end: followed, the form and its signature would go there.
    {"RedirectedAway", "redirect:307:http://127.0.0.1:9/zelk/fetchproject.php", "Redirect refused"},
};

struct RequestCase {
    const char* name;
    const char* path;
    const char* prefix;       // the kit whose log the lines go to
    const char* garbageLine;  // the line for a reply that is not what was asked for
    const char* successLine;  // the line when the reply, however slow, is good
};
const RequestCase kRequests[] = {
    {"Project", "/zelk/fetchproject.php", "Zelkora: ", "Project record from the server is not readable",
     "Project record fetched from server"},
    {"Placements", "/zelk/fetchadplacements.php", "Zelkora: ", "Project ad placements from the server are not readable",
     "Project ad placements fetched from server"},
    {"AdIds", "/cw/fetchServerAdIds.php", "Coinwick: ", "Mediation data reply", "Mediation data fetched from server !"},
    {"Region", "/getconfig/pubvendors",
     "Coinwick: ", "Region Status : Validate EEA region status via Google service error: the reply is not valid JSON",
     "Region Status : NotInEEA"},
    {"PromoProjects", "/marloads/scripts/fetchcpproject.php", "Coinwick: ", "Cross-promotion project list unreadable", ""},
    {"PromoCreatives", "/marloads/scripts/fetchcpadurl.php", "Coinwick: ", "Cross-promotion creative list unreadable", ""},
    {"Creatives", "/marloads/ads/*", "Coinwick: ", "Ads download Complete.", "Ads download Complete."},
};

void PrintTo(const RequestCase& c, std::ostream* os) { *os << c.path; }
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.fault; }

class EveryRequestEveryFault : public FaultTest, public ::testing::WithParamInterface<std::tuple<RequestCase, FaultCase>> {};

TEST_P(EveryRequestEveryFault, LogsItsLineKeepsItsFeatureAsItWasAndReachesTheMenu) {
    const auto& [request, fault] = GetParam();
    std::string error;
    auto parsed = backend::ParseFault(fault.fault, &error);
    ASSERT_TRUE(parsed) << error;
    server->SetFault(request.path, *parsed);
    const auto authoredPlacements = ZelkSettings::Instance().AdPlacement.size();
    ReachMenu();

    const std::string path = request.path;
    const bool arrives = std::string(fault.transportLine).empty();
    const bool good = arrives && std::string(fault.fault).rfind("trickle", 0) == 0;
    if (good) {
        if (*request.successLine) {
            EXPECT_TRUE(Logged(std::string(request.prefix) + request.successLine));
        }
    } else if (arrives) {
        if (path.rfind("/marloads/ads/", 0) != 0) {
            EXPECT_TRUE(Logged(std::string(request.prefix) + request.garbageLine));
        }
    } else if (path.rfind("/marloads/ads/", 0) == 0) {
        EXPECT_TRUE(Logged("Coinwick: Ads download Failed."));
    } else {
        bool found = false;
        for (const auto& line : engine::Log::Captured())
            found |= line.text.rfind(request.prefix, 0) == 0 && line.text.find(fault.transportLine) != std::string::npos;
        EXPECT_TRUE(found) << "no \"" << request.prefix << "...\" line with \"" << fault.transportLine << "\"";
    }

    // Each feature is left as it was when its reply is unusable.
    MarloAds* promo = CrossPromo();
    const bool projectLost = !good && path == "/zelk/fetchproject.php";
    if (projectLost) {
        EXPECT_EQ(RequestsTo("/zelk/fetchadplacements.php"), 0);
    }
    if (!good && path == "/zelk/fetchadplacements.php") {
        EXPECT_EQ(ZelkSettings::Instance().AdPlacement.size(), authoredPlacements);
    }
    if (!good && path == "/getconfig/pubvendors") {
        EXPECT_EQ(engine::Preferences::GetInt("ConsentGiven"), 1);  // Unknown counts as outside the EEA
        EXPECT_FALSE(Active("Tessel/Consent-Dialogue (Landscape)/Panel"));
    }
    if (!projectLost) {
        // The ids, the region or the promotions failing never stops the mediation start.
        EXPECT_TRUE(Has(Names("mediation"), "mediation.Init"));
    }
    if (!good && (path == "/marloads/scripts/fetchcpproject.php" || path == "/marloads/scripts/fetchcpadurl.php")) {
        ASSERT_NE(promo, nullptr);
        EXPECT_FALSE(promo->isInitialized);
        EXPECT_EQ(RequestsTo("/marloads/ads/*"), 0);
        EXPECT_EQ(CachedCreatives(), "");
    }
    if (!arrives && path == "/marloads/ads/*") {
        // Nothing cut off is counted or kept; the next start fetches every creative whole.
        ASSERT_NE(promo, nullptr);
        EXPECT_FALSE(promo->isIconAdReady);
        EXPECT_FALSE(promo->isVideoAdReady);
        EXPECT_EQ(CachedCreatives(), "");
        server->ClearFaults();
        RestartShort();
        ReachMenu();
        RunUntil([] { return CrossPromo() && CrossPromo()->isIconAdReady && CrossPromo()->isVideoAdReady; }, 5);
        ASSERT_TRUE(CrossPromo() && CrossPromo()->isIconAdReady);
        int whole = 0;
        for (const auto& e : std::filesystem::recursive_directory_iterator(dataDir)) {
            if (!e.is_regular_file() || e.path().parent_path().filename().string().rfind("100", 0) != 0) continue;
            const auto original = std::filesystem::path(ZELK_BACKEND_CATALOG) / "ads" / e.path().lexically_relative(dataDir);
            EXPECT_EQ(FileBytes(e.path()), FileBytes(original)) << e.path();
            ++whole;
        }
        EXPECT_GT(whole, 0);
    }
    // The save file is whole whatever the network did.
    ASSERT_TRUE(Marlowood::Zelkora::SaveData::Instance);
    EXPECT_FALSE(Logged("Save file modification detected"));
}

std::string CaseName(const ::testing::TestParamInfo<std::tuple<RequestCase, FaultCase>>& info) {
    return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
}
INSTANTIATE_TEST_SUITE_P(Kit, EveryRequestEveryFault,
                         ::testing::Combine(::testing::ValuesIn(kRequests), ::testing::ValuesIn(kFaults)), CaseName);

// With the project record lost the game still starts its ads from the menu and plays a level.
TEST_F(FaultTest, WithTheProjectRecordLostALevelIsStillPlayedAndSaved) {
    server->SetFault("/zelk/fetchproject.php", *backend::ParseFault("drop"));
    ReachMenu();
    ASSERT_TRUE(Press("Canvas/MainMenu/Play"));
    ASSERT_TRUE(StepUntil([] { return Active("Canvas/GamePlay"); }, 120));
    const int level = Marlowood::Zelkora::SaveData::Instance->Level;
    // Level 1 ridden without throws: its zones close at their ends, slowly (time runs at 0.05).
    ASSERT_TRUE(StepUntil([] { return Active("Canvas/GamePlay/GameWinDialogue") || Active("Canvas/GamePlay/GameLooseDialogue"); },
                          60 * 900))
        << "the level never ended";
    if (Active("Canvas/GamePlay/GameWinDialogue")) {
        EXPECT_EQ(Marlowood::Zelkora::SaveData::Instance->Level, level + 1);
        RestartShort();
        Marlowood::Zelkora::SaveData::Instance.reset();
        ReachMenu();
        EXPECT_EQ(Marlowood::Zelkora::SaveData::Instance->Level, level + 1);
    }
}

}  // namespace
