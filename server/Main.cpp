// zelkora-server: the production back end. Answers the kit's requests from replies kept ready in
// memory, rebuilt when the catalogue changes; meant to run as several instances behind a
// balancer that sends the PROXY header (see docs/server.md).
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "server/catalogue/Commands.h"
#include "server/catalogue/Feed.h"
#include "server/console/Service.h"
#include "server/http/HttpServer.h"
#include "server/http/Routes.h"
#include "server/service/KitService.h"

#ifndef ZELK_BACKEND_CATALOG
// Used when the build defines no folder; being relative, it is looked up from the working
// directory. --catalog replaces it at run time.
#define ZELK_BACKEND_CATALOG "catalog"
#endif

namespace {

// Returns 2 so that a caller can print the reason and leave main in one statement; --help ignores
// that value and exits with 0.
int Usage(const char* why) {
    std::fprintf(stderr,
                 "zelkora-server: %s\n"
                 "usage: zelkora-server [--port P] [--host ADDR] [--threads N] [--catalog DIR | --database CONNINFO]\n"
                 "         [--proxy-from ADDR[,ADDR...]] [--metrics-port P] [--rate PER_SECOND] [--burst N]\n"
                 "         [--access-log FILE|-] [--check-ms MS] [--ads DIR] [--figures-log FILE]...\n"
                 "       zelkora-server migrate|check|import FOLDER|export FOLDER [--database CONNINFO]\n"
                 "  The database is --database or the environment's ZELK_DATABASE; without one the\n"
                 "  catalogue folder is read (and checked for changes every --check-ms). The console\n"
                 "  counts its figures from each --figures-log (this and the other instances' access\n"
                 "  logs, nginx's of the creatives).\n",
                 why);
    return 2;
}

// Accepts a whole decimal number within low and high, both included. For a port, "8080" passes,
// "80x" fails because parsing stops at the x, and "70000" fails the range. Null (no value followed
// the option) and empty text fail too. A number too big for long is clamped by strtol and then
// falls outside the ranges used here. `out` may be changed even on failure, so use it only after
// true.
bool Number(const char* text, long low, long high, long& out) {
    if (!text) return false;
    char* end = nullptr;
    out = std::strtol(text, &end, 10);
    return *text && !*end && out >= low && out <= high;
}

// Every part of the server adds its routes here, one call each: the kit's requests now, the
// maker's console (under "/console") when it lands. A part declares
// `void RegisterXRoutes(server::Routes&, ...)` in its own header, links into zelkora-server in
// server/CMakeLists.txt and is called below. Handlers run on several threads at once.
void RegisterRoutes(server::Routes& routes, server::KitService& kit) { kit.RegisterRoutes(routes); }

}  // namespace

