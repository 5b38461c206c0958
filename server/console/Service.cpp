/*
 * Puts the console together and gives it two ways in. Open builds the base both share: a
 * connection, a schema check and a Store with its statements prepared. RegisterConsoleRoutes adds
 * the pages and, when logs are given, a counting thread, and the route handlers then own the
 * Service together. RunConsoleCommand uses the base once, without pages or thread, to make an
 * account's first owner.
 */
#include "server/console/Service.h"

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "server/catalogue/Database.h"
#include "server/catalogue/Migrations.h"
#include "server/console/Figures.h"
#include "server/console/Store.h"
#include "server/console/Web.h"

namespace console {
namespace {

// Members are destroyed from the bottom up, so each one stands below what it refers to: web below
// store, store below db, importer below figuresDb. Keep that order when adding a member.
struct Service {
    std::unique_ptr<catalogue::Connection> db;
    std::unique_ptr<Store> store;
    std::unique_ptr<Web> web;
    std::unique_ptr<catalogue::Connection> figuresDb;
    std::unique_ptr<FiguresImporter> importer;
    std::mutex mutex;
    std::condition_variable_any wake;
    std::jthread counting;  // last: stopped and joined before what it uses goes
};

// Counts the logs' new lines now and then; a failure is said once until it mends.
void CountLogs(std::stop_token stop, Service& s, std::vector<std::string> logs, const std::string& conninfo) {
    std::string lastError;
    while (!stop.stop_requested()) {
        std::string error;
        if (!s.figuresDb || !s.figuresDb->Healthy()) {
            // The importer refers to the connection, so it has to go before the connection is
            // replaced.
            s.importer.reset();
            s.figuresDb = catalogue::Connection::Open(conninfo, &error);
            if (s.figuresDb) s.importer = std::make_unique<FiguresImporter>(*s.figuresDb);
            if (s.importer && !s.importer->Prepare(&error)) s.importer.reset(), s.figuresDb.reset();
        }
        // The first log that fails ends the round, and its error is the one reported. Without an
        // importer the loop does nothing, and the error from opening or preparing stands.
        for (const auto& log : logs)
            if (s.importer && !s.importer->Import(log, &error)) break;
        if (error != lastError && !error.empty())
            std::fprintf(stderr, "console: the figures are not counted: %s\n", error.c_str());
        // A round without an error leaves this empty, so the same failure is printed again if it
        // returns after a good round.
        lastError = error;
        std::unique_lock lock(s.mutex);
        // The predicate is constantly false, so a round ends after 60 seconds or at a stop
        // request. Waiting with the stop token lets the destructor's join return without sitting
        // out the minute.
        s.wake.wait_for(lock, stop, std::chrono::seconds(60), [] { return false; });
    }
}

std::shared_ptr<Service> Open(const std::string& conninfo, const std::string& adsFolder, std::string* error) {
    auto s = std::make_shared<Service>();
    s->db = catalogue::Connection::Open(conninfo, error);
    if (!s->db) return nullptr;
    if (!catalogue::CheckSchema(*s->db, error)) return nullptr;
    s->store = std::make_unique<Store>(*s->db, adsFolder);
    if (!s->store->Prepare(error)) return nullptr;
    return s;
}

}  // namespace

bool RegisterConsoleRoutes(server::Routes& routes, const std::string& conninfo, const std::string& adsFolder, bool https,
                           std::string* error, const std::vector<std::string>& figureLogs) {
    auto service = Open(conninfo, adsFolder, error);
    if (!service) return false;
    // The thread gets a plain pointer to the Service. A shared one would let the thread keep its
    // own Service alive, and the destructor that stops the thread would then not run.
    if (!figureLogs.empty())
        service->counting = std::jthread(
            [s = service.get(), figureLogs, conninfo](std::stop_token stop) { CountLogs(stop, *s, figureLogs, conninfo); });
    WebOptions options;
    options.https = https;
    service->web = std::make_unique<Web>(*service->store, options);
    // The routes hold the service for as long as the table lives.
    auto handle = [service](const server::Request& r) { return service->web->Handle(r); };
    for (const char* method : {"GET", "POST"}) {
        routes.Add(method, "/console", handle);
        routes.Add(method, "/console/*", handle);
    }
    return true;
}

int RunConsoleCommand(const std::vector<std::string>& args) {
    auto usage = [] {
        std::fprintf(stderr, "usage: zelkora-console first-owner --database CONNINFO [--signature SIG] [--login LOGIN]\n");
        return 2;
    };
    if (args.empty() || args[0] != "first-owner") return usage();
    std::string conninfo, signature, login = "owner";
    // Options come in pairs: each branch steps over its value and the loop steps to the next
    // option. An option at the very end has no value and gives the usage text with exit code 2.
    for (size_t i = 1; i < args.size(); ++i) {
        if (i + 1 >= args.size()) return usage();
        if (args[i] == "--database") conninfo = args[++i];
        else if (args[i] == "--signature") signature = args[++i];
        else if (args[i] == "--login") login = args[++i];
        else return usage();
    }
    if (conninfo.empty()) return usage();
    std::string error;
    auto service = Open(conninfo, "", &error);
    if (!service) {
        std::fprintf(stderr, "zelkora-console: %s\n", error.c_str());
        return 1;
    }
    // The left join keeps accounts without games in the choice, and among accounts with equally
    // many games the lowest id wins.
    if (signature.empty()) {
        // The studio's own account: the one with the most games.
        auto r = service->db->Run(
            "SELECT a.signature FROM accounts a LEFT JOIN projects p ON p.account_id = a.id GROUP BY a.id "
            "ORDER BY count(p.id) DESC, a.id LIMIT 1");
        if (!r.ok() || r.rows() == 0) {
            std::fprintf(stderr, "zelkora-console: the catalogue has no account yet (import one first)\n");
            return 1;
        }
        signature = r.String(0, 0);
    }
    auto account = service->store->AccountOf(signature);
    if (!account) {
        std::fprintf(stderr, "zelkora-console: no account has that signature\n");
        return 1;
    }
    auto password = service->store->FirstOwner(*account, login);
    if (!password) {
        std::printf("console: the account has its people already; an owner adds more under /console/people\n");
        return 0;
    }
    // Nobody is logged in at a terminal, so the person is given as 0, which Note stores as no
    // person.
    service->store->Note(*account, 0, "first owner made", login);
    // Printed once, for the person at this terminal; only its Argon2id hash is kept.
    std::printf("console: log in as %s with the one-time password %s\n", login.c_str(), password->c_str());
    return 0;
}

}  // namespace console
