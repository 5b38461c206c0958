// zelkora-server answers every request of the kit byte for byte as the development back end
// does, whatever the form holds, so the kit reads both alike.
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "server/catalogue/Commands.h"
#include "server/catalogue/Feed.h"
#include "tests/server/catalogue/PostgresCluster.h"
#include "tests/server/service/ServerFixture.h"
#include "tools/backend/BackendServer.h"

namespace {

// Posts the same forms to a development back end and to one or two production servers, and
// requires equal status, body and content type. One production server loads the catalogue folder
// itself; the other gets the catalogue from PostgreSQL through a feed and takes part only where a
// database can be started. The servers are started once for the suite and shared by its tests.
// Each form also states whether its reply should hold an error word, so two servers that are wrong
// in the same way do not pass.
constexpr const char* kSig = "MWSIG-7f3a9c2e5b8d4016a2c7e9f1b3d5a8c04e61";

// fromDatabase and feed stay null when PostgreSQL is unavailable, so a test has to check
// fromDatabase before using it.
class ProtocolTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string error;
        auto catalog = backend::Catalog::Load(ZELK_BACKEND_CATALOG, &error);
        ASSERT_TRUE(catalog) << error;
        development = new backend::BackendServer(std::move(*catalog));
        // Port 0 lets the system choose a free one, and Start returns it.
        ASSERT_GT(development->Start(0, &error), 0) << error;
        production = new servertest::RunningServer;
        ASSERT_TRUE(production->Start(ZELK_BACKEND_CATALOG));
        StartFromDatabase();
    }
    // The same catalogue imported into PostgreSQL and served through the database's feed, as
    // ./run server does; skipped (with a line) where PostgreSQL cannot be started.
    static void StartFromDatabase() {
        // Holds the reason PostgreSQL cannot be used, and is empty when it can.
        if (!testpg::Unavailable().empty()) {
            std::printf("server_protocol_tests: the database-fed server is left out: %s\n", testpg::Unavailable().c_str());
            return;
        }
        std::string conninfo;
        ASSERT_TRUE(testpg::FreshDatabase("protocol", &conninfo));
        // The order matters: migrate prepares the new database that import then fills. Each
        // command is taken by value because the connection arguments are added to it.
        for (std::vector<std::string> command : {std::vector<std::string>{"migrate"}, {"import", ZELK_BACKEND_CATALOG}}) {
            command.insert(command.end(), {"--database", conninfo});
            ASSERT_EQ(catalogue::RunCatalogueCommand("server_protocol_tests", command), 0);
        }
        fromDatabase = new servertest::RunningServer;
        // Put together by hand instead of through RunningServer::Start, which would load the
        // folder. The kit begins without a catalogue and gets one through Publish, and it must
        // exist before the feed, whose callback uses it.
        fromDatabase->kit = std::make_unique<server::KitService>(nullptr, fromDatabase->metrics);
        catalogue::Feed::Options options;
        options.conninfo = conninfo;
        // The ads folder is still the one on disk, even for the server fed from the database.
        options.adsFolder = std::string(ZELK_BACKEND_CATALOG) + "/ads";
        feed = new catalogue::Feed(options, [](std::shared_ptr<const catalogue::Snapshot> snapshot, const catalogue::ChangeSet&) {
            fromDatabase->kit->Publish(snapshot->catalog);
        });
        std::string error;
        // The feed starts before the HTTP server. The tests post without waiting for a catalogue,
        // so one has to be published by the time the set-up ends.
        ASSERT_TRUE(feed->Start(&error)) << error;
        server::Routes routes;
        // Has to come before the routes are moved into the HTTP server.
        fromDatabase->kit->RegisterRoutes(routes);
        server::ListenOptions listen;
        listen.threads = 2;
        fromDatabase->http = std::make_unique<server::HttpServer>(std::move(routes), listen, fromDatabase->metrics);
        ASSERT_GT(fromDatabase->http->Start(&error), 0) << error;
    }
    static void TearDownTestSuite() {
        delete development;
        delete production;
        // Requests stop first, then the feed, whose callback reaches into fromDatabase->kit, and
        // only then is the server itself deleted. Without PostgreSQL both pointers are null and
        // the deletes do nothing.
        if (fromDatabase) fromDatabase->http->Stop();
        delete feed;
        delete fromDatabase;
    }
    static backend::BackendServer* development;
    static servertest::RunningServer* production;
    static servertest::RunningServer* fromDatabase;
    static catalogue::Feed* feed;
};
backend::BackendServer* ProtocolTest::development = nullptr;
servertest::RunningServer* ProtocolTest::production = nullptr;
servertest::RunningServer* ProtocolTest::fromDatabase = nullptr;
catalogue::Feed* ProtocolTest::feed = nullptr;

