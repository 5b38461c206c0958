// The catalogue at studio scale: 10,000 projects and 1,000,000 creative rows in PostgreSQL,
// the time an instance takes to start on it (connect, check the schema, load the whole
// catalogue into memory) and to serve an edit (from the edit's commit to the rebuilt
// snapshot, through the notice). Not a Google Benchmark suite: each figure needs the big
// catalogue once; bench/server/catalogue.sh starts a throwaway PostgreSQL for it.
//   catalogue_figures CONNINFO [PROJECTS] [CREATIVES_PER_PROJECT]
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "server/catalogue/Feed.h"
#include "server/catalogue/Migrations.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

long PeakRssMb() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

bool Sql(catalogue::Connection& db, const std::string& sql) {
    auto r = db.Run(sql);
    if (!r.ok()) std::fprintf(stderr, "catalogue_figures: %s\n  in: %.200s\n", r.error().c_str(), sql.c_str());
    return r.ok();
}

// The whole catalogue made in the database (its own SQL, numbers only).
bool Generate(catalogue::Connection& db, int projects, int perProject) {
    const std::string n = std::to_string(projects), c = std::to_string(perProject);
    const std::vector<std::string> steps = {
        "BEGIN",
        "DELETE FROM service_settings",
        "DELETE FROM projects",
        "DELETE FROM accounts",
        "INSERT INTO accounts (signature) SELECT 'MWSIG-bench-' || g FROM generate_series(1, 100) g",
        "INSERT INTO projects (id, account_id, name) SELECT 100000 + g, (SELECT min(id) FROM accounts) + g % 100, 'Game ' || g"
        " FROM generate_series(1, " +
            n + ") g",
        "INSERT INTO project_platforms SELECT id, 0, 'Google' FROM projects",
        "INSERT INTO project_platforms SELECT id, 1, 'Apple' FROM projects",
        "INSERT INTO store_links SELECT id, 0, 'Google', 'https://play.google.com/store/apps/details?id=com.bench.g' || id FROM "
        "projects",
        "INSERT INTO project_settings SELECT id, 0, 'ShowAds', 'true' FROM projects",
        "INSERT INTO project_settings SELECT id, 1, 'ShowCrossPromo', 'true' FROM projects",
        "INSERT INTO ad_placements SELECT p.id, k, (ARRAY['MainMenu','PlayerSelection','LoadingScreen','PauseScreen',"
        "'LevelComplete','LevelFailed'])[k + 1], 'Both', 1 FROM projects p, generate_series(0, 5) k",
        "INSERT INTO mediation SELECT id FROM projects",
        "INSERT INTO mediation_banners SELECT p.id, k, (ARRAY['Google','Apple','Amazon'])[k + 1], 4, 2"
        " FROM projects p, generate_series(0, 2) k",
        "INSERT INTO mediation_ids SELECT p.id, k, 'Google', 'Network' || k, 'key-' || p.id || '-' || k"
        " FROM projects p, generate_series(0, 9) k",
        "INSERT INTO promoters SELECT id FROM projects",
        "INSERT INTO campaigns SELECT p.id, k, 100001 + (p.id - 100001 + k + 1) % " + n +
            ", NULL FROM projects p, generate_series(0, 9) k",
        "INSERT INTO promo_texts (project_id, message) SELECT p.id, 'Play game ' || p.id || ', line ' || k"
        " FROM projects p, generate_series(0, 1) k ORDER BY p.id, k",
        "INSERT INTO creatives (project_id, ad_type, file_link) SELECT p.id, (ARRAY[1, 2, 2, 4, 7])[1 + k % 5],"
        " p.id || '/creative_' || k || '.png' FROM projects p, generate_series(0, " +
            c + " - 1) k ORDER BY p.id, k",
        "INSERT INTO service_settings VALUES ('InEEA', 0, 'false'), ('ProjectIdMember', 1, '\"Id\"')",
        "COMMIT",
        "ANALYZE",
    };
    for (const auto& s : steps)
        if (!Sql(db, s)) return false;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: catalogue_figures CONNINFO [PROJECTS] [CREATIVES_PER_PROJECT]\n");
        return 2;
    }
    const std::string conninfo = argv[1];
    const int projects = argc > 2 ? std::max(20, std::atoi(argv[2])) : 10000;
    const int perProject = argc > 3 ? std::max(1, std::atoi(argv[3])) : 100;
    std::string error;
    auto db = catalogue::Connection::Open(conninfo, &error);
    if (!db || !catalogue::Migrate(*db, &error)) {
        std::fprintf(stderr, "catalogue_figures: %s\n", error.c_str());
        return 1;
    }
    auto t0 = Clock::now();
    if (!Generate(*db, projects, perProject)) return 1;
    std::printf("catalogue: %d projects, %d creative rows (made in the database in %.0f ms)\n", projects, projects * perProject,
                Ms(Clock::now() - t0));

    std::mutex mutex;
    std::condition_variable wake;
    std::shared_ptr<const catalogue::Snapshot> last;
    Clock::time_point publishedAt;
    auto publish = [&](std::shared_ptr<const catalogue::Snapshot> s, const catalogue::ChangeSet&) {
        auto at = Clock::now();
        std::shared_ptr<const catalogue::Snapshot> old;  // freed after the lock, outside the figure
        std::lock_guard lock(mutex);
        old = std::exchange(last, std::move(s));
        publishedAt = at;
        wake.notify_all();
    };
    // Start-up as an instance does it, three times (the first reads a cold cache).
    std::vector<double> starts;
    std::unique_ptr<catalogue::Feed> feed;
    for (int run = 0; run < 3; ++run) {
        feed = std::make_unique<catalogue::Feed>(
            catalogue::Feed::Options{conninfo, "ads", std::chrono::milliseconds(1000), std::chrono::milliseconds(100)}, publish);
        auto start = Clock::now();
        if (!feed->Start(&error)) {
            std::fprintf(stderr, "catalogue_figures: %s\n", error.c_str());
            return 1;
        }
        starts.push_back(Ms(Clock::now() - start));
        if (run < 2) feed.reset();
    }
    std::printf("instance start (connect, schema check, whole load): %.0f / %.0f / %.0f ms; peak memory %ld MB\n", starts[0],
                starts[1], starts[2], PeakRssMb());

    // One edit at a time: a creative of one project renamed, from its commit to the new snapshot.
    auto edit = [&](const std::string& sql, uint64_t& generation) -> double {
        uint64_t before;
        {
            std::lock_guard lock(mutex);
            before = last->generation;
        }
        // Apart: the feed frees the snapshot an edit replaced after publishing the new one.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        if (!Sql(*db, sql)) return -1;
        auto committed = Clock::now();
        std::unique_lock lock(mutex);
        if (!wake.wait_for(lock, std::chrono::seconds(60), [&] { return last->generation > before; })) return -1;
        generation = last->generation;
        return Ms(publishedAt - committed);
    };
    std::vector<double> edits;
    uint64_t generation = 0;
    for (int i = 0; i < 9; ++i) {
        int id = 100001 + (i * 997) % projects;
        edits.push_back(edit("UPDATE creatives SET file_link = file_link || '?v" + std::to_string(i) +
                                 "' WHERE id = (SELECT min(id) FROM creatives WHERE project_id = " + std::to_string(id) + ")",
                             generation));
    }
    std::sort(edits.begin(), edits.end());
    std::printf(
        "one creative edited, commit to rebuilt snapshot (notice + read + rebuild), 9 edits: min %.1f, median %.1f, max %.1f "
        "ms\n",
        edits.front(), edits[edits.size() / 2], edits.back());
    std::vector<double> whole;
    for (int i = 0; i < 3; ++i)
        whole.push_back(
            edit("UPDATE service_settings SET value = '" + std::string(i % 2 ? "false" : "true") + "' WHERE name = 'InEEA'",
                 generation));
    std::sort(whole.begin(), whole.end());
    std::printf("a service-wide setting edited (whole reload), 3 edits: min %.0f, median %.0f, max %.0f ms\n", whole.front(),
                whole[1], whole.back());
    // The same rebuild without the notice, and what copying the model alone costs.
    {
        catalogue::ChangeCursor cursor;
        auto base = catalogue::LoadSnapshot(*db, "ads", cursor, &error);
        if (!base) {
            std::fprintf(stderr, "catalogue_figures: %s\n", error.c_str());
            return 1;
        }
        std::vector<double> refreshes, copies;
        for (int i = 0; i < 5; ++i) {
            Sql(*db, "UPDATE projects SET name = 'Renamed " + std::to_string(i) + "' WHERE id = " + std::to_string(100001 + i));
            auto start = Clock::now();
            auto next = catalogue::Refresh(*db, base, cursor, nullptr, &error);
            refreshes.push_back(Ms(Clock::now() - start));
            if (!next) {
                std::fprintf(stderr, "catalogue_figures: %s\n", error.c_str());
                return 1;
            }
            start = Clock::now();
            auto copy = std::make_shared<catalogue::Snapshot>(*next);
            copies.push_back(Ms(Clock::now() - start));
            base = next;
        }
        std::sort(refreshes.begin(), refreshes.end());
        std::sort(copies.begin(), copies.end());
        std::printf(
            "one project renamed, Refresh alone (log read, project read, rebuild), 5 edits: median %.1f ms;"
            " a plain copy of the model: median %.1f ms\n",
            refreshes[2], copies[2]);
    }
    auto counters = feed->counters();
    std::printf("feed: %llu rebuilds, %llu database errors; generation %llu\n",
                static_cast<unsigned long long>(counters.rebuilds), static_cast<unsigned long long>(counters.databaseErrors),
                static_cast<unsigned long long>(generation));
    feed->Stop();
    return 0;
}
