// The project sync against the development back end on loopback.
#include "kit/core/Zelk_Initializer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "kit/core/ServiceHooks.h"
#include "kit/core/SharedUtils.h"
#include "kit/core/ZelkSettings.h"
#include "platform/engine/core/Application.h"
#include "platform/engine/core/SceneObject.h"
#include "platform/web/WebService.h"
#include "tests/kit/core/KitFixture.h"
#include "tests/support/PumpUntil.h"
#include "tools/backend/BackendServer.h"

namespace {

using Marlowood::Shared::PlacementNames;
using Marlowood::Shared::PlacementTypes;
using Marlowood::Shared::Platforms;
using Marlowood::Shared::SharedUtils;
using Marlowood::Zelkora::AdPlacements;
using Marlowood::Zelkora::CampaignType;
using Marlowood::Zelkora::Hooks;
using Marlowood::Zelkora::Zelk_Initializer;
using Marlowood::Zelkora::ZelkSettings;
using Fields = std::vector<std::pair<std::string, std::string>>;

// Runs the project sync against a back end inside the test process and checks the requests sent,
// the settings and placements that result, the log and the number of mediation starts. The project
// record is fetched first, and the placements only once it has been applied. A failed record fetch
// ends the sync with the authored settings in place, while a failed placements fetch keeps the
// authored placements and still starts mediation. Settings, server and tesselStarts are shared by
// the rounds of a test, so each loop rebuilds or resets them.
constexpr const char* kSignature1001 = "MWSIG-7f3a9c2e5b8d4016a2c7e9f1b3d5a8c04e61";
// Belongs to project 1005; sent with project 1001 it serves as the wrong signature.
constexpr const char* kSignature1005 = "MWSIG-0d9e8c7b6a5f4e3d2c1b0a9f8e7d6c5b4a39";
constexpr const char* kNotAssigned = "Zelkora: Project Id hasn't been assigned. Please sync this project !";

// EXPECT does not end the function, so a failed load is recorded and an empty catalogue returned
// instead of reading an optional that holds nothing.
backend::Catalog LoadCatalog() {
    std::string error;
    auto catalog = backend::Catalog::Load(ZELK_BACKEND_CATALOG, &error);
    EXPECT_TRUE(catalog) << error;
    return catalog ? std::move(*catalog) : backend::Catalog{};
}

class InitializerTest : public kittest::OwnAssetsTest {
protected:
    void SetUp() override {
        OwnAssetsTest::SetUp();
        // The hook captures this fixture, which is why TearDown clears it before anything else is
        // taken down.
        Hooks().initializeTessel = [this] { ++tesselStarts; };
        // The server must run before the record is authored, because the authored back-end address
        // is read from it.
        StartServer(LoadCatalog());
        SetUpAuthored();
    }
    // The authored record: project 1001, one placement, advertising and logging off.
    void SetUpAuthored() {
        ZelkSettings& s = ZelkSettings::Instance();
        s.ProjectID = 1001;
        s.UserSignature = kSignature1001;
        // A single PauseScreen entry is easy to tell from the six placements the catalogue sends
        // for project 1001, so the list shows whether a reply was applied.
        s.AdPlacement = {AdPlacements(true, PlacementNames::PauseScreen, PlacementTypes::CrossPromo)};
        ZelkSettings::SetBackendURL(server->baseUrl());
    }
    void TearDown() override {
        Hooks() = {};
        engineInstance.reset();  // cancels what is still in flight before the server goes
        server.reset();
        OwnAssetsTest::TearDown();
    }
    void StartServer(backend::Catalog catalog) {
        // Replaces a server left from an earlier round. Port 0 lets the system choose a free port,
        // so the address has to be passed to the settings after every start.
        server = std::make_unique<backend::BackendServer>(std::move(catalog));
        std::string error;
        ASSERT_GT(server->Start(0, &error), 0) << error;
        ZelkSettings::SetBackendURL(server->baseUrl());
    }
    web::WebClient& Client() { return E().Service<web::WebService>().client(); }