// Looks for the words in any letter case, in a lowered copy of the text. skipFailed leaves out
// "failed" alone: a reply naming LevelFailed then passes, while one with "invalid" still counts as
// an error.
bool ProtocolErrorWord(std::string text, bool skipFailed) {
    // The unsigned char parameter keeps bytes above 127 from reaching tolower as negative values,
    // which it does not allow.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const char* word : {"failed", "sorry", "invalid", "mismatch"})
        if (!(skipFailed && std::string(word) == "failed") && text.find(word) != std::string::npos) return true;
    return false;
}

TEST_F(ProtocolTest, EveryFormGetsTheSameReplyFromBothServers) {
    const std::string s = kSig;
    struct Case {
        const char* path;
        std::string body;
        // 0: a reply the kit takes, 1: an error word; 2 and 3 the same for the caller that
        // skips "failed" (a placement is named LevelFailed)
        int error;
    } cases[] = {
        {"/zelk/fetchproject.php", "ProjectId=1001&Signature=" + s + "&Version=1.0.0&Platform=UDP", 0},
        {"/zelk/fetchproject.php", "ProjectId=1003&Signature=" + s + "&Version=1&Platform=Amazon", 1},
        {"/zelk/fetchproject.php", "ProjectId=1001&Signature=wrong&Version=1&Platform=Google", 1},
        {"/zelk/fetchproject.php", "ProjectId=999&Signature=" + s + "&Version=1&Platform=Google", 1},
        {"/zelk/fetchproject.php", "ProjectId=1001&Signature=" + s + "&Platform=Google", 1},
        {"/zelk/fetchproject.php", "ProjectId=1001&Signature=" + s + "&Version=1&Platform=Windows", 1},
        {"/zelk/fetchproject.php", "Signature=" + s, 1},
        {"/zelk/fetchproject.php", "", 1},
        {"/zelk/fetchproject.php", "%zz=%&&&=&ProjectId=99999999999", 1},
        {"/zelk/fetchadplacements.php", "ProjectId=1001&Signature=" + s + "&Platform=Google", 3},
        {"/zelk/fetchadplacements.php", "ProjectId=abc&Signature=" + s + "&Platform=Google", 2},
        {"/zelk/fetchadplacements.php", "ProjectId=1001&Signature=wrong&Platform=Google", 2},
        {"/cw/fetchServerAdIds.php", "Signature=" + s + "&ProjectId=1001&Platform=Google", 0},
        {"/cw/fetchServerAdIds.php", "Signature=" + s + "&ProjectId=1004&Platform=Google", 0},
        {"/cw/fetchServerAdIds.php", "Signature=wrong&ProjectId=1001&Platform=Google", 1},
        {"/cw/fetchServerAdIds.php", "Signature=" + s + "&ProjectId=-1&Platform=Google", 1},
        {"/marloads/scripts/fetchcpproject.php",
         "ProjectId=1001&Signature=" + s + "&Platform=Google&Brand=Ferngate&Category=Arcade", 0},
        {"/marloads/scripts/fetchcpproject.php", "ProjectId=1001&Signature=" + s + "&Platform=Apple&Brand=B&Category=C", 0},
        {"/marloads/scripts/fetchcpproject.php", "ProjectId=1002&Signature=" + s + "&Platform=Google&Brand=B&Category=C", 0},
        {"/marloads/scripts/fetchcpproject.php", "ProjectId=1001&Signature=" + s + "&Platform=Google", 1},
        {"/marloads/scripts/fetchcpadurl.php",
         "ProjectId1=1002&ProjectId2=1003&ProjectId3=1004&Signature=" + s + "&Platform=Google&Count=3", 0},
        {"/marloads/scripts/fetchcpadurl.php", "ProjectId1=1004&ProjectId2=1002&Signature=" + s + "&Platform=UDP&Count=2", 0},
        {"/marloads/scripts/fetchcpadurl.php", "ProjectId1=1002&ProjectId1=1003&Signature=" + s + "&Platform=Apple&Count=1", 0},
        {"/marloads/scripts/fetchcpadurl.php", "ProjectId1=77&Signature=" + s + "&Platform=Apple&Count=1", 0},
        {"/marloads/scripts/fetchcpadurl.php", "ProjectId1=1002&ProjectId2=1003&Signature=" + s + "&Platform=Apple&Count=1", 1},
        {"/marloads/scripts/fetchcpadurl.php", "ProjectId1=x&Signature=" + s + "&Platform=Apple&Count=1", 1},
        {"/marloads/scripts/fetchcpadurl.php", "Signature=" + s + "&Platform=Apple&Count=-2", 1},
        {"/marloads/scripts/fetchcpadurl.php", "ProjectId1=1002&Signature=nobody&Platform=Apple&Count=1", 1},
    };
    httplib::Client dev("127.0.0.1", development->port());
    std::vector<std::pair<const char*, std::unique_ptr<httplib::Client>>> servers;
    servers.emplace_back("from the folder", std::make_unique<httplib::Client>("127.0.0.1", production->http->port()));
    // Without the database server the comparison still runs, against the folder one only.
    if (fromDatabase)
        servers.emplace_back("from the database", std::make_unique<httplib::Client>("127.0.0.1", fromDatabase->http->port()));
    for (const auto& c : cases) {
        // The development reply is the reference for both servers. ASSERT follows because a failed
        // request leaves nothing to read.
        auto a = dev.Post(c.path, c.body, "application/x-www-form-urlencoded");
        ASSERT_TRUE(a) << c.path << " " << c.body;
        for (auto& [name, client] : servers) {
            auto b = client->Post(c.path, c.body, "application/x-www-form-urlencoded");
            ASSERT_TRUE(b) << name << " " << c.path << " " << c.body;
            EXPECT_EQ(b->status, a->status) << name << " " << c.path << " " << c.body;
            EXPECT_EQ(b->body, a->body) << name << " " << c.path << " " << c.body;
            EXPECT_EQ(b->get_header_value("Content-Type"), a->get_header_value("Content-Type")) << c.path;
            // Values 2 and 3 skip "failed", and 1 and 2 expect an error word. The placements reply
            // of project 1001 has 3: "failed" is ignored and no other word may appear. The same
            // path with a wrong signature has 2, so one of the other words must be there.
            EXPECT_EQ(ProtocolErrorWord(b->body, c.error >= 2), c.error == 1 || c.error == 2)
                << name << " " << c.path << " " << c.body << ": " << b->body;
        }
    }
    // Fetched with GET and without a form, so it is compared outside the table.
    auto a = dev.Get("/getconfig/pubvendors");
    ASSERT_TRUE(a);
    for (auto& [name, client] : servers) {
        auto b = client->Get("/getconfig/pubvendors");
        ASSERT_TRUE(b) << name;
        EXPECT_EQ(b->body, a->body) << name;
    }
}

