// A back end that answers with hostile content: creative links that try to leave the cache,
// enormous lists, deep nesting, names that are no enumerator, numbers out of range. The
// game reaches its menu, keeps what it had where a reply is refused, and writes nothing
// outside its data folder.
#include <gtest/gtest.h>
#include <pthread.h>

#include <chrono>
#include <climits>
#include <filesystem>
#include <functional>
#include <thread>

#include "crosspromo/MarloAds.h"
#include "kit/core/ZelkSettings.h"
#include "monetisation/CWSettings.h"
#include "monetisation/Tessel.h"
#include "platform/web/WebService.h"
#include "tests/game/scenes/SceneFixture.h"

namespace {

namespace fs = std::filesystem;
using backend::Catalog;
using backend::Json;
using Marlowood::MarloAds::MarloAds;
using Marlowood::Tessel::Tessel;
using Marlowood::Zelkora::ZelkSettings;
using scenetest::Active;
using scenetest::CrossPromo;
using scenetest::PlayOffered;

Json Nested(int depth) {
    std::string text(static_cast<size_t>(depth), '[');
    text += std::string(static_cast<size_t>(depth), ']');
    return Json::parse(text);
}

struct HostileCase {
    const char* name;
    std::function<void(Catalog&)> arrange;
    // What must hold once the menu is up (besides no crash and nothing outside the folder).
    std::function<void(const fs::path& dataDir)> check;
    // Without data for this long a request is abandoned: short, so that unreachable hosts fail
    // fast, unless the server needs real time before its first byte.
    double stallSeconds = 2;
};

void AuthoredSettingsKept(const fs::path&) {
    EXPECT_TRUE(engine::Log::CapturedContains("Zelkora: Project record from the server is not readable"));
    EXPECT_FALSE(engine::Log::CapturedContains("Project record fetched from server"));
}
void AuthoredPlacementsKept(const fs::path&) { EXPECT_FALSE(ZelkSettings::Instance().AdPlacement.empty()); }
void Nothing(const fs::path&) {}

// Every creative of project 1002 in the list is replaced by these links.
std::function<void(Catalog&)> LinksOf1002(std::vector<std::string> links) {
    return [links](Catalog& c) {
        std::erase_if(c.creatives, [](const backend::Creative& cr) { return cr.project == 1002; });
        int type = 0;
        for (const auto& l : links) c.creatives.push_back({1002, std::vector<int>{1, 2, 4, 7}[type++ % 4], l});
    };
}

// `projects` promoted projects with `creatives` records between them, and `placements` records.
std::function<void(Catalog&)> EnormousLists(int projects, int creatives, int placements) {
    return [=](Catalog& c) {
        // Request 2 names every promoted project; the list stays within what a server takes.
        for (int id = 2000; id < 2000 + projects; ++id) {
            backend::Project p;
            p.id = id;
            p.name = "P" + std::to_string(id);
            p.platforms = {"Google"};
            c.projects.push_back(p);
            c.promotions[1001].push_back(id);
        }
        for (int i = 0; i < creatives; ++i)
            c.creatives.push_back({2000 + i % projects, 1 + i % 2, std::to_string(2000 + i % projects) + "/i.png"});
        Json list = Json::array();
        for (int i = 0; i < placements; ++i)
            list.push_back({{"Placement", "MainMenu"}, {"PlacementType", "Network"}, {"Use", i % 2}});
        c.placements[1001] = list;
    };
}

const std::vector<HostileCase>& Cases() {
    static const std::vector<HostileCase> cases = {
        {"AbsoluteLinks",
         LinksOf1002({"/tmp/zelk-evil-absolute.png", "/etc/zelk-evil.jpg", "//evil.example/zelk-evil.mp4", "C:\\zelk-evil.mp4"}),
         Nothing},
        {"ParentSegments",
         LinksOf1002({"../zelk-evil-parent.png", "1002/../../zelk-evil-up.jpg", "1002/sub/../../../zelk-evil.mp4",
                      "1002/..\\..\\zelk-evil.mp4", "1002/%2e%2e/%2e%2e/zelk-evil.png", "1002/./icon.png"}),
         Nothing},
        {"AnotherProjectsId",
         LinksOf1002({"1003/icon.png", "1003/interstitial_1.jpg", "1003/video.mp4", "1003/interstitial_video.mp4"}),
         [](const fs::path& dataDir) {
             // 1003's own creatives may be cached under 1003; nothing of 1002 is.
             EXPECT_FALSE(fs::exists(dataDir / "1002"));
         }},
        {"OtherHosts",
         LinksOf1002({"http://127.0.0.1:9/zelk-evil.png", "https://evil.example/zelk-evil.jpg", "1002@evil.example/zelk-evil.mp4",
                      "1002/zelk-evil\n.mp4"}),
         Nothing},
        {"EnormousLists",
         // As long as a reply may be (a megabyte): the lists are taken whole.
         EnormousLists(300, 6000, 10000),
         [](const fs::path&) {
             ASSERT_NE(CrossPromo(), nullptr);
             // The in-process server needs real time for the records; a loaded machine more.
             for (int i = 0; i < 16000 && !CrossPromo()->isInitialized; ++i) {
                 std::this_thread::sleep_for(std::chrono::milliseconds(5));
                 engine::Engine::Current().Step(1.0 / 60);
             }
             EXPECT_TRUE(CrossPromo()->isInitialized);
             EXPECT_EQ(ZelkSettings::Instance().AdPlacement.size(), 10000u);
         },
         30},
        {"RepliesBeyondTheirCap",
         // Several megabytes: refused before they are parsed, the authored data kept.
         EnormousLists(300, 100000, 100000),
         [](const fs::path& d) {
             AuthoredPlacementsKept(d);
             EXPECT_LT(ZelkSettings::Instance().AdPlacement.size(), 100u);
             ASSERT_NE(CrossPromo(), nullptr);
             EXPECT_FALSE(CrossPromo()->isInitialized);
             EXPECT_TRUE(engine::Log::CapturedContains("Reply larger than the limit of 1048576 bytes"));
         },
         30},
        {"DeepNesting",
         [](Catalog& c) {
             c.projects[0].record["ShowCrossPromo"] = Nested(20000);
             c.placements[1001] = Json::array({{{"Placement", Nested(20000)}}});
             c.adIds[1001].banners = Json::array({{{"Platform", Nested(20000)}}});
         },
         [](const fs::path& d) {
             AuthoredSettingsKept(d);
             AuthoredPlacementsKept(d);
         }},
        {"UnknownEnumNames",
         [](Catalog& c) {
             c.placements[1001].push_back({{"Placement", "NoSuchScreen"}, {"PlacementType", "Network"}, {"Use", 1}});
             c.placements[1001].push_back({{"Placement", "MainMenu"}, {"PlacementType", "Telepathy"}, {"Use", 1}});
             c.adIds[1001].banners.push_back({{"Platform", "Symbian"}, {"BannerSize", 3}, {"BannerPosition", 2}});
         },
         [](const fs::path& d) {
             AuthoredPlacementsKept(d);
             EXPECT_TRUE(ZelkSettings::Instance().AdPlacement.size() != 0);
         }},
        {"NumbersOutOfRange",
         [](Catalog& c) {
             c.projects[0].record["CampaignType"] = 1e300;
             c.projects[0].record["CampaignOverride"] = -2147483649LL;
             c.placements[1001] = Json::array({{{"Placement", "MainMenu"}, {"PlacementType", "Network"}, {"Use", 1e40}}});
             c.adIds[1001].banners = Json::array({{{"Platform", "Google"}, {"BannerSize", 99999}, {"BannerPosition", -7}}});
             c.creatives.push_back({1002, INT_MAX, "1002/icon.png"});
             c.creatives.push_back({1002, -1, "1002/icon.png"});
             c.creatives.push_back({INT_MIN, 1, "1002/icon.png"});
         },
         Nothing},
    };
    return cases;
}

// The development back end writes a reply with a recursive serializer on its worker threads,
// one call per nesting level: for the deeply nested replies they need more stack than a thread
// gets by default (all the more under the sanitizers). The game runs on the test's main thread,
// whose stack this leaves as it is, so a recursion of the game's own still shows.
class RoomyThreadStacks {
public:
    RoomyThreadStacks() {
        ::pthread_getattr_default_np(&previous_);
        pthread_attr_t roomy;
        ::pthread_attr_init(&roomy);
        ::pthread_attr_setstacksize(&roomy, size_t{512} << 20);
        ::pthread_setattr_default_np(&roomy);
        ::pthread_attr_destroy(&roomy);
    }
    ~RoomyThreadStacks() {
        ::pthread_setattr_default_np(&previous_);
        ::pthread_attr_destroy(&previous_);
    }

private:
    pthread_attr_t previous_;
};

class HostileReplies : public scenetest::SceneTest, public ::testing::WithParamInterface<size_t> {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        server->Stop();
        roomyStacks = std::make_unique<RoomyThreadStacks>();
        std::string error;
        auto catalog = Catalog::Load(ZELK_BACKEND_CATALOG, &error);
        ASSERT_TRUE(catalog) << error;
        Cases()[GetParam()].arrange(*catalog);
        // The server builds its replies as it is made, and deep values need the roomy stack
        // there too (the sanitizer's frames overflow the main thread's).
        std::thread([&] { server = std::make_unique<backend::BackendServer>(std::move(*catalog)); }).join();
        ASSERT_GT(server->Start(0, &error), 0) << error;
        ConfigureGame();
        web::WebClientSettings s = engine::Engine::Current().Service<web::WebService>().client().settings();
        s.stallTimeoutSeconds = Cases()[GetParam()].stallSeconds;
        engine::Engine::Current().Service<web::WebService>().client().SetSettings(s);
        ZelkSettings::Instance().EnableLogs = true;
    }
    void TearDown() override {
        SceneTest::TearDown();
        roomyStacks.reset();
    }
    std::unique_ptr<RoomyThreadStacks> roomyStacks;
};

