// The back end's answers, as the kit's requests see them.
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <tuple>

#include <unistd.h>

#include "tests/tools/backend/RawSocket.h"
#include "tools/backend/BackendServer.h"

namespace {

using backend::Json;

// Both signatures have to match the catalogue the tests load: project 1001 answers to the first,
// while project 1005 refuses the first and answers to the second.
constexpr const char* kSignature = "MWSIG-7f3a9c2e5b8d4016a2c7e9f1b3d5a8c04e61";
constexpr const char* kOtherSignature = "MWSIG-0d9e8c7b6a5f4e3d2c1b0a9f8e7d6c5b4a39";

// The error-word tests the callers apply to a reply.
bool HasErrorWord(std::string text, bool skipFailed) {
    // Lower-casing first makes the match blind to case, so "LevelFailed" counts as "failed". The
    // lambda takes unsigned char because tolower is undefined for most negative values, which a
    // plain char can hold.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const char* word : {"failed", "sorry", "invalid", "mismatch"}) {
        // Only this one word is passed over; "sorry", "invalid" and "mismatch" still count. The
        // std::string makes this a comparison of text, not of pointers.
        if (skipFailed && std::string(word) == "failed") continue;
        if (text.find(word) != std::string::npos) return true;
    }
    return false;
}
// Unlike HasErrorWord this test is exact about case and knows two words: "Invalid" is seen,
// "invalid" and "Mismatch" are not. The ad-id route's error texts have to be worded to suit it.
bool AdIdFetchSeesError(const std::string& text) {
    return text.find("Failed") != std::string::npos || text.find("Invalid") != std::string::npos;
}

// Gives each test its own running server, loaded from the development catalogue, and a client
// pointed at it, so faults set in one test are gone in the next. A test that must change something
// before the server starts goes through Restart.
class BackendTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        auto catalog = backend::Catalog::Load(ZELK_BACKEND_CATALOG, &error);
        ASSERT_TRUE(catalog) << error;
        server = std::make_unique<backend::BackendServer>(std::move(*catalog));
        // The port asked for is 0 and the client reads the real one back from port(), so no test
        // may count on a fixed number. A failed ASSERT in SetUp makes gtest skip the test body but
        // still run TearDown.
        ASSERT_GT(server->Start(0, &error), 0) << error;
        client = std::make_unique<httplib::Client>("127.0.0.1", server->port());
    }
    // A new server, set up by `setUp` before it starts.
    template <class SetUp> void Restart(SetUp&& setUp) {
        // The old client goes before the server it talks to, and the old server before the new one
        // is made. The client is built again at the end because the new server may have another
        // port; a port number saved before Restart must not be used after it.
        client.reset();
        server.reset();
        auto catalog = backend::Catalog::Load(ZELK_BACKEND_CATALOG, nullptr);
        ASSERT_TRUE(catalog);
        server = std::make_unique<backend::BackendServer>(std::move(*catalog));
        // Runs between construction and Start, so limits and served folders are in place before a
        // first request can arrive.
        setUp(*server);
        ASSERT_GT(server->Start(0), 0);
        client = std::make_unique<httplib::Client>("127.0.0.1", server->port());
    }
    void TearDown() override {
        client.reset();
        server.reset();
    }
    // Sends a form and returns the reply's text. It also demands status 200, so error replies
    // tested through it must come as 200 too and differ only in their words. Without a reply the
    // test is marked failed but goes on, with an empty string.
    std::string Post(const std::string& path, const std::string& body) {
        auto res = client->Post(path.c_str(), body, "application/x-www-form-urlencoded");
        EXPECT_TRUE(res) << path;
        if (!res) return {};
        EXPECT_EQ(res->status, 200) << path;
        return res->body;
    }
    // Declared before the client: members are destroyed in reverse order, so the client would go
    // first even without TearDown.
    std::unique_ptr<backend::BackendServer> server;
    std::unique_ptr<httplib::Client> client;
};

TEST_F(BackendTest, ProjectRecordAndPlacements) {
    std::string project =
        Post("/zelk/fetchproject.php", std::string("ProjectId=1001&Signature=") + kSignature + "&Version=1.0.0&Platform=UDP");
    EXPECT_FALSE(HasErrorWord(project, false)) << project;
    Json record = Json::parse(project);
    EXPECT_EQ(record["ShowCrossPromo"], true);
    // ShowCrossPromo is in the same record and sorts before TestAds, so a Json type that sorted
    // its keys would fail here.
    EXPECT_EQ(record.begin().key(), "TestAds");  // members in the catalogue's order

    std::string placements =
        Post("/zelk/fetchadplacements.php", std::string("ProjectId=1001&Signature=") + kSignature + "&Platform=Google");
    // Names a placement LevelFailed, which only the "failed"-skipping test accepts.
    EXPECT_FALSE(HasErrorWord(placements, true)) << placements;
    // Shows why the skip is needed: the same good reply counts as an error once "failed" is looked
    // for.
    EXPECT_TRUE(HasErrorWord(placements, false));
    Json wrapper = Json::parse(placements);
    // Together with the next check this pins Data as the only member. Were the one member named
    // otherwise, wrapper["Data"] would insert a null, which is no array.
    ASSERT_EQ(wrapper.size(), 1u);
    ASSERT_TRUE(wrapper["Data"].is_array());
    EXPECT_EQ(wrapper["Data"][0],
              (Json{{"Placement", "MainMenu"}, {"PlacementType", "Network"}, {"Use", 0}}));  // results carry the full-screen ads
}