int main(int argc, char** argv) {
    // Commands count only as the first argument and are handled before any option is parsed or
    // signal blocked. The list passed on starts at argv + 1, so its first element is the command's
    // own name.
    if (argc > 1 && std::string(argv[1]) == "first-owner")
        return console::RunConsoleCommand(std::vector<std::string>(argv + 1, argv + argc));
    if (argc > 1 && catalogue::IsCatalogueCommand(argv[1]))
        return catalogue::RunCatalogueCommand("zelkora-server", std::vector<std::string>(argv + 1, argv + argc));
    server::ListenOptions options;
    // The environment is read before the arguments, so --database overrides it. If both leave this
    // empty, the server runs from the catalogue folder and has no console.
    std::string database = std::getenv("ZELK_DATABASE") ? std::getenv("ZELK_DATABASE") : "";
    std::string adsFolder;
    std::string catalogDir = ZELK_BACKEND_CATALOG;
    std::string accessLog;
    std::vector<std::string> figureLogs;
    // Serves both modes: the interval for watching the folder, or the feed's poll interval with a
    // database.
    long checkMs = 2000;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Takes the next argument and moves i onto it, so the loop does not read it again as an
        // option: in "--port 8080", i goes from 1 to 2 and the loop continues at 3. Returns null
        // when the option is the last argument. Call it once per option, since each call consumes
        // an argument.
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        long n = 0;
        if (arg == "--port") {
            if (!Number(value(), 0, 65535, n)) return Usage("--port needs a number from 0 to 65535");
            options.port = static_cast<int>(n);
        } else if (arg == "--metrics-port") {
            if (!Number(value(), 0, 65535, n)) return Usage("--metrics-port needs a number from 0 to 65535");
            options.metricsPort = static_cast<int>(n);
        } else if (arg == "--threads") {
            if (!Number(value(), 1, 256, n)) return Usage("--threads needs a number from 1 to 256");
            options.threads = static_cast<int>(n);
        } else if (arg == "--rate") {
            if (!Number(value(), 1, 1000000, n)) return Usage("--rate needs requests a second (1 or more)");
            options.rate.rate = static_cast<double>(n);
        } else if (arg == "--burst") {
            if (!Number(value(), 1, 1000000, n)) return Usage("--burst needs a number of requests (1 or more)");
            options.rate.burst = static_cast<double>(n);
        } else if (arg == "--check-ms") {
            if (!Number(value(), 10, 3600000, n)) return Usage("--check-ms needs milliseconds (10 or more)");
            checkMs = n;
        } else if (arg == "--host") {
            const char* v = value();
            if (!v || !*v) return Usage("--host needs an address");
            options.address = v;
        } else if (arg == "--catalog") {
            const char* v = value();
            if (!v) return Usage("--catalog needs a folder");
            catalogDir = v;
        } else if (arg == "--database") {
            const char* v = value();
            if (!v || !*v) return Usage("--database needs a connection string");
            database = v;
        } else if (arg == "--ads") {
            const char* v = value();
            if (!v || !*v) return Usage("--ads needs the creative folder");
            adsFolder = v;
        } else if (arg == "--proxy-from") {
            const char* v = value();
            if (!v || !*v) return Usage("--proxy-from needs the balancer's addresses");
            std::stringstream list(v);
            std::string item;
            // Empty items are dropped, so "a,,b" gives a and b. Repeating the option adds to the
            // list instead of replacing it.
            while (std::getline(list, item, ','))
                if (!item.empty()) options.proxyFrom.push_back(item);
        } else if (arg == "--access-log") {
            const char* v = value();
            if (!v || !*v) return Usage("--access-log needs a file or -");
            accessLog = v;
        } else if (arg == "--figures-log") {
            const char* v = value();
            if (!v || !*v) return Usage("--figures-log needs an access log file");
            // Each use adds a file, unlike the single-value options, where the last one wins.
            figureLogs.push_back(v);
        } else if (arg == "--help" || arg == "-h") {
            Usage("production back end for the Zelkora kit");
            return 0;
        } else {
            return Usage(("unknown argument " + arg).c_str());
        }
    }
    if (accessLog == "-") options.accessLogFd = STDOUT_FILENO;
    else if (!accessLog.empty()) {
        // O_APPEND puts each write at the end of the file, so a restart keeps the earlier lines.
        // O_NOFOLLOW makes the open fail if the last part of the path is a symbolic link. The mode
        // 0640, less the umask, matters only when the file is created.
        options.accessLogFd = ::open(accessLog.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0640);
        if (options.accessLogFd < 0) {
            std::fprintf(stderr, "zelkora-server: cannot open the access log %s\n", accessLog.c_str());
            return 1;
        }
    }

    // Signals go to this thread only; the server's threads never see them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // This must come before anything below starts a thread, because a new thread inherits the mask
    // of the one that creates it. A SIGTERM that arrives while the catalogue loads stays pending
    // until sigwait takes it.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // Writing to a connection the client has closed then fails with EPIPE instead of ending the
    // whole process.
    std::signal(SIGPIPE, SIG_IGN);

    auto metrics = std::make_shared<server::Metrics>();
    std::string error;
    // Declared before feed, whose callback holds a reference to this variable: locals are
    // destroyed in reverse order, so on every return the feed goes first.
    std::unique_ptr<server::KitService> kit;
    std::unique_ptr<catalogue::Feed> feed;
    if (database.empty()) {
        kit = std::make_unique<server::KitService>(server::FolderSource(catalogDir), metrics);
        // The first load must succeed before the server listens; a failure ends the process with
        // 1. Watching for changes begins only afterwards.
        if (!kit->LoadFirst(&error)) {
            std::fprintf(stderr, "zelkora-server: cannot load the catalogue: %s\n", error.c_str());
            return 1;
        }
        kit->StartWatching(std::chrono::milliseconds(checkMs));
    } else {
        // The feed rebuilds the catalogue for what a change names; each snapshot's replies are
        // built here and replace the served ones at once.
        kit = std::make_unique<server::KitService>(nullptr, metrics);
        catalogue::Feed::Options feedOptions;
        feedOptions.conninfo = database;
        // Without --ads this is the "ads" folder under the catalogue folder, "catalog/ads" by
        // default, even though the catalogue itself comes from the database. The console is given
        // the same choice below; keep the two alike.
        feedOptions.adsFolder = adsFolder.empty() ? catalogDir + "/ads" : adsFolder;
        feedOptions.poll = std::chrono::milliseconds(checkMs);
        feed = std::make_unique<catalogue::Feed>(
            feedOptions, [&kit](std::shared_ptr<const catalogue::Snapshot> snapshot, const catalogue::ChangeSet& changed) {
                if (changed.everything) return kit->Publish(snapshot->catalog);
                // A project's replies show the projects it promotes: their promoters change too.
                std::set<int> affected = catalogue::AffectedProjects(snapshot->catalog, changed);
                // The set is local to this callback, so the pointer is good only for the duration
                // of the call.
                kit->Publish(snapshot->catalog, 0, &affected);
            });
        if (!feed->Start(&error)) {
            std::fprintf(stderr, "zelkora-server: cannot load the catalogue from the database: %s\n", error.c_str());
            return 1;
        }
        // The lambda holds a plain pointer, so it must not be called after feed is destroyed.
        // http, which shares these metrics, is declared later and is therefore destroyed earlier.
        metrics->SetDatabaseErrorsSource([f = feed.get()] { return f->counters().databaseErrors; });
    }

    // All routes have to be added before the table is moved into http below. The console's are
    // added only with a database, and its failure to start ends the whole server.
    server::Routes routes;
    RegisterRoutes(routes, *kit);
    // The maker's console under /console, over the same database.
    if (!database.empty() &&
        !console::RegisterConsoleRoutes(routes, database, adsFolder.empty() ? catalogDir + "/ads" : adsFolder, false, &error,
                                        figureLogs)) {
        std::fprintf(stderr, "zelkora-server: the console cannot start: %s\n", error.c_str());
        return 1;
    }
    server::HttpServer http(std::move(routes), options, metrics);
    if (http.Start(&error) < 0) {
        std::fprintf(stderr, "zelkora-server: %s\n", error.c_str());
        return 1;
    }
    // The port is read back from the server rather than from the options, since --port also
    // accepts 0, by convention a request for the system to pick one.
    std::printf("zelkora-server listening on http://%s:%d", options.address.c_str(), http.port());
    if (http.metricsPort() >= 0) std::printf(" (metrics on http://127.0.0.1:%d/metrics)", http.metricsPort());
    std::printf("\n");
    // When stdout is a pipe or a file it is buffered, and main now blocks in sigwait, so without
    // the flush this line could stay unseen until exit.
    std::fflush(stdout);

    int received = 0;
    // Waits here for SIGINT or SIGTERM, both blocked above as sigwait requires. Which one came
    // does not matter: both lead to the same stop.
    sigwait(&signals, &received);
    // Stopped in the reverse of the starting order: first the server whose routes use kit, then
    // the feed that publishes into kit, and kit last. feed is null when the catalogue comes from a
    // folder.
    http.Stop();
    if (feed) feed->Stop();
    kit->Stop();
    return 0;
}