    // Starts the sync and steps frames, with a little real time between them, until the
    // back end has seen `requests` requests and every reply is handled.
    void Sync(size_t requests) {
        engine::SceneObject::Create("Initializer")->AddComponent<Zelk_Initializer>();
        Step();
        // Both conditions are needed. Between the first reply and the second request nothing may
        // be in flight, so only the request count shows that the sync goes on; and a request
        // counted by the server may still be waiting for its reply to be handled.
        testsupport::PumpUntil([&] { return server->Requests().size() >= requests && Client().inFlight() == 0; },
                               [this] { Step(); }, 5, std::chrono::milliseconds(2));
        // A few more frames give a request that should not be sent the chance to show up before
        // the counts are checked.
        Step(3);
        // A connection the server dropped may be retried once by the client.
        EXPECT_GE(server->Requests().size(), requests);
        // "At least 0" holds for any number of requests, so the case that expects none needs its
        // own check.
        if (requests == 0) {
            EXPECT_TRUE(server->Requests().empty());
        }
        EXPECT_EQ(Client().inFlight(), 0u);
    }
    std::vector<AdPlacements> Placements() const { return ZelkSettings::Instance().AdPlacement; }
    void ExpectAuthoredPlacements() const {
        auto p = Placements();
        // Stops here on an empty list, before the first entry is read.
        ASSERT_EQ(p.size(), 1u);
        EXPECT_EQ(p[0].PlacementName, PlacementNames::PauseScreen);
    }

    std::unique_ptr<backend::BackendServer> server;
    int tesselStarts = 0;
};

TEST_F(InitializerTest, FetchesTheProjectRecordThenThePlacementsAndStartsMediation) {
    // Logging starts off so that the test can tell which lines come before the record switches it
    // on and which after.
    ZelkSettings::Instance().EnableLogs = false;
    Sync(2);
    auto requests = server->Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].path, "/zelk/fetchproject.php");
    // The fields are compared in order as well as by value. The record request carries the
    // version, the placements request does not.
    EXPECT_EQ(requests[0].fields, (Fields{{"ProjectId", "1001"},
                                          {"Signature", kSignature1001},
                                          {"Version", engine::Application::version()},
                                          {"Platform", "Google"}}));
    EXPECT_EQ(requests[1].path, "/zelk/fetchadplacements.php");
    EXPECT_EQ(requests[1].fields, (Fields{{"ProjectId", "1001"}, {"Signature", kSignature1001}, {"Platform", "Google"}}));

    const ZelkSettings& s = ZelkSettings::Instance();
    EXPECT_TRUE(s.EnableTestAds);
    EXPECT_TRUE(s.EnableAdvertisements);
    EXPECT_TRUE(s.EnableCrossPromo);
    EXPECT_TRUE(s.EnableLogs);
    EXPECT_EQ(s.GetReceiveUniversalAds(), CampaignType::UniversalCampaign);
    // The fetched values must also reach the shared data, not just the settings object.
    EXPECT_TRUE(SharedUtils::EnableLogs);
    EXPECT_EQ(SharedUtils::ProjectID, 1001);
    EXPECT_EQ(tesselStarts, 1);

    // The catalogue's placements, LevelFailed among them, in reply order.
    auto p = Placements();
    ASSERT_EQ(p.size(), 6u);
    EXPECT_EQ(p[0].PlacementName, PlacementNames::MainMenu);
    EXPECT_EQ(p[2].PlacementType, PlacementTypes::Both);
    EXPECT_FALSE(p[3].Use);
    EXPECT_EQ(p[5].PlacementName, PlacementNames::LevelFailed);

    // Logging came on with the record: the line before the switch stays silent.
    EXPECT_TRUE(LinesWith("Project record fetched").empty()) << AllLog();
    EXPECT_EQ(LinesWith("Zelkora: Project ad placements fetched from server for Project ID: 1001 - Platform: Google").size(), 1u)
        << AllLog();
    // The signature goes out with both requests, so its common prefix is searched for to prove
    // that it is not written to the log.
    EXPECT_EQ(AllLog().find("MWSIG-"), std::string::npos);
}