// Sends each route requests it must refuse and judges the reply with the error test of that
// route's own caller. The placements cases skip "failed", so their replies need one of the other
// words, and the ad-id cases need a capitalised one. In the creative list Count must equal the
// number of ProjectId fields: one id with Count=2 and two ids with Count=1 are both refused.
TEST_F(BackendTest, WrongSignatureOrUnknownProjectTripsEachCallersErrorTest) {
    struct Case {
        const char* name;
        const char* path;
        std::string body;
        std::function<bool(const std::string&)> seesError;
    } cases[] = {
        {"project, wrong signature", "/zelk/fetchproject.php", "ProjectId=1001&Signature=wrong&Version=1&Platform=Google",
         [](auto& t) { return HasErrorWord(t, false); }},
        {"project, unknown id", "/zelk/fetchproject.php",
         std::string("ProjectId=999&Signature=") + kSignature + "&Version=1&Platform=Google",
         [](auto& t) { return HasErrorWord(t, false); }},
        {"project, another account's", "/zelk/fetchproject.php",
         std::string("ProjectId=1005&Signature=") + kSignature + "&Version=1&Platform=Google",
         [](auto& t) { return HasErrorWord(t, false); }},
        {"project, not on that store", "/zelk/fetchproject.php",
         std::string("ProjectId=1003&Signature=") + kSignature + "&Version=1&Platform=Amazon",
         [](auto& t) { return HasErrorWord(t, false); }},
        {"placements, wrong signature", "/zelk/fetchadplacements.php", "ProjectId=1001&Signature=wrong&Platform=Google",
         [](auto& t) { return HasErrorWord(t, true); }},
        {"placements, unknown id", "/zelk/fetchadplacements.php",
         std::string("ProjectId=abc&Signature=") + kSignature + "&Platform=Google",
         [](auto& t) { return HasErrorWord(t, true); }},
        {"ad ids, wrong signature", "/cw/fetchServerAdIds.php", "Signature=wrong&ProjectId=1001&Platform=Google",
         AdIdFetchSeesError},
        {"ad ids, unknown id", "/cw/fetchServerAdIds.php",
         std::string("Signature=") + kSignature + "&ProjectId=-1&Platform=Google", AdIdFetchSeesError},
        {"cross-promo list, wrong signature", "/marloads/scripts/fetchcpproject.php",
         "ProjectId=1001&Signature=wrong&Platform=Google&Brand=Ferngate&Category=Arcade",
         [](auto& t) { return HasErrorWord(t, false); }},
        {"cross-promo list, unknown id", "/marloads/scripts/fetchcpproject.php",
         std::string("ProjectId=4242&Signature=") + kSignature + "&Platform=Google&Brand=Ferngate&Category=Arcade",
         [](auto& t) { return HasErrorWord(t, false); }},
        {"creative list, unknown signature", "/marloads/scripts/fetchcpadurl.php",
         "ProjectId1=1002&Signature=wrong&Platform=Google&Count=1", [](auto& t) { return HasErrorWord(t, false); }},
        {"creative list, count too high", "/marloads/scripts/fetchcpadurl.php",
         std::string("ProjectId1=1002&Signature=") + kSignature + "&Platform=Google&Count=2",
         [](auto& t) { return HasErrorWord(t, false); }},
        {"creative list, count too low", "/marloads/scripts/fetchcpadurl.php",
         std::string("ProjectId1=1002&ProjectId2=1003&Signature=") + kSignature + "&Platform=Google&Count=1",
         [](auto& t) { return HasErrorWord(t, false); }},
    };
    for (const auto& c : cases) {
        // Post expects status 200 for these refusals as well, so the words in the text are the
        // caller's one sign of an error.
        std::string reply = Post(c.path, c.body);
        EXPECT_TRUE(c.seesError(reply)) << c.name << ": " << reply;
    }
}

TEST_F(BackendTest, AdIdsComeAsTwoWrappedLines) {
    std::string reply =
        Post("/cw/fetchServerAdIds.php", std::string("Signature=") + kSignature + "&ProjectId=1001&Platform=Google");
    auto split = reply.find('\n');
    // Has to stop the test here: npos + 1 wraps to 0, so without a line break the second parse
    // would be given the whole reply again.
    ASSERT_NE(split, std::string::npos) << reply;
    Json banners = Json::parse(reply.substr(0, split));
    Json ids = Json::parse(reply.substr(split + 1));
    EXPECT_EQ(banners["Data"][0], (Json{{"Platform", "Google"}, {"BannerSize", 4}, {"BannerPosition", 2}}));
    EXPECT_EQ(ids["Data"][0], (Json{{"Platform", "Google"}, {"Network", "ISKey"}, {"AdKey", "dev1a2b3c4d"}}));

    // A known project without ids: the word the ad-id fetch looks for.
    EXPECT_EQ(Post("/cw/fetchServerAdIds.php", std::string("Signature=") + kOtherSignature + "&ProjectId=1005&Platform=Google"),
              "No Data");
}

