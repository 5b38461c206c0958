/*
 * Runs a PostgreSQL cluster for the whole test program and makes databases in it on request. A
 * gtest environment registers itself during static initialisation, starts the cluster through a
 * shell script before the first test and removes it after the last. The outcome is kept in
 * file-level strings: either a connection string, or the reason why tests should skip.
 * FreshDatabase relies on that connection string, so callers look at Unavailable first.
 */
#include "tests/server/catalogue/PostgresCluster.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace testpg {
namespace {

std::string g_conninfo;
// Not empty from the start, so tests skip unless SetUp has cleared it after a successful start.
std::string g_unavailable = "PostgreSQL was not started";
std::string g_folder;

// Runs a shell command and returns what it prints to standard output; callers add 2>&1 to get
// errors too. The status is -1 when the shell cannot be started, otherwise the raw value from
// pclose, of which callers only test whether it is 0.
std::string RunCapture(const std::string& command, int* status) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) {
        *status = -1;
        return out;
    }
    std::array<char, 4096> buffer{};
    size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) out.append(buffer.data(), n);
    *status = ::pclose(pipe);
    return out;
}

class Cluster : public ::testing::Environment {
public:
    void SetUp() override {
        // mkdtemp writes the generated name over the X characters, so this has to be a writable
        // array.
        char templ[] = "/tmp/zelk-pg-XXXXXX";
        if (!::mkdtemp(templ)) {
            g_unavailable = "no temporary folder for PostgreSQL";
            return;
        }
        // Set before the start is attempted, so TearDown also cleans up after a start that failed.
        g_folder = templ;
        ::chmod(templ, 0711);  // the cluster's own user must reach its folder inside
        int status = 0;
        std::string out = RunCapture(std::string(ZELK_PG_SCRIPTS) + "/start.sh " + g_folder + "/pg 2>&1", &status);
        while (!out.empty() && out.back() == '\n') out.pop_back();
        if (status != 0) {
            // Only the last line is kept as the reason, so "a\nb" gives "b". On success the
            // connection string is taken from the last line in the same way.
            size_t line = out.rfind('\n');
            g_unavailable = "PostgreSQL is not available here, so the catalogue's database tests are skipped: " +
                            (line == std::string::npos ? out : out.substr(line + 1));
            std::printf("%s\n", g_unavailable.c_str());
            return;
        }
        size_t line = out.rfind('\n');
        g_conninfo = line == std::string::npos ? out : out.substr(line + 1);
        g_unavailable.clear();
    }
    void TearDown() override {
        if (g_folder.empty()) return;
        int status = 0;
        RunCapture(std::string(ZELK_PG_SCRIPTS) + "/stop.sh " + g_folder + "/pg --remove 2>&1", &status);
        // With an error code, remove_all reports a failure there instead of throwing.
        std::error_code ignored;
        std::filesystem::remove_all(g_folder, ignored);
    }
};

// gtest takes ownership of the object and deletes it, so nothing here does.
[[maybe_unused]] auto* const g_environment = ::testing::AddGlobalTestEnvironment(new Cluster);

}  // namespace

const std::string& ConnInfo() { return g_conninfo; }

bool StopCluster() {
    int status = 0;
    // Without --remove the data folder stays, which lets StartCluster bring the same databases
    // back.
    RunCapture(std::string(ZELK_PG_SCRIPTS) + "/stop.sh " + g_folder + "/pg 2>&1", &status);
    return status == 0;
}

bool StartCluster() {
    int status = 0;
    // g_conninfo is not read again here, so connection strings handed out earlier have to stay
    // valid across a restart.
    std::string out = RunCapture(std::string(ZELK_PG_SCRIPTS) + "/start.sh " + g_folder + "/pg 2>&1", &status);
    EXPECT_EQ(status, 0) << out;
    return status == 0;
}
const std::string& Unavailable() { return g_unavailable; }

std::unique_ptr<catalogue::Connection> FreshDatabase(const std::string& name, std::string* conninfo) {
    std::string error;
    auto admin = catalogue::Connection::Open(g_conninfo, &error);
    EXPECT_TRUE(admin) << error;
    if (!admin) return nullptr;
    // The test's own names only: letters, digits and underscores.
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') ADD_FAILURE() << "database name " << name;
    // A database name cannot be sent as a query parameter, so it is pasted into the statement,
    // which is why its characters are checked above. FORCE ends connections that are still open
    // and would otherwise block the drop.
    admin->Run("DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
    auto made = admin->Run("CREATE DATABASE " + name);
    EXPECT_TRUE(made.ok()) << made.error();
    std::string info = g_conninfo;
    size_t at = info.find("dbname=");
    // Everything from "dbname=" onwards is replaced, so that setting has to be the last one:
    // "host=/x dbname=postgres" becomes "host=/x dbname=catalogue".
    info = info.substr(0, at) + "dbname=" + name;
    if (conninfo) *conninfo = info;
    auto db = catalogue::Connection::Open(info, &error);
    EXPECT_TRUE(db) << error;
    return db;
}

}  // namespace testpg