TEST_F(InitializerTest, WithLoggingAlreadyOnTheRecordLinePrintsToo) {
    ZelkSettings::Instance().EnableLogs = true;
    Sync(2);
    EXPECT_EQ(LinesWith("Zelkora: Project record fetched from server for Project ID: 1001 - Platform: Google").size(), 1u)
        << AllLog();
}

TEST_F(InitializerTest, UDPIsSentByNameButSharedAsGoogle) {
    ZelkSettings::Instance().Platform = Platforms::UDP;
    Sync(2);
    auto requests = server->Requests();
    ASSERT_EQ(requests.size(), 2u);
    // The platform is the last field of both requests, so back() picks it out.
    EXPECT_EQ(requests[0].fields.back(), (std::pair<std::string, std::string>{"Platform", "UDP"}));
    EXPECT_EQ(requests[1].fields.back(), (std::pair<std::string, std::string>{"Platform", "UDP"}));
    EXPECT_EQ(SharedUtils::Platform, Platforms::Google);
    EXPECT_EQ(Placements().size(), 6u);
}

TEST_F(InitializerTest, AnUnassignedProjectSendsNothing) {
    // A project ID of -1 means unassigned: the sync logs one line and stops before any request or
    // mediation start.
    ZelkSettings::Instance().ProjectID = -1;
    ZelkSettings::Instance().EnableLogs = true;
    Sync(0);
    EXPECT_TRUE(server->Requests().empty());
    EXPECT_EQ(LinesWith(kNotAssigned).size(), 1u) << AllLog();
    EXPECT_EQ(tesselStarts, 0);
    EXPECT_EQ(SharedUtils::ProjectID, -1);  // the authored values reached the shared data
    ExpectAuthoredPlacements();
}

TEST_F(InitializerTest, AnEmptyRecordTurnsAdsOnAndTheRestOffAndEmptyPlacementsClearTheList) {
    ZelkSettings& s = ZelkSettings::Instance();
    s.ProjectID = 1005;
    s.UserSignature = kSignature1005;
    // Both start as true, so finding them false afterwards proves that the empty record switched
    // them off and did not just leave them alone.
    s.EnableCrossPromo = true;
    s.EnableTestAds = true;
    Sync(2);
    EXPECT_TRUE(s.EnableAdvertisements);
    EXPECT_FALSE(s.EnableCrossPromo);
    EXPECT_FALSE(s.EnableTestAds);
    EXPECT_FALSE(s.EnableLogs);
    EXPECT_EQ(s.GetCampaignType(), CampaignType::LocalCampaign);
    EXPECT_EQ(s.GetReceiveUniversalAds(), CampaignType::LocalCampaign);
    EXPECT_TRUE(Placements().empty());
    EXPECT_FALSE(ZelkSettings::GetPlacementByName(PlacementNames::PauseScreen));
    // Mediation starts even when the placement list has become empty.
    EXPECT_EQ(tesselStarts, 1);
}

// The first entry has an unknown placement name; the second has a valid name but writes the type
// in lower case, which shows that case matters.
TEST_F(InitializerTest, APlacementNameThatIsNoEnumeratorRejectsTheWholeReply) {
    for (const char* bad : {R"({"Placement": "Bogus", "PlacementType": "Network", "Use": 1})",
                            R"({"Placement": "MainMenu", "PlacementType": "network", "Use": 1})"}) {
        SCOPED_TRACE(bad);
        backend::Catalog catalog = LoadCatalog();
        // The bad entry is added behind the valid ones, so a sync that applied entries one by one
        // would leave some of them in the list.
        catalog.placements[1001].push_back(backend::Json::parse(bad));
        StartServer(std::move(catalog));
        Sync(2);
        EXPECT_TRUE(ZelkSettings::IsAdvertisementsEnabled());  // the record itself was applied
        ExpectAuthoredPlacements();
        EXPECT_EQ(tesselStarts, 1);
        // Next round: a fresh launch with the same authored record.
        tesselStarts = 0;
        StartEngine();
        SetUpAuthored();
    }
}