TEST_F(BackendTest, CrossPromoListsGamesOfTheRequestingStore) {
    // Ends in "Platform=" so that each case can append its store's name.
    std::string base = std::string("ProjectId=1001&Signature=") + kSignature + "&Brand=Ferngate&Category=Arcade&Platform=";
    // The lists are compared in order, so the reply must keep the ids ascending as here. The
    // asking project, 1001, is not in its own lists, while 1005 is promoted although it answers to
    // another signature.
    struct Case {
        const char* platform;
        std::vector<int> games;
    } cases[] = {{"Google", {1002, 1003, 1004, 1005}}, {"Apple", {1002, 1003}}, {"Amazon", {1002, 1004}}};
    for (const auto& c : cases) {
        std::string reply = Post("/marloads/scripts/fetchcpproject.php", base + c.platform);
        auto split = reply.find('\n');
        ASSERT_NE(split, std::string::npos) << reply;
        Json ids = Json::parse(reply.substr(0, split));
        Json lines = Json::parse(reply.substr(split + 1));
        std::vector<int> games;
        for (const auto& entry : ids["Data"]) games.push_back(entry.at("Id").get<int>());
        EXPECT_EQ(games, c.games) << c.platform;
        // A message line may only speak of a game whose id came in the first part of the same
        // reply, or the kit would hold a line for a game it was not given.
        for (const auto& line : lines["Data"])
            EXPECT_NE(std::find(games.begin(), games.end(), line.at("Project").get<int>()), games.end());
    }
    // Having nothing to promote is no error: the answer is one plain line without a line break,
    // and it holds none of the words HasErrorWord looks for.
    EXPECT_EQ(Post("/marloads/scripts/fetchcpproject.php", std::string("ProjectId=1005&Signature=") + kOtherSignature +
                                                               "&Platform=Google&Brand=Ferngate&Category=Arcade"),
              "No Promo Message Synced");
}

TEST_F(BackendTest, CreativeListAndFiles) {
    std::string reply = Post("/marloads/scripts/fetchcpadurl.php",
                             std::string("ProjectId1=1004&ProjectId2=1005&Signature=") + kSignature + "&Platform=Google&Count=2");
    Json records = Json::parse(reply)["Data"];
    // Count=2 in the request is the number of projects asked about, not of records wanted. A
    // project without creatives adds nothing and does not make the request fail.
    ASSERT_EQ(records.size(), 5u);  // 1005 has no creatives
    EXPECT_EQ(records[0], (Json{{"Name", "Fern Runner"},
                                {"Project", 1004},
                                {"AdType", 1},
                                {"FileLink", "1004/icon.png"},
                                {"DownloadLink", "https://play.google.com/store/apps/details?id=com.marlowood.fernrunner"}}));
    // FileLink is relative to /marloads/ads/, so every link the list hands out is fetched from
    // there and must give a file that is not empty.
    for (const auto& record : records) {
        auto res = client->Get(("/marloads/ads/" + record["FileLink"].get<std::string>()).c_str());
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 200) << record["FileLink"];
        EXPECT_FALSE(res->body.empty());
    }
    // With no promoted game the request still comes, with only Signature, Platform and Count.
    EXPECT_EQ(Post("/marloads/scripts/fetchcpadurl.php", std::string("Signature=") + kSignature + "&Platform=Google&Count=0"),
              "{\"Data\":[]}");

    auto icon = client->Get("/marloads/ads/1004/icon.png");
    EXPECT_EQ(icon->get_header_value("Content-Type"), "image/png");
    // A PNG file starts with one non-text byte and then the letters PNG, so the comparison starts
    // at index 1.
    EXPECT_EQ(icon->body.substr(1, 3), "PNG");

    // Nothing outside the creative folder is served.
    for (const char* path : {"/marloads/ads/../projects.json", "/marloads/ads/1004/../../projects.json",
                             "/marloads/ads/%2e%2e/projects.json", "/marloads/ads/1004", "/marloads/ads/1004/"}) {
        // The paths climb out with plain and with percent-encoded dots, or name a folder itself,
        // with and without a closing slash. A dropped connection does not pass for a refusal:
        // there must be a reply, and it must be 404.
        auto res = client->Get(path);
        ASSERT_TRUE(res) << path;
        EXPECT_EQ(res->status, 404) << path;
    }
}

