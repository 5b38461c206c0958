// The two start-up requests against the development back end and the tables they build.
#include "platform/engine/core/Log.h"
#include "tests/crosspromo/CrossPromoFixture.h"

namespace crosspromotest {
namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

// Fixture for running the whole start-up: a test sets up the back end, starts the service, then
// compares the recorded requests and the tables the service built from the replies.
class Protocol : public CrossPromoTest {
protected:
    // Starts the service and waits until its start has run its course.
    MarloAds* StartService() {
        // Initialize only begins the start, so frames have to be pumped before the tables can be
        // read. The result of Pump is dropped: a start that never gets there is returned like a
        // good one, and the caller has to check isInitialized itself.
        MarloAds* service = AddService();
        service->Initialize();
        Pump([&] { return service->isInitialized; }, 5);
        Settle();
        return service;
    }
    // Takes its argument by value, so the service's own list keeps its shuffled order. Sorting
    // makes a list comparable when a test cares about which indices are in it and not about their
    // order.
    static std::vector<int32_t> Sorted(std::vector<int32_t> v) {
        std::sort(v.begin(), v.end());
        return v;
    }
};

// Follows one good start from the project list to the entries and the seven format lists.
TEST_F(Protocol, StartBuildsOneEntryPerPromotedProjectInListOrder) {
    StartBackend();
    int initialized = 0;
    // The handler has to be added before the service starts, or the single call counted here would
    // be missed.
    MarloAds::OnAdsInitialized().Add([&] { ++initialized; });
    MarloAds* service = StartService();

    ASSERT_TRUE(service->isInitialized);
    EXPECT_EQ(initialized, 1);
    ASSERT_TRUE(service->projects);
    // This order fixes the indices used below: adData[0] belongs to 1002 and adData[3] to 1005.
    EXPECT_EQ(*service->projects, (std::vector<int32_t>{1002, 1003, 1004, 1005}));
    // An ASSERT, because the lines below index up to adData[3].
    ASSERT_EQ(service->adData.size(), 4u);

    const AdData& kart = service->adData[0];
    EXPECT_EQ(kart.project, 1002);
    EXPECT_EQ(kart.name, "Pebble Kart");
    EXPECT_EQ(kart.downloadLink, "https://play.google.com/store/apps/details?id=com.marlowood.pebblekart");
    EXPECT_EQ(kart.iconFileLink, "1002/icon.png");
    EXPECT_EQ(kart.interstitialFileLink, (std::vector<std::string>{"1002/interstitial_1.jpg", "1002/interstitial_2.jpg"}));
    EXPECT_EQ(kart.videoFileLink, (std::vector<std::string>{"1002/video.mp4"}));
    EXPECT_EQ(kart.interstitialVideoLink, (std::vector<std::string>{"1002/interstitial_video.mp4"}));
    ASSERT_TRUE(kart.promoMessage);
    EXPECT_EQ(*kart.promoMessage, (std::vector<std::string>{"Race pebbles down the mountain!", "Drift, boost and win the cup."}));

    // A promoted project without creatives still has its entry, with nothing to show.
    const AdData& tower = service->adData[3];
    EXPECT_EQ(tower.project, 1005);
    EXPECT_FALSE(tower.name);
    EXPECT_FALSE(tower.downloadLink);
    EXPECT_FALSE(tower.iconFileLink);
    EXPECT_FALSE(tower.promoMessage);  // set only with the first creative record
    // The format lists hold indices into adData, not project ids. Index 3 (1005) is in none of
    // them because it has no creatives. The lists are already shuffled, hence the sorting.
    for (auto* list : {&service->IconAds, &service->BannerAds, &service->InterstitialAds, &service->InterstitialVideoAds,
                       &service->VideoAds, &service->NativeAds, &service->NativeVideoAds})
        EXPECT_EQ(Sorted(*list), (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(service->seedValue, 6);  // the seven lists shuffled with seeds 0 .. 6
}

TEST_F(Protocol, RequestsCarryTheirFieldsInOrder) {
    StartBackend();
    StartService();
    auto first = RequestsTo("fetchcpproject.php");
    ASSERT_EQ(first.size(), 1u);
    // Fields is a vector of pairs, so this comparison fails on a changed order as well as on a
    // changed value.
    EXPECT_EQ(first[0].fields, (Fields{{"ProjectId", "1001"},
                                       {"Signature", kSignature},
                                       {"Platform", "Google"},
                                       {"Brand", "Ferngate"},
                                       {"Category", "Arcade"}}));
    auto second = RequestsTo("fetchcpadurl.php");
    ASSERT_EQ(second.size(), 1u);
    // The ids from the first reply come back numbered from 1, and Count equals how many there are:
    // four ids give ProjectId1 to ProjectId4 and a Count of 4.
    EXPECT_EQ(second[0].fields, (Fields{{"ProjectId1", "1002"},
                                        {"ProjectId2", "1003"},
                                        {"ProjectId3", "1004"},
                                        {"ProjectId4", "1005"},
                                        {"Signature", kSignature},
                                        {"Platform", "Google"},
                                        {"Count", "4"}}));
}

// Separates two rules: a link goes into its entry even when it is empty, but a project joins a
// format list only through links that are not empty.
TEST_F(Protocol, MembershipFollowsNonEmptyLinksAndEmptyLinksStandInTheArrays) {
    auto catalog = LoadCatalog();
    catalog.creatives = {
        // 1002: an icon, then a last icon record with an empty link; images with an empty one.
        {1002, 1, "1002/icon.png"},
        {1002, 2, ""},
        {1002, 2, "1002/interstitial_1.jpg"},
        {1002, 1, ""},
        {1002, 9, "1002/unknown.bin"},
        // 1003: only a video.
        {1003, 4, "1003/video.mp4"},
        // 1004: only empty links.
        {1004, 4, ""},
        {1004, 7, ""},
    };
    // The catalog is moved into the back end, so all changes to it have to be made before this
    // line.
    StartBackend(std::move(catalog));
    host.enabled.clear();  // no downloads; this is about the tables
    MarloAds* service = StartService();
    ASSERT_TRUE(service->isInitialized);

    const AdData& kart = service->adData[0];
    EXPECT_EQ(kart.iconFileLink, "");  // the last icon record wins, even an empty one
    // Image links are collected in record order, and an empty one keeps its place. The icon is a
    // single value that later records overwrite.
    EXPECT_EQ(kart.interstitialFileLink, (std::vector<std::string>{"", "1002/interstitial_1.jpg"}));
    EXPECT_TRUE(kart.videoFileLink.empty());
    // adData[2] is 1004. Its empty links are stored, yet index 2 appears in none of the lists
    // checked below.
    EXPECT_EQ(service->adData[2].videoFileLink, (std::vector<std::string>{""}));
    EXPECT_EQ(service->adData[2].interstitialVideoLink, (std::vector<std::string>{""}));

    // Project 1002 stays in the icon list although its stored icon link ended up empty: the
    // earlier record with a link was enough, and the later empty one does not take it out.
    EXPECT_EQ(service->IconAds, (std::vector<int32_t>{0}));
    EXPECT_EQ(service->BannerAds, (std::vector<int32_t>{0}));
    EXPECT_EQ(service->InterstitialAds, (std::vector<int32_t>{0}));
    EXPECT_EQ(service->NativeAds, (std::vector<int32_t>{0}));
    EXPECT_EQ(service->VideoAds, (std::vector<int32_t>{1}));  // the video-only project
    EXPECT_TRUE(service->InterstitialVideoAds.empty());
    // A video alone does not qualify for this list: 1003 has one and is missing here, while it is
    // in VideoAds.
    EXPECT_TRUE(service->NativeVideoAds.empty());
}

// An empty project list counts as a finished start, unlike a project with no promotion set up,
// which fails in BadRepliesLeaveTheServiceNotInitialised.
TEST_F(Protocol, EmptyProjectListStillAsksForCreativesAndEndsInitialised) {
    auto catalog = LoadCatalog();
    // Keeps the key for 1001 with an empty list. Erasing the key instead gives the failing case.
    catalog.promotions[1001] = {};
    StartBackend(std::move(catalog));
    int initialized = 0;
    MarloAds::OnAdsInitialized().Add([&] { ++initialized; });
    MarloAds* service = StartService();

    EXPECT_TRUE(service->isInitialized);
    EXPECT_TRUE(service->adData.empty());
    // isInitialized is set but the event is not raised, so code that waits for the event alone
    // would hear nothing here.
    EXPECT_EQ(initialized, 0);
    EXPECT_TRUE(engine::Log::CapturedContains("Coinwick: No Ids Fetched. Please check the server"));
    auto second = RequestsTo("fetchcpadurl.php");
    ASSERT_EQ(second.size(), 1u);
    // With no ids there are no ProjectId fields at all, and Count is sent as 0.
    EXPECT_EQ(second[0].fields, (Fields{{"Signature", kSignature}, {"Platform", "Google"}, {"Count", "0"}}));
    EXPECT_TRUE(RequestsTo("/marloads/ads/").empty());
    // Later requests find nothing to do and fetch nothing.
    service->RequestIconAd();
    EXPECT_FALSE(service->isIconAdReady);
}

TEST_F(Protocol, UnsyncedProjectSendsNothing) {
    StartBackend();
    // Has to be set before Initialize, which reports the failure without sending a request when it
    // finds this value.
    Marlowood::Shared::SharedUtils::ProjectID = -1;
    int failed = 0;
    MarloAds::OnAdsInitializeFailed().Add([&] { ++failed; });
    MarloAds* service = AddService();
    service->Initialize();
    Step(5);
    EXPECT_FALSE(service->isInitialized);
    EXPECT_EQ(failed, 1);
    EXPECT_TRUE(engine::Log::CapturedContains("Coinwick: Project Id Not Created. Sync Project First"));
    // The back end is running, so an empty request list shows that the service itself held back.
    EXPECT_TRUE(server->Requests().empty());
}

// Each case spoils one of the two replies and expects the failure event, no entries, and a log
// line only where one is named.
TEST_F(Protocol, BadRepliesLeaveTheServiceNotInitialised) {
    // A case changes either the catalog or the transport: with a null catalog function the data
    // stays as loaded, and with a null faultPath no fault is set.
    struct Case {
        const char* name;
        std::function<void(backend::Catalog&)> catalog;
        const char* faultPath;
        const char* fault;
        const char* logged;  // expected error text, or null for no error line
    } cases[] = {
        {"no promo set up", [](backend::Catalog& c) { c.promotions.erase(1001); }, nullptr, nullptr, nullptr},
        {"error word in reply 1", [](backend::Catalog& c) { c.projects[0].signature = "other"; }, nullptr, nullptr, nullptr},
        {"garbage reply 1", nullptr, "/marloads/scripts/fetchcpproject.php", "garbage:300", nullptr},
        {"HTTP error on reply 1", nullptr, "/marloads/scripts/fetchcpproject.php", "status500", "Coinwick: "},
        {"dropped reply 1", nullptr, "/marloads/scripts/fetchcpproject.php", "drop", "Coinwick: "},
        {"HTTP error on reply 2", nullptr, "/marloads/scripts/fetchcpadurl.php", "status500", "Coinwick: "},
        {"garbage reply 2", nullptr, "/marloads/scripts/fetchcpadurl.php", "garbage:300", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts the engine again and then sets the host and project values afresh, so
        // that it does not build on the case before it.
        StartEngine();
        Marlowood::MarloAds::MarloAdsHost::Install(&host);
        Marlowood::Shared::SharedUtils::ProjectID = 1001;
        Marlowood::Shared::SharedUtils::Signature = kSignature;
        Marlowood::Shared::SharedUtils::EnableLogs = true;
        auto catalog = LoadCatalog();
        if (c.catalog) c.catalog(catalog);
        StartBackend(std::move(catalog));
        if (c.faultPath) server->SetFault(c.faultPath, *backend::ParseFault(c.fault));
        int failed = 0;
        MarloAds::OnAdsInitializeFailed().Add([&] { ++failed; });
        // Capture starts after the set-up and before Initialize, so the lines examined below come
        // from this start.
        engine::Log::StartCapture();
        MarloAds* service = AddService();
        service->Initialize();
        // Waiting for the failure event makes the checks below meaningful: before it, an
        // uninitialised service with no entries would only mean that the replies are still on
        // their way.
        ASSERT_TRUE(Pump([&] { return failed > 0; }));
        EXPECT_FALSE(service->isInitialized);
        EXPECT_TRUE(service->adData.empty());
        // Collects over all captured lines whether one begins with the prefix; rfind with position
        // 0 matches at the start of the text only.
        bool kitLine = false;
        // Diagnostics at the debug level are no log lines of the kit.
        for (const auto& line : engine::Log::Captured())
            kitLine |= line.level != engine::LogLevel::Debug && line.text.rfind("Coinwick: ", 0) == 0;
        // Checked both ways: an HTTP error or a dropped reply must leave a line, while a garbage
        // reply must fail without one.
        EXPECT_EQ(kitLine, c.logged != nullptr);
        if (c.logged) {
            EXPECT_TRUE(engine::Log::CapturedContains(c.logged));
        }
    }
}

// Words such as "Sorry", "invalid" or "Failed" inside names, links and promo lines are data, and
// must not be taken for an error reply.
TEST_F(Protocol, ErrorWordsInAuthoredTextDoNotStopTheStart) {
    // change edits the catalog before the back end gets it; check then reads the first entry,
    // which belongs to 1002.
    struct Case {
        const char* name;
        std::function<void(backend::Catalog&)> change;
        std::function<void(const AdData&)> check;
    } cases[] = {
        {"a game's name",
         [](backend::Catalog& c) {
             for (auto& p : c.projects)
                 if (p.id == 1002) p.name = "Sorry Knights";
         },
         [](const AdData& e) { EXPECT_EQ(e.name, "Sorry Knights"); }},
        {"a store link's host",
         [](backend::Catalog& c) {
             for (auto& p : c.projects)
                 if (p.id == 1002) p.storeLinks["Google"] = "https://invalid-games.example/pebble";
         },
         [](const AdData& e) { EXPECT_EQ(e.downloadLink, "https://invalid-games.example/pebble"); }},
        {"a promo line",
         [](backend::Catalog& c) {
             // Replaces the message of each line of 1002, so front() finds the text whichever line
             // comes first.
             for (auto& l : c.promoLines)
                 if (l.project == 1002) l.message = "Mismatched pebbles? Failed jumps? Try again!";
         },
         [](const AdData& e) {
             ASSERT_TRUE(e.promoMessage);
             EXPECT_EQ(e.promoMessage->front(), "Mismatched pebbles? Failed jumps? Try again!");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StartEngine();
        Marlowood::MarloAds::MarloAdsHost::Install(&host);
        Marlowood::Shared::SharedUtils::ProjectID = 1001;
        Marlowood::Shared::SharedUtils::Signature = kSignature;
        auto catalog = LoadCatalog();
        c.change(catalog);
        StartBackend(std::move(catalog));
        MarloAds* service = StartService();
        ASSERT_TRUE(service->isInitialized);
        ASSERT_FALSE(service->adData.empty());
        EXPECT_EQ(service->adData[0].project, 1002);
        c.check(service->adData[0]);
    }
}

TEST_F(Protocol, ErrorWordInTheCreativeListIsLoggedWithTheReply) {
    StartBackend();
    // A wrong signature would already stop the first request, so the test runs ConfigureBaseAds
    // directly with one id to reach the second reply.
    Marlowood::Shared::SharedUtils::Signature = "unknown";  // the creative list refuses it
    int failed = 0;
    MarloAds::OnAdsInitializeFailed().Add([&] { ++failed; });
    MarloAds* service = AddService();
    service->StartRoutine(service->ConfigureBaseAds({1002}, {}));
    ASSERT_TRUE(Pump([&] { return failed > 0; }));
    EXPECT_FALSE(service->isInitialized);
    EXPECT_TRUE(service->adData.empty());
    // The reply's own text follows the prefix in the log. An error word in the first reply leaves
    // no such line.
    EXPECT_TRUE(engine::Log::CapturedContains("Coinwick: Invalid Signature"));
}

// The replacement works on plain text and not on parsed JSON, so it also hits longer names and
// values: "ProjectId" turns into "ProjectProject", and a value "Id" into "Project". Needs no
// engine, hence a plain TEST.
TEST(ProtocolText, IdIsReadAsProjectEverywhereInTheFirstLine) {
    struct Case {
        const char* line;
        const char* read;
    } cases[] = {
        {R"({"Data":[{"Id":1002},{"Id":1003}]})", R"({"Data":[{"Project":1002},{"Project":1003}]})"},
        {R"({"Data":[{"ProjectId":7}]})", R"({"Data":[{"ProjectProject":7}]})"},
        {R"({"Data":[{"Project":7,"IdNote":"Id"}]})", R"({"Data":[{"Project":7,"ProjectNote":"Project"}]})"},
        {R"({"Data":[]})", R"({"Data":[]})"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(MarloAds::ReplaceIdMembers(c.line), c.read) << c.line;
}

}  // namespace
}  // namespace crosspromotest
