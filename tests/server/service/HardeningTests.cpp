// What one client may hold of zelkora-server, the client address the balancer names, the access
// log, and replies rebuilt when the catalogue changes.
#include <gtest/gtest.h>
#include <httplib.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/server/service/ServerFixture.h"
#include "tests/tools/backend/RawSocket.h"

namespace {

namespace fs = std::filesystem;
using backendtest::Connect;
using backendtest::Receive;
using backendtest::SendAll;
using namespace std::chrono_literals;

// Starts one server with very small limits and talks to it over raw sockets, so that malformed,
// oversized and unfinished requests can be sent as they are. The HardeningTest cases share that
// server, its token buckets and its access log, and therefore use different loopback or client
// addresses to keep out of each other's limits. The log is read last, because reading it stops the
// server. The catalogue test is apart from this: it runs its own server on a copy of the catalogue
// that it can edit.
constexpr const char* kHardeningSig = "MWSIG-7f3a9c2e5b8d4016a2c7e9f1b3d5a8c04e61";
// The one peer address from which the server expects a PROXY header. Connections from other
// 127.0.0.x addresses count as clients themselves.
constexpr const char* kBalancer = "127.0.0.2";

// HTTP/1.1 keeps a connection open unless told otherwise, so the default lets several of these be
// joined into one string and sent together. A lone request passes close to have the server end the
// connection after its reply.
std::string Post(const std::string& body, bool close = false) {
    return "POST /zelk/fetchadplacements.php HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n" +
           std::string(close ? "Connection: close\r\n" : "") + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
           body;
}
// Has no Version field, which fetchproject.php wants; the log test appends it.
const std::string kForm = std::string("ProjectId=1001&Signature=") + kHardeningSig + "&Platform=Google";

// Moves on by one character after each hit, so overlapping matches count too.
int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The server and what it remembers live for the whole suite. A new test should use a client
// address no other test uses, or it may find that bucket already spent.
class HardeningTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The process id keeps test runs going on side by side out of each other's folder.
        dir = new fs::path(fs::temp_directory_path() / ("zelk-server-test-" + std::to_string(::getpid())));
        fs::create_directories(*dir);
        logFd = ::open((*dir / "access.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        server::ListenOptions o;
        o.proxyFrom = {kBalancer};
        // The "head too large" case exceeds this with 2000 bytes of padding in one header.
        o.headBytes = 1024;
        // The oversized bodies announce 10000 bytes, or a chunk of 0x2000, which is 8192.
        o.bodyBytes = 4096;
        // How long a request may take to come in. The case that sends 10 of its 50 body bytes runs
        // into it and gets 408.
        o.arrival = 300ms;
        o.connectionsPerAddress = 3;
        o.rate = {1, 3, 1000};  // three at once, then one a second
        o.accessLogFd = logFd;
        o.metricsPort = 0;
        running = new servertest::RunningServer;
        ASSERT_TRUE(running->Start(ZELK_BACKEND_CATALOG, o));
        port = running->http->port();
    }
    static void TearDownTestSuite() {
        // The server goes first because it writes to logFd; the descriptor is closed after it, and
        // the folder removed last.
        delete running;
        ::close(logFd);
        fs::remove_all(*dir);
        delete dir;
    }
    // The reply to `request` on a connection from `from` that names `client` in a PROXY line.
    static std::string Exchange(const std::string& client, const std::string& request, const char* from = kBalancer) {
        int fd = Connect(port, from);
        // EXPECT rather than ASSERT, because ASSERT returns without a value and this function
        // returns a string.
        EXPECT_GE(fd, 0);
        // An empty client sends no PROXY line at all, which suits a direct connection and also
        // tests a balancer that leaves it out.
        std::string proxy = client.empty() ? "" : "PROXY TCP4 " + client + " 127.0.0.1 40000 80\r\n";
        SendAll(fd, proxy + request);
        std::string reply = Receive(fd, 1500);
        ::close(fd);
        return reply;
    }
    // No Exchange can follow this call, since the server no longer listens.
    static std::string Log() {
        running->http->Stop();  // flushes every thread's lines
        std::ifstream in(*dir / "access.log");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static fs::path* dir;
    static int logFd;
    static int port;
    static servertest::RunningServer* running;
};
fs::path* HardeningTest::dir = nullptr;
int HardeningTest::logFd = -1;
int HardeningTest::port = 0;
servertest::RunningServer* HardeningTest::running = nullptr;

TEST_F(HardeningTest, OversizedSlowAndStrayRequestsAreRefused) {
    struct Case {
        const char* name;
        std::string request;
        const char* status;
    } cases[] = {
        {"head too large", "GET /healthz HTTP/1.1\r\nHost: x\r\nX-Pad: " + std::string(2000, 'a') + "\r\n\r\n", "431"},
        {"too many header lines",
         [] {
             std::string r = "GET /healthz HTTP/1.1\r\n";
             // These lines come to 970 bytes and the whole head to 995, under the 1024 allowed, so
             // the 431 is for the number of lines and not for their size.
             for (int i = 0; i < 120; ++i) r += "X" + std::to_string(i) + ": 1\r\n";
             return r + "\r\n";
         }(),
         "431"},
        {"body too large",
         "POST /zelk/fetchproject.php HTTP/1.1\r\nHost: x\r\nContent-Length: 10000\r\n\r\n" + std::string(5000, 'a'), "413"},
        {"chunked body too large",
         "POST /zelk/fetchproject.php HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n2000\r\n" +
             std::string(0x2000, 'a'),
         "413"},
        {"a body to no route", "POST /upload HTTP/1.1\r\nHost: x\r\nContent-Length: 1000000\r\n\r\nabc", "404"},
        {"a request that never ends",
         "POST /zelk/fetchproject.php HTTP/1.1\r\nHost: x\r\nContent-Length: 50\r\n\r\nProjectId=", "408"},
        {"garbage", "\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03 hello\r\n\r\n", "400"},
        {"a NUL in the path", std::string("GET /healthz%00.png HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"), "404"},
    };
    for (const auto& c : cases) {
        // Sent directly from an address that is not the balancer, so no PROXY line is due.
        std::string reply = Exchange("", c.request, "127.0.0.1");
        // Twelve characters are "HTTP/1.1 " and the three digits of the status. An empty reply
        // simply compares unequal.
        EXPECT_EQ(reply.substr(0, 12), std::string("HTTP/1.1 ") + c.status) << c.name << ": " << reply.substr(0, 80);
    }
    // The server is still there for everyone else.
    EXPECT_NE(Exchange("", Post(kForm, true), "127.0.0.5").find("\"Data\""), std::string::npos);
}

TEST_F(HardeningTest, TheBalancerNamesTheClientAndEachClientHasItsOwnBucket) {
    // Four requests of one client on one connection: three pass, the fourth waits its turn, and
    // the connection stays usable (its body was read): a health check after it is answered.
    std::string four =
        Post(kForm) + Post(kForm) + Post(kForm) + Post(kForm) + "GET /healthz HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
    // The PROXY line goes out once, ahead of everything, and names the client for all five
    // requests on the connection.
    std::string reply = Exchange("198.51.100.9", four);
    // Three forms and the health check, which is answered although the bucket is empty by then.
    EXPECT_EQ(Count(reply, "HTTP/1.1 200"), 4) << reply;
    EXPECT_EQ(Count(reply, "HTTP/1.1 429"), 1) << reply;
    // At one token a second, the next is at most a second away.
    EXPECT_NE(reply.find("Retry-After: 1"), std::string::npos);
    EXPECT_NE(reply.find("ok "), std::string::npos);
    // Another client through the same balancer is not held back.
    EXPECT_EQ(Exchange("198.51.100.10", Post(kForm, true)).substr(0, 12), "HTTP/1.1 200");
    // From the balancer, a connection without a PROXY header is dropped unanswered.
    EXPECT_EQ(Exchange("", Post(kForm, true)), "");
    // From anyone else a PROXY line is no request (and names no one).
    EXPECT_EQ(Exchange("203.0.113.5", Post(kForm, true), "127.0.0.3").substr(0, 12), "HTTP/1.1 400");
}

TEST_F(HardeningTest, OneAddressHoldsAFewConnectionsAtMost) {
    int held[3];
    for (int& fd : held) {
        fd = Connect(port, "127.0.0.4");
        ASSERT_GE(fd, 0);
    }
    // Connect can return before the server has taken the connection in, and a fourth one sent at
    // once might be counted too early. The wait stays well below the 300 ms arrival limit.
    std::this_thread::sleep_for(50ms);  // accepted and counted
    std::string reply = Exchange("", Post(kForm, true), "127.0.0.4");
    EXPECT_EQ(reply.substr(0, 12), "HTTP/1.1 503") << reply;
    for (int fd : held) ::close(fd);
}

// Tests of a suite run in the order they are defined unless told otherwise, so this one also has
// to stay below the other HardeningTest cases.
TEST_F(HardeningTest, ZzAccessLogNamesTheClientAndMasksTheSignature) {
    // (Named to run last: reading the log stops the server.)
    Exchange("198.51.100.77", Post(kForm, true));
    // A game's start, and one with a wrong signature: the console counts the first only.
    auto start = [](const std::string& form) {
        // Sends no Content-Type, unlike Post; the log must still name the platform given in the
        // form.
        return "POST /zelk/fetchproject.php HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Length: " +
               std::to_string(form.size()) + "\r\n\r\n" + form;
    };
    Exchange("198.51.100.78", start(kForm + "&Version=1"));
    Exchange("198.51.100.79", start("ProjectId=1001&Signature=MWSIG-wrong&Platform=Apple&Version=1"));
    std::string log = Log();
    EXPECT_EQ(log.find(kHardeningSig), std::string::npos);
    EXPECT_EQ(log.find("MWSIG"), std::string::npos);
    std::istringstream lines(log);
    std::string line;
    bool found = false;
    while (std::getline(lines, line)) {
        // With exceptions off, a line that is not JSON comes back as a discarded value and the
        // next check can show it. The log holds the lines of the earlier tests too, so those must
        // parse as well.
        auto entry = nlohmann::json::parse(line, nullptr, false);
        ASSERT_FALSE(entry.is_discarded()) << line;
        if (entry.value("client", "") == "198.51.100.77") {
            found = true;
            EXPECT_EQ(entry["signature"], "***");
            EXPECT_EQ(entry["project"], "1001");
            EXPECT_EQ(entry["status"], 200);
        }
        if (entry.value("client", "") == "198.51.100.78") {
            EXPECT_EQ(entry.value("platform", ""), "Google");
            EXPECT_FALSE(entry.contains("refused")) << line;
        }
        if (entry.value("client", "") == "198.51.100.79") {
            EXPECT_EQ(entry.value("platform", ""), "Apple");
            EXPECT_EQ(entry.value("refused", false), true) << line;
        }
    }
    // Without a line for this client the checks inside the loop would never have run.
    EXPECT_TRUE(found) << log;
}

TEST(CatalogueChange, RepliesAreRebuiltAndABrokenCatalogueKeepsTheLastOnes) {
    fs::path dir = fs::temp_directory_path() / ("zelk-server-change-" + std::to_string(::getpid()));
    // Copying does not overwrite files by default, so a folder left under the same process id
    // would make it fail.
    fs::remove_all(dir);
    fs::copy(ZELK_BACKEND_CATALOG, dir, fs::copy_options::recursive);
    servertest::RunningServer running;
    ASSERT_TRUE(running.Start(dir.string()));
    running.kit->StartWatching(50ms);
    httplib::Client client("127.0.0.1", running.http->port());
    auto project = [&] {
        auto res = client.Post("/zelk/fetchproject.php",
                               std::string("ProjectId=1001&Signature=") + kHardeningSig + "&Version=1&Platform=UDP",
                               "application/x-www-form-urlencoded");
        // A failed request gives an empty string, which waitFor takes as not there yet.
        return res ? res->body : std::string();
    };
    ASSERT_NE(project().find("\"TestAds\":true"), std::string::npos);
    auto replace = [&](const std::string& from, const std::string& to) {
        std::ifstream in(dir / "projects.json");
        std::stringstream text;
        text << in.rdbuf();
        std::string s = text.str();
        // Only the first match is replaced, and a text that is absent fails the test instead of
        // leaving the file as it was.
        auto at = s.find(from);
        ASSERT_NE(at, std::string::npos);
        s.replace(at, from.size(), to);
        // The temporary stream closes at the end of the statement, so the new text is written out
        // before replace returns.
        std::ofstream(dir / "projects.json", std::ios::trunc) << s;
    };
    auto waitFor = [&](const std::string& what) {
        // Gives up after 200 tries 25 ms apart, about five seconds plus the requests.
        for (int i = 0; i < 200; ++i) {
            if (project().find(what) != std::string::npos) return true;
            std::this_thread::sleep_for(25ms);
        }
        return false;
    };
    replace("\"TestAds\": true", "\"TestAds\": false");
    EXPECT_TRUE(waitFor("\"TestAds\":false"));
    // Read once the good edit is being served, so that only the broken one could still move it.
    auto generation = running.kit->Generation();
    replace("\"Projects\"", "\"Projects\" oops");  // no longer JSON
    // Six watch intervals of 50 ms. There is nothing to poll for, as the reply is expected to stay
    // the same.
    std::this_thread::sleep_for(300ms);
    EXPECT_NE(project().find("\"TestAds\":false"), std::string::npos);  // still served from memory
    EXPECT_EQ(running.kit->Generation(), generation);
    // Shows that the counter is listed at all. The next check, that it is not 0, would also pass
    // if it were missing.
    EXPECT_NE(running.metrics->Text().find("zelkora_catalogue_rebuilds_total{result=\"failed\"} "), std::string::npos);
    EXPECT_EQ(running.metrics->Text().find("zelkora_catalogue_rebuilds_total{result=\"failed\"} 0"), std::string::npos);
    fs::remove_all(dir);
}

}  // namespace