// Another page can post a form here: what it sent comes back in the error texts, which must
// never be read as a page of this origin.
TEST_F(BackendTest, EchoedFieldsComeBackAsPlainTextThatRunsNothing) {
    // Percent-encoded so that it travels as one form value; the server's decoding turns %3C and
    // %3E back into angle brackets, and the check below looks for the decoded tag.
    const std::string markup = "%3Cscript%3Ealert(1)%3C%2Fscript%3E";
    // The markup sits in the field whose value the route repeats in its answer: ProjectId for
    // three of the routes, and Platform, sent with a good signature, for the other two.
    struct Case {
        const char* path;
        std::string body;
    } cases[] = {
        {"/zelk/fetchproject.php", "ProjectId=" + markup + "&Signature=x&Version=1&Platform=Google"},
        {"/zelk/fetchadplacements.php", "ProjectId=" + markup + "&Signature=x&Platform=Google"},
        {"/cw/fetchServerAdIds.php", "ProjectId=1001&Signature=" + std::string(kSignature) + "&Platform=" + markup},
        {"/marloads/scripts/fetchcpproject.php", "ProjectId=" + markup + "&Signature=x&Platform=Google"},
        {"/marloads/scripts/fetchcpadurl.php", "Signature=" + std::string(kSignature) + "&Platform=" + markup + "&Count=0"},
    };
    for (const auto& c : cases) {
        auto res = client->Post(c.path, c.body, "application/x-www-form-urlencoded");
        ASSERT_TRUE(res) << c.path;
        EXPECT_NE(res->body.find("<script>"), std::string::npos) << c.path << ": " << res->body;  // echoed, as text
        // The three headers work together: text/plain makes the browser show the markup as text,
        // nosniff keeps it from guessing HTML from the content, and the sandbox policy bars
        // scripts should the reply be opened as a document after all.
        EXPECT_EQ(res->get_header_value("Content-Type"), "text/plain; charset=UTF-8") << c.path;
        EXPECT_EQ(res->get_header_value("X-Content-Type-Options"), "nosniff") << c.path;
        EXPECT_NE(res->get_header_value("Content-Security-Policy").find("sandbox"), std::string::npos) << c.path;
    }
    auto creative = client->Get("/marloads/ads/1004/icon.png");
    EXPECT_EQ(creative->get_header_value("X-Content-Type-Options"), "nosniff");
}

