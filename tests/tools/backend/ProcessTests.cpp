// The executable as the game's launcher and the tests run it.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/tools/backend/RawSocket.h"

extern char** environ;

namespace {

// A running backend process. `out` is the read end of one pipe that carries both its stdout and
// stderr; the test closes it and reaps `pid` with Wait.
struct Child {
    pid_t pid = -1;
    int out = -1;
};

Child Spawn(std::vector<std::string> args, char** environment = environ) {
    int pipeFds[2];
    EXPECT_EQ(::pipe(pipeFds), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    args.insert(args.begin(), ZELK_BACKEND_EXECUTABLE);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    Child child;
    EXPECT_EQ(posix_spawn(&child.pid, argv[0], &actions, nullptr, argv.data(), environment), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    child.out = pipeFds[0];
    return child;
}

// Reads byte by byte so nothing after the newline is taken from the pipe. Blocks until a line or
// end of file, and returns a partial line in the latter case.
std::string ReadLine(int fd) {
    std::string line;
    char c;
    while (::read(fd, &c, 1) == 1 && c != '\n') line.push_back(c);
    return line;
}

std::string ReadAll(int fd) {
    std::string text;
    char buffer[512];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, n);
    return text;
}

// Reaps the child. Gives its exit code, or -1 when a signal killed it, so a 0 after SIGTERM shows
// that the program handled the signal.
int Wait(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Some IPv4 address of this machine other than loopback, if it has one.
std::optional<in_addr> OtherLocalAddress() {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return std::nullopt;
    std::optional<in_addr> found;
    for (ifaddrs* a = list; a && !found; a = a->ifa_next) {
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
        in_addr address = reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr;
        if ((ntohl(address.s_addr) >> 24) != 127) found = address;
    }
    ::freeifaddrs(list);
    return found;
}

// The server in a child process under a resource limit, so a request that costs it without
// bound ends that child, never the machine.
class LimitedServer {
public:
    explicit LimitedServer(std::vector<std::string> args = {}) {
        // One allocation arena: each worker's own would reserve address space of its own.
        static std::vector<std::string> environment = [] {
            std::vector<std::string> env{"MALLOC_ARENA_MAX=1"};
            for (char** e = environ; *e; ++e) env.emplace_back(*e);
            return env;
        }();
        static std::vector<char*> envp = [] {
            std::vector<char*> p;
            for (auto& e : environment) p.push_back(e.data());
            p.push_back(nullptr);
            return p;
        }();
        args.insert(args.begin(), {"--port", "0", "--catalog", ZELK_BACKEND_CATALOG});
        child_ = Spawn(args, envp.data());
        const std::string prefix = "zelkora-backend listening on http://127.0.0.1:";
        std::string line = ReadLine(child_.out);
        if (line.rfind(prefix, 0) == 0) port_ = std::stoi(line.substr(prefix.size()));
        // Its workers exist once it has answered.
        if (port_ > 0) httplib::Client("127.0.0.1", port_).Get("/getconfig/pubvendors");
    }
    ~LimitedServer() {
        ::kill(child_.pid, SIGKILL);
        Wait(child_.pid);
        ::close(child_.out);
    }
    int port() const { return port_; }
    // Address space past what it holds now; CPU seconds in all.
    void LimitMemory(size_t extraBytes) {
#if defined(__SANITIZE_ADDRESS__)
        // The address sanitizer's allocator maps and quarantines memory of its own, past any
        // such limit; there the cases run unlimited.
        (void)extraBytes;
#else
        Limit(RLIMIT_AS, VmSize() + extraBytes);
#endif
    }
    void LimitCpu(rlim_t seconds) { Limit(RLIMIT_CPU, seconds); }
    bool Alive() const {
        int status = 0;
        return ::waitpid(child_.pid, &status, WNOHANG) == 0;
    }
    size_t VmSize() const {
        std::ifstream in("/proc/" + std::to_string(child_.pid) + "/status");
        std::string key;
        size_t kilobytes = 0;
        while (in >> key)
            if (key == "VmSize:" && in >> kilobytes) break;
        return kilobytes * 1024;
    }

private:
    void Limit(__rlimit_resource resource, rlim_t value) {
        rlimit limit{value, value};
        ASSERT_EQ(::prlimit(child_.pid, resource, &limit, nullptr), 0);
    }
    Child child_;
    int port_ = -1;
};

using backendtest::Connect;
using backendtest::Receive;
using backendtest::SendAll;

TEST(BackendProcessTest, PicksAFreePortServesLoopbackOnlyAndStopsOnTerm) {
    Child child = Spawn({"--port", "0", "--catalog", ZELK_BACKEND_CATALOG, "--fault", "/zelk/*=status500"});
    const std::string prefix = "zelkora-backend listening on http://127.0.0.1:";
    // Reading the announcement also waits for start-up, so the requests below need no retry.
    std::string line = ReadLine(child.out);
    ASSERT_EQ(line.rfind(prefix, 0), 0u) << line;
    int port = std::stoi(line.substr(prefix.size()));
    ASSERT_GT(port, 0);

    {
        httplib::Client client("127.0.0.1", port);
        auto consent = client.Get("/getconfig/pubvendors");
        ASSERT_TRUE(consent);
        EXPECT_EQ(consent->status, 200);
        auto faulty = client.Post("/zelk/fetchproject.php", "", "application/x-www-form-urlencoded");
        ASSERT_TRUE(faulty);
        EXPECT_EQ(faulty->status, 500);  // the fault given on the command line
    }
    // Skipped on a machine that has only loopback. Otherwise the same port on another local
    // address must refuse the connection.
    if (auto other = OtherLocalAddress()) {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr = *other;
        address.sin_port = htons(static_cast<uint16_t>(port));
        EXPECT_NE(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    }

    ::kill(child.pid, SIGTERM);
    EXPECT_EQ(Wait(child.pid), 0);
    ::close(child.out);
}

TEST(BackendProcessTest, BadStartsExplainThemselves) {
    // Bad arguments exit with 2, a catalogue that cannot be loaded with 1.
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        const char* message;
    } cases[] = {
        {{"--port", "70000"}, 2, "--port needs"},
        {{"--fault", "/zelk/fetchproject.php=explode"}, 2, "fault \"explode\""},
        {{"--catalog", "/nonexistent/catalog"}, 1, "cannot load the catalogue"},
        {{"--frobnicate"}, 2, "unknown argument"},
    };
    for (const auto& c : cases) {
        Child child = Spawn(c.args);
        // Read to the end before waiting: a child blocked on a full pipe would not exit, and Wait
        // would hang.
        std::string output = ReadAll(child.out);
        EXPECT_EQ(Wait(child.pid), c.exitCode) << output;
        EXPECT_NE(output.find(c.message), std::string::npos) << output;
        ::close(child.out);
    }
}

// One request naming 50,000 promoted games: the work grows with the ids, not their square
// (it took 4 s of CPU).
TEST(BackendProcessTest, CreativeListOfManyIdsTakesOnePass) {
    LimitedServer server;
    ASSERT_GT(server.port(), 0);
    server.LimitCpu(1);
    const int count = 50000;
    std::string body = "Signature=MWSIG-7f3a9c2e5b8d4016a2c7e9f1b3d5a8c04e61&Platform=Google&Count=" + std::to_string(count);
    for (int i = 1; i <= count; ++i) body += "&ProjectId" + std::to_string(i) + "=" + std::to_string(1002 + i % 4);
    httplib::Client client("127.0.0.1", server.port());
    client.set_read_timeout(30, 0);
    // The library caps form bodies at 8 KB; the fields are read from a body of any type.
    auto res = client.Post("/marloads/scripts/fetchcpadurl.php", body, "text/plain");
    ASSERT_TRUE(res) << "no reply: the server ran out of its CPU time";
    EXPECT_EQ(res->status, 200);
    EXPECT_NE(res->body.find("\"FileLink\""), std::string::npos) << res->body.substr(0, 200);
    EXPECT_TRUE(server.Alive());
}

// Bodies of control bytes, each six times its size as JSON, logged and listed: the log keeps
// the newest within its bytes and the listing goes out a line at a time (400 such bodies took
// 884 MB).
TEST(BackendProcessTest, RequestLogIsBoundedInBytes) {
    LimitedServer server;
    ASSERT_GT(server.port(), 0);
    server.LimitMemory(192 * 1024 * 1024);
    httplib::Client client("127.0.0.1", server.port());
    client.set_read_timeout(30, 0);
    const int posts = 300;
    int answered = 0;
    for (int i = 0; i < posts; ++i) {
        std::string body = "n=" + std::to_string(i) + "&" + std::string(1000 * 1000, '\x01');
        auto res = client.Post("/zelk/fetchproject.php", body, "text/plain");
        if (res && res->status == 200) ++answered;
    }
    EXPECT_EQ(answered, posts);
    size_t bytes = 0;
    std::string lineStart;  // the first bytes of the last line begun
    bool atStart = true;
    auto log = client.Get("/_dev/requests", {{"X-Zelkora-Dev", "1"}}, [&](const char* data, size_t length) {
        bytes += length;
        for (size_t i = 0; i < length; ++i) {
            if (atStart && data[i] != '\n') lineStart.clear();
            atStart = data[i] == '\n';
            if (!atStart && lineStart.size() < 100) lineStart.push_back(data[i]);
        }
        return true;
    });
    ASSERT_TRUE(log);
    EXPECT_EQ(log->status, 200);
    EXPECT_LT(bytes, 64u * 1024 * 1024);
    EXPECT_EQ(lineStart.rfind(
                  "{\"method\":\"POST\",\"path\":\"/zelk/fetchproject.php\",\"body\":\"n=" + std::to_string(posts - 1) + "&", 0),
              0u)
        << lineStart;
    EXPECT_TRUE(server.Alive());
}

// Requests whose head, body or parts would grow the server's memory without bound, each
// against a server with 256 MB to spare: a million headers took 185 MB, 89 MB of header lines
// aborted a server under 1.5 GB, a chunked body of 1.6 GB took 2 GB in 4.5 s, fifty parts of
// "0-" of the module made a reply fifty times its size.
TEST(BackendProcessTest, HeadsBodiesAndPartsCannotGrowMemoryWithoutBound) {
    auto folder = std::filesystem::temp_directory_path() / ("zelk-ranges-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "zelkora.wasm", std::ios::binary) << std::string(4 << 20, 'w');
    std::string manyParts = "bytes=0-";
    for (int i = 0; i < 300; ++i) manyParts += ",0-";

    auto lines = [](size_t count, const std::string& line) {
        std::string head = "GET /getconfig/pubvendors HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        head.reserve(head.size() + count * (line.size() + 2));
        for (size_t i = 0; i < count; ++i) head += line + "\r\n";
        return head + "\r\n";
    };
    struct Case {
        const char* name;
        std::function<std::string()> request;  // made when sent: some are large
        const char* status;
    } cases[] = {
        {"four million short headers", [&] { return lines(4000000, "a: b"); }, "431"},
        {"20,000 headers of 8,000 bytes", [&] { return lines(20000, "X-Long: " + std::string(7992, 'v')); }, "431"},
        {"one header line of 200 MB that never ends",
         [] { return "GET / HTTP/1.1\r\nX-Endless: " + std::string(200u << 20, 'e'); }, "431"},
        {"a chunked body of 300 MB",
         [] {
             const std::string piece = "100000\r\n" + std::string(1 << 20, 'c') + "\r\n";
             std::string request =
                 "POST /zelk/fetchproject.php HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/plain\r\n"
                 "Transfer-Encoding: chunked\r\n\r\n";
             request.reserve(request.size() + 300 * piece.size());
             for (int i = 0; i < 300; ++i) request += piece;
             return request;
         },
         "413"},
        {"300 overlapping parts of a 4 MB file",
         [&] { return "GET /zelkora.wasm HTTP/1.1\r\nHost: 127.0.0.1\r\nRange: " + manyParts + "\r\n\r\n"; }, "416"},
    };
    for (const auto& c : cases) {
        LimitedServer server({"--serve", folder.string()});
        ASSERT_GT(server.port(), 0) << c.name;
        server.LimitMemory(256u << 20);
        int fd = Connect(server.port());
        ASSERT_GE(fd, 0) << c.name;
        SendAll(fd, c.request());
        std::string reply = Receive(fd, 10000);
        ::close(fd);
        EXPECT_TRUE(server.Alive()) << c.name << ": the server ran out of memory";
        if (!reply.empty()) {
            EXPECT_EQ(reply.substr(9, 3), c.status) << c.name << ": " << reply.substr(0, 200);
        }
        httplib::Client client("127.0.0.1", server.port());
        auto after = client.Get("/getconfig/pubvendors");
        EXPECT_TRUE(after && after->status == 200) << c.name << ": no answer after it";
    }

    // A few parts that do not overlap are served, as parts.
    LimitedServer server({"--serve", folder.string()});
    httplib::Client client("127.0.0.1", server.port());
    auto parts = client.Get("/zelkora.wasm", {{"Range", "bytes=0-9,100-109"}});
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->status, 206);
    EXPECT_NE(parts->get_header_value("Content-Type").find("multipart/byteranges"), std::string::npos);
    EXPECT_LT(parts->body.size(), 1000u);
    std::filesystem::remove_all(folder);
}

// 97 clients trickling their requests held all 96 workers for as long as they kept on. One
// address holds a few connections only; others are answered meanwhile.
TEST(BackendProcessTest, TricklingClientsLeaveWorkersForOthers) {
    LimitedServer server;
    ASSERT_GT(server.port(), 0);
    std::vector<int> slow;
    for (int i = 0; i < 100; ++i) {
        int fd = Connect(server.port());
        if (fd >= 0 && SendAll(fd, "GET /getconfig/pubvendors HTTP/1.1\r\nHost: 127.0.0.1\r\n")) slow.push_back(fd);
    }
    ASSERT_EQ(slow.size(), 100u);
    auto trickle = [&] {
        for (int fd : slow) SendAll(fd, "X: y\r\n");
    };
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    trickle();

    auto started = std::chrono::steady_clock::now();
    int fd = Connect(server.port(), "127.0.0.2");
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(SendAll(fd, "GET /getconfig/pubvendors HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"));
    std::string reply;
    while (reply.find("is_request_in_eea_or_unknown") == std::string::npos &&
           std::chrono::steady_clock::now() - started < std::chrono::seconds(3)) {
        std::string more = Receive(fd, 200);
        reply += more;
        trickle();
    }
    ::close(fd);
    EXPECT_NE(reply.find("200 OK"), std::string::npos) << "no answer while others trickled: " << reply;

    // Those past the few one address may hold were told so.
    size_t refused = 0;
    for (int s : slow) {
        pollfd p{s, POLLIN, 0};
        if (::poll(&p, 1, 0) > 0 && Receive(s, 100).find("503") != std::string::npos) ++refused;
        ::close(s);
    }
    EXPECT_GE(refused, 50u);
    EXPECT_TRUE(server.Alive());
}

}  // namespace