// A path of the kit under the wrong method gives 405 and an unknown path 404. The /_dev/ paths
// must count as unknown here.
TEST_F(ProtocolTest, WhatIsNoRequestOfTheKitIsRefused) {
    httplib::Client prod("127.0.0.1", production->http->port());
    struct Case {
        const char* method;
        const char* path;
        int status;
    } cases[] = {
        {"GET", "/zelk/fetchproject.php", 405},
        {"PUT", "/zelk/fetchproject.php", 405},
        {"POST", "/zelk/other.php", 404},
        {"GET", "/_dev/requests", 404},
        {"POST", "/_dev/fault", 404},
        {"GET", "/healthz", 200},
        {"GET", "/marloads/ads/1002/icon.png", 404},  // the static edge serves creatives
    };
    for (const auto& c : cases) {
        // Built by hand so that the method can come from the table as text.
        httplib::Request req;
        req.method = c.method;
        req.path = c.path;
        auto res = prod.send(req);
        ASSERT_TRUE(res) << c.method << " " << c.path;
        EXPECT_EQ(res->status, c.status) << c.method << " " << c.path;
        // Checked on the refusals as well as on the 200.
        EXPECT_EQ(res->get_header_value("X-Content-Type-Options"), "nosniff");
    }
    std::string text = production->metrics->Text();
    // Two rows, GET and PUT, lead to this series. Its value is left open, and the text is printed
    // if the series is missing.
    EXPECT_NE(text.find("zelkora_requests_total{path=\"/zelk/fetchproject.php\",status=\"405\"}"), std::string::npos) << text;
}

}  // namespace