TEST_P(HostileReplies, NothingLeavesTheDataFolderAndTheMenuComesUp) {
    const fs::path outside = dataDir.parent_path();
    StartFromSplash();
    ASSERT_TRUE(RunUntil(PlayOffered, 30)) << "the menu did not come up";
    RunUntil([] { return false; }, 2.5);
    Cases()[GetParam()].check(dataDir);
    if (::testing::Test::HasFailure())
        for (const auto& l : engine::Log::Captured()) std::cerr << l.text.substr(0, 300) << "\n";

    // Only the game's own files and cached creatives below their project's folder.
    for (const auto& e : fs::recursive_directory_iterator(dataDir)) {
        if (!e.is_regular_file()) continue;
        const fs::path rel = e.path().lexically_relative(dataDir);
        const std::string first = rel.begin()->string();
        const bool projectFolder = !first.empty() && std::all_of(first.begin(), first.end(), ::isdigit);
        EXPECT_TRUE(projectFolder || std::distance(rel.begin(), rel.end()) == 1) << rel;
        EXPECT_EQ(rel.string().find("evil"), std::string::npos) << rel;
    }
    for (const auto& e : fs::directory_iterator(outside))
        EXPECT_EQ(e.path().filename().string().rfind("zelk-evil", 0), std::string::npos) << e.path();
    EXPECT_FALSE(fs::exists("/etc/zelk-evil.jpg"));
    // Every creative asked for lay below the creative base, inside a project folder.
    for (const auto& r : server->Requests()) {
        if (r.method == "GET" && r.path.rfind("/marloads/ads/", 0) == 0) {
            EXPECT_EQ(r.path.find(".."), std::string::npos) << r.path;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Back, HostileReplies, ::testing::Range<size_t>(0, 9),
                         [](const ::testing::TestParamInfo<size_t>& i) { return std::string(Cases()[i.param].name); });

}  // namespace