TEST_F(InitializerTest, AFailedProjectFetchKeepsTheAuthoredSettingsAndStopsThere) {
    struct Case {
        const char* what;
        std::function<void(backend::BackendServer&)> arrange;
        // The number of requests the server must see. Zero also selects another way of waiting
        // further down.
        size_t requests;
    };
    const Case cases[] = {
        {"server error",
         [](backend::BackendServer& b) { b.SetFault("/zelk/fetchproject.php", *backend::ParseFault("status500")); }, 1},
        {"dropped connection",
         [](backend::BackendServer& b) { b.SetFault("/zelk/fetchproject.php", *backend::ParseFault("drop")); }, 1},
        {"garbage reply",
         [](backend::BackendServer& b) { b.SetFault("/zelk/fetchproject.php", *backend::ParseFault("garbage:64")); }, 1},
        {"wrong signature", [](backend::BackendServer&) { ZelkSettings::Instance().UserSignature = kSignature1005; }, 1},
        {"unknown project", [](backend::BackendServer&) { ZelkSettings::Instance().ProjectID = 777; }, 1},
        {"back end down",
         [](backend::BackendServer& b) {
             // The address is read while the server still runs and set again after the stop, so
             // the sync calls a port where nothing listens any more.
             std::string url = b.baseUrl();
             b.Stop();
             ZelkSettings::SetBackendURL(url);
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartServer(LoadCatalog());
        SetUpAuthored();
        ZelkSettings::Instance().EnableLogs = true;
        // Comes after the authored record because some cases overwrite its signature, project ID
        // or address; the other order would undo them.
        c.arrange(*server);
        // Starts a new capture so that the single expected line is this round's own.
        engine::Log::StartCapture(false);
        // A stopped server counts no requests and Sync would have nothing to wait for, so this
        // branch steps until the failure has been logged.
        if (c.requests == 0) {
            engine::SceneObject::Create("Initializer")->AddComponent<Zelk_Initializer>();
            Step();
            testsupport::PumpUntil([&] { return !LinesWith("Zelkora: ").empty(); }, [this] { Step(); }, 5,
                                   std::chrono::milliseconds(2));
        } else {
            Sync(c.requests);
        }
        EXPECT_FALSE(ZelkSettings::IsAdvertisementsEnabled());
        EXPECT_FALSE(ZelkSettings::IsCrossPromoEnabled());
        ExpectAuthoredPlacements();
        EXPECT_EQ(tesselStarts, 0);
        EXPECT_EQ(LinesWith("Zelkora: ").size(), 1u) << AllLog();
        EXPECT_EQ(AllLog().find("MWSIG-"), std::string::npos) << AllLog();
        tesselStarts = 0;
        // The next round gets a new engine, and its server and record are set up again at the top
        // of the loop.
        StartEngine();
    }
}

TEST_F(InitializerTest, AFailedPlacementsFetchKeepsTheAuthoredPlacements) {
    for (const char* fault : {"status500", "drop", "garbage:64", "truncate"}) {
        SCOPED_TRACE(fault);
        StartServer(LoadCatalog());
        SetUpAuthored();
        server->SetFault("/zelk/fetchadplacements.php", *backend::ParseFault(fault));
        // The server counts the second request even though it answers it with a fault, so two are
        // expected here too.
        Sync(2);
        EXPECT_TRUE(ZelkSettings::IsAdvertisementsEnabled());
        ExpectAuthoredPlacements();
        // The record had been applied by then, so mediation starts with the authored placements.
        EXPECT_EQ(tesselStarts, 1);
        tesselStarts = 0;
        StartEngine();
    }
}

}  // namespace