// The page may run its own files and its own inline code, nothing else.
TEST_F(BackendTest, ServedPageGetsAPolicyOfItsOwnInlineCode) {
    auto folder = std::filesystem::temp_directory_path() / ("zelk-page-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    // The page holds one inline style, one inline script and one script from a file, so each kind
    // of source the policy allows is present. The stream is a temporary, closed at the end of the
    // statement, so the file is complete before the server reads it.
    std::ofstream(folder / "game.html") << "<!doctype html><style>body { margin: 0; }</style><script>var a = 1;</script>"
                                           "<script async src=\"game.js\"></script>";
    std::ofstream(folder / "game.js") << "var b = 2;";
    Restart([&](backend::BackendServer& s) { ASSERT_TRUE(s.ServeFiles(folder.string())); });

    auto page = client->Get("/game.html");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    // A browser enforces every policy it receives, so a second header, such as the sandbox one
    // other replies carry, would narrow what the page may do.
    EXPECT_EQ(page->get_header_value_count("Content-Security-Policy"), 1u);
    std::string policy = page->get_header_value("Content-Security-Policy");
    // The sha256 values are taken over the exact text between the page's inline tags, spaces
    // included. Changing a character of that style or script above means new values here. The file
    // game.js needs no hash, being covered by 'self'.
    for (const char* part :
         {"default-src 'none'", "script-src 'self' 'wasm-unsafe-eval' 'sha256-+dZ6udsWxNVoGfScAq7t5IIF5UJb4F6RhjbN6oe1p4w='",
          "style-src 'self' 'sha256-Pme0qVBbJGACcvHOa2d2xK4uveiPdlWdSipR9gLYAMQ='", "connect-src 'self'", "worker-src 'self'",
          "manifest-src 'self'", "frame-ancestors 'none'"})
        EXPECT_NE(policy.find(part), std::string::npos) << part << " in " << policy;
    EXPECT_EQ(policy.find("unsafe-inline"), std::string::npos) << policy;
    // A bare sandbox would stop the page's own scripts, so the page must go without what the
    // script file's ordinary reply has.
    EXPECT_EQ(policy.find("sandbox"), std::string::npos) << policy;
    EXPECT_EQ(client->Get("/game.js")->get_header_value("Content-Type"), "text/javascript");
    // Fetched as the page's service worker, a script may fetch from this origin, and is no
    // sandboxed document.
    EXPECT_NE(client->Get("/game.js")->get_header_value("Content-Security-Policy").find("sandbox"), std::string::npos);
    // Browsers add this header when they fetch a script to register as a service worker. The same
    // file then gets a different policy, compared here as a whole, so an extra directive fails as
    // well.
    auto worker = client->Get("/game.js", {{"Service-Worker", "script"}});
    ASSERT_TRUE(worker);
    EXPECT_EQ(worker->get_header_value_count("Content-Security-Policy"), 1u);
    EXPECT_EQ(worker->get_header_value("Content-Security-Policy"), "default-src 'none'; connect-src 'self'");
    std::filesystem::remove_all(folder);
}

// Only a folder of the page's files is served, whole names only, and a part of a file is a part.
TEST_F(BackendTest, ServesThePagesFolderOnlyByWholeNamesAndPartsAsParts) {
    auto folder = std::filesystem::temp_directory_path() / ("zelk-build-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder / "site");
    // The Makefile is what makes this look like a build folder. ServeFiles must refuse the folder
    // and say why, yet accept the site folder inside it, so the folder named is judged and not its
    // parents.
    std::ofstream(folder / "Makefile") << "CXX_FLAGS = -I/home/someone/src\n";
    std::ofstream(folder / "site" / "zelkora.html") << "<!doctype html><p>page</p>";
    std::string error;
    EXPECT_FALSE(server->ServeFiles(folder.string(), &error));
    EXPECT_NE(error.find("build folder"), std::string::npos) << error;
    Restart([&](backend::BackendServer& s) { ASSERT_TRUE(s.ServeFiles((folder / "site").string())); });

    // Comes first to show that the folder is being served, so the refusals below are about the
    // names asked for.
    EXPECT_EQ(client->Get("/zelkora.html")->status, 200);
    // %00 decodes to a NUL, at which a C file call would stop reading the name: it would open
    // zelkora.html while the ending says .png. The Makefile lies one level above the served
    // folder. The word "page" is the page's own text, so finding it would mean the file came
    // through.
    for (const char* path : {"/zelkora.html%00.png", "/marloads/ads/1004/icon.png%00.txt", "/Makefile"}) {
        auto res = client->Get(path);
        ASSERT_TRUE(res) << path;
        EXPECT_GE(res->status, 400) << path;
        EXPECT_EQ(res->body.find("page"), std::string::npos) << path;
    }

    // The full file is the yardstick for the parts. It must be longer than 100 bytes, or
    // "bytes=100-" would start past its end.
    const std::string whole = client->Get("/marloads/ads/1004/icon.png")->body;
    ASSERT_GT(whole.size(), 100u);
    // Both ends of a range are included, so 0-9 is ten bytes, and -10 means the last ten. A range
    // starting at the file's size begins one past the last byte and so holds nothing: 416 with an
    // empty body.
    struct Case {
        std::string range;
        int status;
        std::string body;
    } cases[] = {
        {"bytes=100-", 206, whole.substr(100)},
        {"bytes=0-9", 206, whole.substr(0, 10)},
        {"bytes=-10", 206, whole.substr(whole.size() - 10)},
        {"bytes=" + std::to_string(whole.size()) + "-", 416, ""},
    };
    for (const auto& c : cases) {
        auto res = client->Get("/marloads/ads/1004/icon.png", {{"Range", c.range}});
        ASSERT_TRUE(res) << c.range;
        EXPECT_EQ(res->status, c.status) << c.range;
        EXPECT_EQ(res->body, c.body) << c.range;
    }
    // The header gives the first byte, the last byte and the full size, so a 500-byte file would
    // give "bytes 100-499/500".
    EXPECT_EQ(client->Get("/marloads/ads/1004/icon.png", {{"Range", "bytes=100-"}})->get_header_value("Content-Range"),
              "bytes 100-" + std::to_string(whole.size() - 1) + "/" + std::to_string(whole.size()));
    std::filesystem::remove_all(folder);
}

// A socket to the server with `request` sent; what comes back within `milliseconds`.
std::string Exchange(int port, const std::string& request, int milliseconds, std::function<void(int)> meanwhile = {}) {
    int fd = backendtest::Connect(port);
    // The text takes the place of a reply, so a caller's check fails and prints the reason.
    if (fd < 0) return "no connection";
    backendtest::SendAll(fd, request);
    // Called once the request is sent and before reading starts, so a caller can keep sending on
    // the same socket.
    if (meanwhile) meanwhile(fd);
    std::string reply = backendtest::Receive(fd, milliseconds);
    ::close(fd);
    return reply;
}

// A request must arrive within its time, whole; one no route takes is refused before its body.
TEST_F(BackendTest, RequestsArriveInTimeOrAreCutOff) {
    backend::ServerLimits limits;
    // Well below the 2000 ms that the slow cases allow and twice the 300 ms of the quick ones, so
    // the two kinds cannot be confused.
    limits.arrival = std::chrono::milliseconds(600);
    Restart([&](backend::BackendServer& s) { s.SetLimits(limits); });
    const int port = server->port();
    // withinMs is used twice: as the time Exchange waits for a reply and as the bound on the whole
    // exchange.
    struct Case {
        const char* name;
        std::string request;
        bool trickle;  // a header line every 100 ms, never the end
        const char* status;
        int withinMs;
    } cases[] = {
        {"a head that trickles", "GET /getconfig/pubvendors HTTP/1.1\r\nHost: x\r\n", true, " 408 ", 2000},
        {"a head that stops", "GET /getconfig/pubvendors HTTP/1.1\r\nHost: x\r\n", false, " 408 ", 2000},
        {"a body that never comes", "POST /zelk/fetchproject.php HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\nProjectId=1",
         false, " 408 ", 2000},
        {"a PUT without its body", "PUT /zelk/fetchproject.php HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n", false,
         " 405 ", 300},
        {"a POST to no route", "POST /nowhere HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n", false, " 404 ", 300},
    };
    for (const auto& c : cases) {
        auto started = std::chrono::steady_clock::now();
        std::string reply = Exchange(port, c.request, c.withinMs, [&](int fd) {
            for (int i = 0; c.trickle && i < 10; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                ::send(fd, "X: y\r\n", 6, MSG_NOSIGNAL);
            }
        });
        auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
        // "HTTP/1.1" is eight characters long, so the five from index 8 are the status between its
        // two spaces, such as " 408 ".
        EXPECT_EQ(reply.substr(8, 5), c.status) << c.name << ": " << reply;
        // The 405 and 404 cases must be over within 300 ms although their bodies never come, half
        // the arrival limit, so the server cannot have waited for the body before refusing.
        EXPECT_LT(took.count(), c.withinMs) << c.name;
    }
    // A request that arrives in time is answered as ever, and kept alive.
    EXPECT_NE(Exchange(port, "GET /getconfig/pubvendors HTTP/1.1\r\nHost: x\r\n\r\n", 300).find(" 200 "), std::string::npos);
}

// Parts of a file: one, or a few that do not overlap; never many, overlapping or from the end.
TEST_F(BackendTest, FewPartsThatDoNotOverlap) {
    // Builds 17 parts of one byte each: 0-0, 10-10 and so on up to 160-160. None overlap and they
    // are in order, so their number is the only ground for refusing them.
    std::string many = "bytes=0-0";
    for (int i = 1; i < 17; ++i) many += "," + std::to_string(i * 10) + "-" + std::to_string(i * 10);
    // Parts may touch but not share a byte: 0-9 with 10- is accepted, 0-9 with 9-20 is not, as
    // both hold byte 9. Their order is free. A part counted from the end, like -5, is refused
    // beside another one, though alone it is served.
    const std::pair<std::string, int> cases[] = {
        {"bytes=0-", 206},        {"bytes=0-9,20-29", 206},
        {"bytes=20-29,0-9", 206}, {"bytes=0-9,10-", 206},
        {"bytes=0-9,5-14", 416},  {"bytes=0-,0-", 416},
        {"bytes=0-,10-19", 416},  {"bytes=0-9,-5", 416},
        {"bytes=0-9,9-20", 416},  {many, 416},
    };
    for (const auto& [range, status] : cases) {
        auto res = client->Get("/marloads/ads/1004/icon.png", {{"Range", range}});
        ASSERT_TRUE(res) << range;
        EXPECT_EQ(res->status, status) << range;
    }
}

TEST_F(BackendTest, ConsentRegionAnswer) {
    auto res = client->Get("/getconfig/pubvendors");
    ASSERT_TRUE(res);
    // Compares the whole object, so an extra member in the answer fails as well.
    EXPECT_EQ(Json::parse(res->body), (Json{{"is_request_in_eea_or_unknown", false}}));
}

TEST_F(BackendTest, FaultsApplyPerPathAndCanBeSetOverHttp) {
    // The star covers every path that begins this way. The icon of 1002 then matches both faults,
    // and the one set for its exact path has to be the one applied.
    server->SetFault("/marloads/ads/*", backend::Fault{backend::FaultKind::ServerError});
    // The values are the kind, the milliseconds and the bytes, so this fault answers 200 with a
    // body of ten bytes in place of the picture.
    server->SetFault("/marloads/ads/1002/icon.png", backend::Fault{backend::FaultKind::Garbage, 0, 10});
    EXPECT_EQ(client->Get("/marloads/ads/1003/icon.png")->status, 500);
    auto exact = client->Get("/marloads/ads/1002/icon.png");
    EXPECT_EQ(exact->status, 200);
    EXPECT_EQ(exact->body.size(), 10u);
    EXPECT_EQ(client->Get("/getconfig/pubvendors")->status, 200);  // other paths untouched

    server->ClearFaults();
    // Each request to a /_dev path needs this header; without it the answer is 403.
    const httplib::Headers control = {{"X-Zelkora-Dev", "1"}};
    auto set = client->Post("/_dev/fault", control, "path=%2Fgetconfig%2Fpubvendors&fault=status500",
                            "application/x-www-form-urlencoded");
    ASSERT_TRUE(set);
    EXPECT_EQ(set->status, 200);
    EXPECT_EQ(client->Get("/getconfig/pubvendors")->status, 500);
    // A fault text that cannot be parsed is refused with 400, so a typing error does not pass for
    // a fault that was set.
    EXPECT_EQ(client->Post("/_dev/fault", control, "path=x&fault=bogus", "application/x-www-form-urlencoded")->status, 400);
    client->Post("/_dev/clear-faults", control, "", "application/x-www-form-urlencoded");
    EXPECT_EQ(client->Get("/getconfig/pubvendors")->status, 200);

    auto log = client->Get("/_dev/requests", control);
    ASSERT_TRUE(log);
    // The text looked for has no spaces, so the log has to be written as compact JSON with the
    // path under this key.
    EXPECT_NE(log->body.find("\"path\":\"/getconfig/pubvendors\""), std::string::npos);
}

// A page of another site, on this machine, posts a form or a no-cors fetch (no header of its
// own), or reaches the server under a name of its own resolved to 127.0.0.1.
TEST_F(BackendTest, DevelopmentControlsAnswerNoOtherSite) {
    const std::string port = std::to_string(server->port());
    // Three things must hold together for a 200: the header has the value 1, Host is a loopback
    // name with this server's port, and Origin, when sent, is a loopback origin with that port. A
    // missing Origin is accepted, as a command-line tool sends none. A page of the right origin is
    // still refused without the header.
    struct Case {
        const char* name;
        httplib::Headers headers;
        int status;
    } cases[] = {
        {"a form post", {{"Origin", "http://other.example"}}, 403},
        {"a no-cors fetch from a page of this origin", {{"Origin", "http://127.0.0.1:" + port}}, 403},
        {"a rebound name", {{"X-Zelkora-Dev", "1"}, {"Host", "other.example:" + port}}, 403},
        {"another port", {{"X-Zelkora-Dev", "1"}, {"Host", "127.0.0.1:1"}}, 403},
        {"another site's page with the header", {{"X-Zelkora-Dev", "1"}, {"Origin", "http://other.example"}}, 403},
        {"an opaque origin", {{"X-Zelkora-Dev", "1"}, {"Origin", "null"}}, 403},
        {"the header with another value", {{"X-Zelkora-Dev", "yes"}}, 403},
        {"a tool on this machine", {{"X-Zelkora-Dev", "1"}}, 200},
        {"the game's own page", {{"X-Zelkora-Dev", "1"}, {"Origin", "http://127.0.0.1:" + port}}, 200},
        {"localhost", {{"X-Zelkora-Dev", "1"}, {"Host", "localhost:" + port}}, 200},
    };
    for (const auto& c : cases) {
        // The drop fault is used because it is easy to see from outside: if it was set, the next
        // request to that path gets no reply at all.
        auto fault = client->Post("/_dev/fault", c.headers, "path=%2Fgetconfig%2Fpubvendors&fault=drop",
                                  "application/x-www-form-urlencoded");
        ASSERT_TRUE(fault) << c.name;
        EXPECT_EQ(fault->status, c.status) << c.name << ": " << fault->body;
        auto consent = client->Get("/getconfig/pubvendors");
        // A refused request must also have had no effect. With 403 the consent request is
        // answered; with 200 it is dropped, so consent is empty.
        EXPECT_EQ(bool(consent), c.status != 200) << c.name << ": the fault was set";
        // Called on the server object, since the HTTP route is refused in the 403 cases. It keeps
        // a fault from reaching the next case.
        server->ClearFaults();
        auto log = client->Get("/_dev/requests", c.headers);
        ASSERT_TRUE(log) << c.name;
        EXPECT_EQ(log->status, c.status) << c.name;
        EXPECT_EQ(client->Post("/_dev/clear-faults", c.headers, "", "text/plain")->status, c.status) << c.name;
    }
}

// A page of another site may post a form to any path. A body the server refuses unread must
// end the connection: read as the next request it would carry the control header, a loopback
// Host and no Origin.
TEST_F(BackendTest, ARefusedBodyIsNeverReadAsARequest) {
    const std::string port = std::to_string(server->port());
    const std::string form = "path=%2Fgetconfig%2Fpubvendors&fault=drop";
    // A complete request that would pass every check of the controls: the header, a loopback Host
    // with the right port, and no Origin. Its own Content-Length is exact, so if the server ever
    // read it as a request, the fault would be set.
    const std::string control = "POST /_dev/fault HTTP/1.1\r\nHost: 127.0.0.1:" + port +
                                "\r\nX-Zelkora-Dev: 1\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                                std::to_string(form.size()) + "\r\n\r\n" + form;
    // Four ways to be refused before the body is read: a NUL in the name, a path without a route,
    // a method the path does not take, and a GET that brings a body.
    for (const char* head : {"POST /zelk/fetchproject.php%00 HTTP/1.1", "POST /nowhere HTTP/1.1",
                             "PUT /zelk/fetchproject.php HTTP/1.1", "GET /zelkora.html%00 HTTP/1.1"}) {
        // The outer Content-Length spans exactly the inner request, so the framing is correct. The
        // inner one can only be taken for a request if the server answers early, leaves the body
        // unread and keeps the connection open.
        const std::string request =
            std::string(head) + "\r\nHost: 127.0.0.1:" + port +
            "\r\nOrigin: http://other.example\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(control.size()) +
            "\r\n\r\n" + control;
        const std::string reply = Exchange(server->port(), request, 500);
        // A second reply on the same socket would land in this text too, so a 200 anywhere in it
        // means the inner request was carried out.
        EXPECT_EQ(reply.find("HTTP/1.1 200"), std::string::npos) << head << ": " << reply;
        EXPECT_NE(reply.find("\r\nConnection: close\r\n"), std::string::npos) << head << ": " << reply;
        // Asks on another connection whether the fault took hold, since a drop would leave this
        // request without a reply.
        auto consent = client->Get("/getconfig/pubvendors");
        EXPECT_TRUE(consent) << head << ": the body set a fault";
        server->ClearFaults();
    }
}

TEST(BackendControls, LoopbackHostsAndOrigins) {
    const std::tuple<const char*, int, bool> hosts[] = {
        {"127.0.0.1:8080", 8080, true},
        {"127.9.9.9:8080", 8080, true},
        {"localhost:8080", 8080, true},
        {"[::1]:8080", 8080, true},
        {"127.0.0.1", 80, true},
        {"127.0.0.1", 8080, false},
        {"127.0.0.1:80", 8080, false},
        {"evil.example:8080", 8080, false},
        {"127.0.0.1.evil.example:8080", 8080, false},
        {"192.168.1.2:8080", 8080, false},
        {"[::1]8080", 8080, false},
        {"", 8080, false},
        {"localhost:8080x", 8080, false},
    };
    for (const auto& [host, port, loopback] : hosts) EXPECT_EQ(backend::IsLoopbackHost(host, port), loopback) << host;
    EXPECT_TRUE(backend::IsLoopbackOrigin("http://127.0.0.1:8080", 8080));
    // An origin needs the plain http scheme as well as a loopback host, so https, a missing scheme
    // and the "null" of an opaque origin all fail.
    for (const char* origin : {"https://127.0.0.1:8080", "null", "http://evil.example:8080", "127.0.0.1:8080"})
        EXPECT_FALSE(backend::IsLoopbackOrigin(origin, 8080)) << origin;
}

TEST(FaultTest, ParsesTextForms) {
    using backend::FaultKind;
    // The numbers are what parsing must yield, defaults included: garbage without a size gives 512
    // bytes, and trickle without one gives 16.
    struct Case {
        const char* text;
        FaultKind kind;
        int milliseconds;
        size_t bytes;
        bool chunked;
    } cases[] = {
        {"delay:250", FaultKind::Delay, 250, 0, false},
        {"status500", FaultKind::ServerError, 0, 0, false},
        {"drop", FaultKind::Drop, 0, 0, false},
        {"truncate", FaultKind::Truncate, 0, 0, false},
        {"garbage", FaultKind::Garbage, 0, 512, false},
        {"garbage:64", FaultKind::Garbage, 0, 64, false},
        {"trickle:100", FaultKind::Trickle, 100, 16, false},
        {"trickle:100:4", FaultKind::Trickle, 100, 4, false},
        {"oversize:1048576", FaultKind::Oversize, 0, 1048576, false},
        {"oversize:10:chunked", FaultKind::Oversize, 0, 10, true},
        {"redirect:307:http://127.0.0.1:9/zelk/fetchproject.php", FaultKind::Redirect, 0, 0, false},
    };
    for (const auto& c : cases) {
        auto fault = backend::ParseFault(c.text);
        ASSERT_TRUE(fault) << c.text;
        EXPECT_EQ(fault->kind, c.kind) << c.text;
        EXPECT_EQ(fault->milliseconds, c.milliseconds) << c.text;
        EXPECT_EQ(fault->bytes, c.bytes) << c.text;
        EXPECT_EQ(fault->chunked, c.chunked) << c.text;
        // Describe must write a text that ParseFault reads back. Only the kind is compared on this
        // round trip.
        EXPECT_EQ(backend::ParseFault(backend::Describe(*fault))->kind, c.kind) << c.text;
    }
    // The target has colons of its own, so only the first two may split the text and the rest must
    // stay whole, port included.
    EXPECT_EQ(backend::ParseFault("redirect:308:https://a.example:8443/x")->location, "https://a.example:8443/x");
    EXPECT_EQ(backend::ParseFault("redirect:308:https://a.example:8443/x")->status, 308);
    // Each text breaks one rule: a number missing, negative or not a number, a part too many, an
    // unknown status or mode, nothing at all, a status that is no redirect, or a redirect without
    // a target.
    for (const char* text : {"delay", "delay:-5", "delay:1:2", "status404", "oversize:10:gzip", "", "trickle:x",
                             "redirect:200:http://a.example/", "redirect:307"}) {
        // New in every round, so a message left by the previous text cannot satisfy the check that
        // this one gave a reason.
        std::string error;
        EXPECT_FALSE(backend::ParseFault(text, &error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

// The development controls (faults, the request log) answer this machine's peers only.
TEST(BackendControls, OnlyThisMachineIsALoopbackPeer) {
    const std::pair<const char*, bool> cases[] = {
        {"127.0.0.1", true}, {"127.1.2.3", true},        {"::1", true},      {"::ffff:127.0.0.1", true}, {"192.168.1.20", false},
        {"10.0.0.1", false}, {"::ffff:10.0.0.1", false}, {"fe80::1", false}, {"1270.0.0.1", false},      {"", false},
    };
    for (const auto& [address, loopback] : cases) EXPECT_EQ(backend::IsLoopbackPeer(address), loopback) << address;
}

TEST(FormTest, DecodesInWireOrder) {
    // A plus becomes a space and %21 an exclamation mark, while the malformed %zz stays as it is.
    // A name without "=" gets an empty value, just like "empty=". Both b fields are kept, in the
    // order sent, so the result is a list of pairs and not a map.
    auto fields = backend::ParseForm("b=2&a=x+y%21&empty=&flag&b=%zz");
    std::vector<std::pair<std::string, std::string>> expected = {
        {"b", "2"}, {"a", "x y!"}, {"empty", ""}, {"flag", ""}, {"b", "%zz"}};
    EXPECT_EQ(fields, expected);
}

}  // namespace
