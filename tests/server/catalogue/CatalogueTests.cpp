/*
 * Integration tests for a catalogue kept in PostgreSQL, with the development catalogue's JSON
 * folder as the yardstick. The fixture gives each database test a new database, migrated and then
 * filled from that folder, so a test may edit rows freely. Results are mostly judged by loading a
 * folder with backend::Catalog::Load and comparing the two catalogues field by field. A
 * ChangeCursor ties a full load to the refreshes after it: the load sets it, and each refresh
 * moves it on. The feed tests add a publish callback that hands snapshots to the waiting test, and
 * the media probe test needs no database.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "server/catalogue/Commands.h"
#include "server/catalogue/Feed.h"
#include "server/catalogue/Folder.h"
#include "server/catalogue/MediaProbe.h"
#include "server/catalogue/Migrations.h"
#include "server/catalogue/Snapshot.h"
#include "tests/server/catalogue/PostgresCluster.h"

namespace {

namespace fs = std::filesystem;
using catalogue::Connection;

// The tests only read from this folder. One that needs altered files works on a copy under the
// fixture's temporary folder.
const fs::path kCatalogue = ZELK_BACKEND_CATALOG;

// Reads in binary mode so sizes and hashes match the file on disk. A file that cannot be opened
// gives an empty string rather than an error.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// What differs between two catalogues as the reply builders see them; empty when nothing.
std::string Difference(const backend::Catalog& a, const backend::Catalog& b) {
    using Json = nlohmann::ordered_json;
    // Rows go into JSON arrays, so order counts: the same projects in another sequence are a
    // difference.
    auto projects = [](const backend::Catalog& c) {
        Json out = Json::array();
        for (const auto& p : c.projects) out.push_back({p.id, p.name, p.signature, p.platforms, p.record, Json(p.storeLinks)});
        return out;
    };
    auto lines = [](const backend::Catalog& c) {
        Json out = Json::array();
        for (const auto& l : c.promoLines) out.push_back({l.project, l.message});
        return out;
    };
    auto creatives = [](const backend::Catalog& c) {
        Json out = Json::array();
        for (const auto& cr : c.creatives) out.push_back({cr.project, cr.adType, cr.fileLink});
        return out;
    };
    auto ids = [](const backend::Catalog& c) {
        Json out = Json::object();
        // JSON object keys must be strings, hence the conversion of the numeric id.
        for (const auto& [id, set] : c.adIds) out[std::to_string(id)] = {set.banners, set.adIds};
        return out;
    };
    std::string diff;
    // Appends to diff instead of stopping at the first mismatch, so one failed test shows each
    // part that differs, with the first catalogue's value above the second's.
    auto same = [&](const char* what, const Json& x, const Json& y) {
        if (x != y) diff += std::string(what) + ":\n  " + x.dump() + "\n  " + y.dump() + "\n";
    };
    same("projects", projects(a), projects(b));
    same("placements", Json(a.placements), Json(b.placements));
    same("ad ids", ids(a), ids(b));
    same("promotions", Json(a.promotions), Json(b.promotions));
    same("promo lines", lines(a), lines(b));
    same("creatives", creatives(a), creatives(b));
    same("settings", Json{a.inEEA, a.projectIdMember}, Json{b.inEEA, b.projectIdMember});
    return diff;
}

// The helpers rely on SetUp having run through, and gtest skips the test body when SetUp skips or
// fails fatally. Tests may close and replace db, as the one that stops the cluster does.
class CatalogueDb : public ::testing::Test {
protected:
    void SetUp() override {
        // Must come first: without a cluster there is no connection string for FreshDatabase to
        // use, and the test would fail instead of being skipped.
        if (!testpg::Unavailable().empty()) GTEST_SKIP() << testpg::Unavailable();
        db = testpg::FreshDatabase("catalogue", &conninfo);
        ASSERT_TRUE(db);
        std::string error;
        // The tables have to exist before the import can fill them.
        ASSERT_TRUE(catalogue::Migrate(*db, &error)) << error;
        catalogue::ImportReport report;
        ASSERT_TRUE(catalogue::ImportFolder(*db, kCatalogue.string(), &report, &error)) << error;
        // These counts pin the contents of the development catalogue. Adding a project or a
        // creative there means changing them here, and also the 5 and 15 checked after the refused
        // imports.
        EXPECT_EQ(report.projects, 5);
        EXPECT_EQ(report.creatives, 15);
        EXPECT_EQ(report.creativeFiles, 15);
        // The process id keeps test programs running side by side out of each other's files. The
        // next line clears what an earlier process with the same id may have left. The folder
        // itself is created only by the tests that need it.
        folder = fs::temp_directory_path() / ("zelk-catalogue-" + std::to_string(::getpid()));
        fs::remove_all(folder);
    }
    // gtest calls this after a skipped SetUp too, when folder is still the empty path.
    void TearDown() override { fs::remove_all(folder); }

    // ASSERT_TRUE returns from this helper only, so the calling test is marked failed but carries
    // on with its next line. Pass `on` to run the statement on a second connection, for instance
    // inside a transaction that db must not see.
    void Sql(const std::string& sql, Connection* on = nullptr) {
        auto r = (on ? on : db.get())->Run(sql);
        ASSERT_TRUE(r.ok()) << sql << ": " << r.error();
    }
    // Fills the cursor with the point the snapshot was read at, so a later Refresh with the same
    // cursor picks up from there. On failure it records the error and returns null.
    std::shared_ptr<const catalogue::Snapshot> Load(catalogue::ChangeCursor& cursor) {
        std::string error;
        auto s = catalogue::LoadSnapshot(*db, "ads", cursor, &error);
        EXPECT_TRUE(s) << error;
        return s;
    }
    // A copy of the development catalogue to spoil.
    fs::path CopyOfCatalogue() {
        // Creates the parent folder as well. The "in" folder must not still hold files from an
        // earlier call, because copy_file throws when its target exists.
        fs::create_directories(folder / "in");
        // Takes only the JSON files at the top level; the media folder beside them is not copied.
        for (const auto& entry : fs::directory_iterator(kCatalogue))
            if (entry.path().extension() == ".json") fs::copy_file(entry.path(), folder / "in" / entry.path().filename());
        return folder / "in";
    }

    std::unique_ptr<Connection> db;
    // Names this test's own database, for the feed and for further connections to it.
    std::string conninfo;
    fs::path folder;
};

TEST_F(CatalogueDb, ExportGivesBackWhatWasImported) {
    std::string error;
    ASSERT_TRUE(catalogue::ExportFolder(*db, (folder / "out").string(), &error)) << error;
    std::vector<std::string> in, out;
    for (const auto& e : fs::directory_iterator(kCatalogue))
        if (e.path().extension() == ".json") in.push_back(e.path().filename());
    for (const auto& e : fs::directory_iterator(folder / "out")) out.push_back(e.path().filename());
    // Directory iteration has no defined order, so both lists are sorted before they are compared.
    // Equal lists mean the export neither dropped a file nor added one.
    std::sort(in.begin(), in.end());
    std::sort(out.begin(), out.end());
    EXPECT_EQ(in, out);
    // Parsed as nlohmann::json, whose objects are sorted by key and so compare equal whatever
    // their order in the file. Elements of arrays still have to keep their order.
    for (const auto& name : in) {
        // Member order aside (JSON objects have none the kit reads), every value alike.
        auto before = nlohmann::json::parse(ReadAll(kCatalogue / name));
        auto after = nlohmann::json::parse(ReadAll(folder / "out" / name));
        EXPECT_EQ(before, after) << name << "\n" << before.dump() << "\n" << after.dump();
    }
    // And the development server reads the export as it reads the original.
    auto original = backend::Catalog::Load(kCatalogue.string(), &error);
    auto exported = backend::Catalog::Load((folder / "out").string(), &error);
    ASSERT_TRUE(original && exported) << error;
    EXPECT_EQ(Difference(*original, *exported), "");
}

TEST_F(CatalogueDb, SnapshotIsTheDevelopmentServersCatalogue) {
    catalogue::ChangeCursor cursor;
    auto snapshot = Load(cursor);
    ASSERT_TRUE(snapshot);
    std::string error;
    auto dev = backend::Catalog::Load(kCatalogue.string(), &error);
    ASSERT_TRUE(dev) << error;
    EXPECT_EQ(Difference(snapshot->catalog, *dev), "");
    // Difference leaves adsFolder out, so it is checked here against the "ads" that Load passes
    // in.
    EXPECT_EQ(snapshot->catalog.adsFolder, "ads");
    // There is one id for each creative, in ascending order. Difference does not look at the ids,
    // so their rules are tested separately.
    EXPECT_EQ(snapshot->creativeIds.size(), snapshot->catalog.creatives.size());
    EXPECT_TRUE(std::is_sorted(snapshot->creativeIds.begin(), snapshot->creativeIds.end()));
}

TEST_F(CatalogueDb, FoldersTheCatalogueCannotKeepChangeNothing) {
    // Each case replaces one file of a good copy with text that breaks a single rule. In {"1001":
    // [1002, 1002]}, for example, both projects exist and only the repeat is wrong, so the error
    // must contain "twice". Matching a fragment shows that the import failed for the intended
    // reason.
    struct Case {
        const char* file;
        const char* text;
        const char* expected;  // in the error
    } cases[] = {
        {"projects.json", "{\"Projects\": [ {\"ProjectId\": 1", "projects.json"},
        {"placements.json",
         "{\"1001\": [{\"Placement\": \"MainMenu\", \"PlacementType\": \"Network\", \"Use\": 1, \"Extra\": 2}]}", "Extra"},
        {"placements.json", "{\"1001\": [{\"Placement\": \"MainMenu\", \"PlacementType\": \"Network\"}]}", "Use"},
        {"placements.json", "{\"4242\": []}", "4242"},
        {"promotions.json", "{\"1001\": [1002, 9999]}", "9999"},
        {"promotions.json", "{\"1001\": [1002, 1002]}", "twice"},
        {"creatives.json", "[{\"Project\": 7, \"AdType\": 1, \"FileLink\": \"7/a.png\"}]", "project 7"},
        {"adids.json", "{\"1001\": {\"Banners\": [{\"Platform\": \"Google\", \"BannerSize\": \"big\", \"BannerPosition\": 1}]}}",
         "BannerSize"},
        {"projects.json",
         "{\"Projects\": [{\"ProjectId\": 1, \"Name\": \"a\", \"Signature\": \"s\", \"Platforms\": [\"Nintendo\"]}]}",
         "Nintendo"},
    };
    for (const auto& c : cases) {
        fs::path in = CopyOfCatalogue();
        // Opening the stream truncates the copied file, and the temporary stream is closed at the
        // end of this statement, so the whole text is on disk before the import reads it.
        std::ofstream(in / c.file) << c.text;
        std::string error;
        EXPECT_FALSE(catalogue::ImportFolder(*db, in.string(), nullptr, &error)) << c.file << ": " << c.text;
        EXPECT_NE(error.find(c.expected), std::string::npos) << c.text << " -> " << error;
        // Clears the way for the next case, whose copy would otherwise run into these files.
        fs::remove_all(in);
        // What was there before stays, whole.
        auto r = db->Run("SELECT count(*), (SELECT count(*) FROM creatives) FROM projects");
        ASSERT_TRUE(r.ok()) << r.error();
        // The same 5 projects and 15 creatives that SetUp imported: a refused import may neither
        // remove old rows nor leave new ones, however far it got.
        EXPECT_EQ(r.Int(0, 0), 5) << c.text;
        EXPECT_EQ(r.Int(0, 1), 15) << c.text;
    }
}

TEST_F(CatalogueDb, ImportAgainKeepsTheAccountsAndProjectsThatStay) {
    // What the console hangs on an account or a project (people, drafts, history) must
    // survive a new import of the folder.
    Sql("CREATE TABLE held (project_id integer REFERENCES projects (id) ON DELETE CASCADE,"
        " account_id bigint REFERENCES accounts (id) ON DELETE CASCADE)");
    // One row for each of the five projects. An import that deleted everything and inserted it
    // again would empty this table through the cascades, even if the projects came back with the
    // same ids, so the rows show that existing projects and accounts were kept.
    Sql("INSERT INTO held SELECT id, account_id FROM projects");
    fs::path in = CopyOfCatalogue();
    auto doc = nlohmann::ordered_json::parse(ReadAll(in / "projects.json"));
    auto& list = doc["Projects"];
    // remove_if only moves the kept elements forward; erase then drops the tail.
    list.erase(std::remove_if(list.begin(), list.end(), [](const auto& p) { return p["ProjectId"] == 1004; }), list.end());
    for (auto& p : list)
        if (p["ProjectId"] == 1003) p["Name"] = "Mistvale Puzzle 2";
    std::ofstream(in / "projects.json") << doc.dump();
    // These files mention 1004 as well, and an import refuses references to a project that is not
    // in projects.json. Array files hold rows with a Project member, while the object form maps a
    // promoter to the list of projects it promotes.
    for (const char* file : {"creatives.json", "promotions.json", "promotexts.json"}) {
        auto rows = nlohmann::ordered_json::parse(ReadAll(in / file));
        if (rows.is_array())
            rows.erase(std::remove_if(rows.begin(), rows.end(), [](const auto& r) { return r["Project"] == 1004; }), rows.end());
        else
            for (auto& [key, promoted] : rows.items())
                promoted.erase(std::remove(promoted.begin(), promoted.end(), 1004), promoted.end());
        std::ofstream(in / file) << rows.dump();
    }
    std::string error;
    ASSERT_TRUE(catalogue::ImportFolder(*db, in.string(), nullptr, &error)) << error;
    auto r = db->Run("SELECT count(*), count(*) FILTER (WHERE project_id = 1004) FROM held");
    ASSERT_TRUE(r.ok()) << r.error();
    // Five rows were held and one project left the folder, so four remain.
    EXPECT_EQ(r.Int(0, 0), 4);  // only the project that went took its own with it
    EXPECT_EQ(r.Int(0, 1), 0);
    r = db->Run("SELECT name FROM projects WHERE id = 1003");
    ASSERT_TRUE(r.ok() && r.rows() == 1) << r.error();
    EXPECT_EQ(r.String(0, 0), "Mistvale Puzzle 2");
    catalogue::ChangeCursor cursor;
    auto snapshot = Load(cursor);
    auto dev = backend::Catalog::Load(in.string(), &error);
    ASSERT_TRUE(snapshot && dev) << error;
    // The updated database must read like the altered folder, not just keep its old rows.
    EXPECT_EQ(Difference(snapshot->catalog, *dev), "");
}

TEST_F(CatalogueDb, RebuildAfterEditsEqualsAWholeLoad) {
    catalogue::ChangeCursor cursor;
    auto first = Load(cursor);
    ASSERT_TRUE(first);
    std::string error;
    catalogue::ChangeSet changed;
    // Nothing changed: the same snapshot.
    EXPECT_EQ(catalogue::Refresh(*db, first, cursor, &changed, &error), first) << error;
    // With no edits Refresh returns the very same pointer, so a caller can tell "nothing new" by
    // comparing pointers.
    EXPECT_TRUE(changed.empty());

    // Each edit names the projects the change set must report. `everything` is for changes that
    // cannot be tied to projects: a service setting belongs to none, and TRUNCATE empties a table
    // without reporting individual rows. An account edit is reported as the project that uses the
    // account, here 1005.
    struct Edit {
        const char* what;
        const char* sql;
        std::set<int> projects;
        bool everything;
    } edits[] = {
        {"placement", "UPDATE ad_placements SET use = 1 WHERE project_id = 1001 AND placement = 'MainMenu'", {1001}, false},
        {"creative added",
         "INSERT INTO creatives (project_id, ad_type, file_link) VALUES (1003, 2, '1003/third.jpg')",
         {1003},
         false},
        {"promo line", "INSERT INTO promo_texts (project_id, message) VALUES (1002, 'New line')", {1002}, false},
        {"signature",
         "UPDATE accounts SET signature = 'MWSIG-other' WHERE id = (SELECT account_id FROM projects WHERE id = 1005)",
         {1005},
         false},
        // Its campaign in 1001's list goes with it.
        {"project gone", "DELETE FROM projects WHERE id = 1004", {1001, 1004}, false},
        {"service setting", "UPDATE service_settings SET value = 'true' WHERE name = 'InEEA'", {}, true},
        {"campaign", "DELETE FROM campaigns WHERE promoter_id = 1001 AND promoted_id = 1003", {1001}, false},
        {"emptied", "TRUNCATE promo_texts", {}, true},
    };
    // The edits build on one another, so their order matters: each refresh starts from the
    // snapshot the previous one made.
    auto current = first;
    for (const auto& e : edits) {
        Sql(e.sql);
        auto next = catalogue::Refresh(*db, current, cursor, &changed, &error);
        ASSERT_TRUE(next) << e.what << ": " << error;
        EXPECT_NE(next, current) << e.what;
        EXPECT_EQ(changed.everything, e.everything) << e.what;
        // When everything is to be rebuilt, the project list carries no expectation and is not
        // compared.
        if (!e.everything) {
            EXPECT_EQ(changed.projects, e.projects) << e.what;
        }
        EXPECT_EQ(next->generation, current->generation + 1);
        // The full load gets a cursor of its own. Using the shared one would move it on behind the
        // back of the refreshes under test.
        catalogue::ChangeCursor fresh;
        auto whole = Load(fresh);
        // The point of the test: a snapshot patched from the change set must equal one read from
        // scratch. A table the refresh forgets shows up here as a difference.
        EXPECT_EQ(Difference(next->catalog, whole->catalog), "") << e.what;
        EXPECT_EQ(next->creativeIds, whole->creativeIds) << e.what;
        current = next;
    }
    // A project a changed one promotes is rebuilt with it.
    catalogue::ChangeSet lines;
    // Only 1002 is marked as changed, yet 1001 must come back with it. Projects 1003 and 1005 are
    // still in the catalogue and must stay out.
    lines.projects = {1002};
    EXPECT_EQ(catalogue::AffectedProjects(current->catalog, lines), (std::set<int>{1001, 1002}));
}

TEST_F(CatalogueDb, AChangeCommittedLateIsNotMissed) {
    catalogue::ChangeCursor cursor;
    auto first = Load(cursor);
    std::string error;
    // A second connection is needed because the two edits have to overlap, with one transaction
    // still open while the other commits.
    auto other = Connection::Open(conninfo, &error);
    ASSERT_TRUE(other) << error;
    // The first edit takes its change number first and commits last.
    Sql("BEGIN", other.get());
    Sql("UPDATE projects SET name = 'Slow' WHERE id = 1002", other.get());
    Sql("UPDATE projects SET name = 'Quick' WHERE id = 1003");
    catalogue::ChangeSet changed;
    // Say the slow edit holds change number 7 and the quick one 8. This refresh can see only 8. A
    // cursor that remembered just the highest number seen would then be past 7 and would never
    // deliver it.
    auto second = catalogue::Refresh(*db, first, cursor, &changed, &error);
    ASSERT_TRUE(second) << error;
    EXPECT_EQ(changed.projects, std::set<int>{1003});
    Sql("COMMIT", other.get());
    auto third = catalogue::Refresh(*db, second, cursor, &changed, &error);
    ASSERT_TRUE(third) << error;
    // Only the late change arrives. Project 1003 was delivered by the refresh before and must not
    // come again.
    EXPECT_EQ(changed.projects, std::set<int>{1002});
    EXPECT_EQ(third->catalog.FindProject(1002)->name, "Slow");
    // Read once only.
    EXPECT_EQ(catalogue::Refresh(*db, third, cursor, &changed, &error), third);
}

// Waits (bounded) for the feed to publish a snapshot that passes `test`.
class Published {
public:
    // The callback keeps a plain pointer to this object, so the object must outlive the feed. The
    // tests declare it before the feed, which means it is destroyed after it.
    catalogue::Feed::Publish Sink() {
        return [this](std::shared_ptr<const catalogue::Snapshot> s, const catalogue::ChangeSet&) {
            std::lock_guard lock(mutex_);
            last_ = std::move(s);
            wake_.notify_all();
        };
    }
    // Only the latest snapshot is kept, and one that comes and goes between two wake-ups is never
    // tested. Ask for something that stays true in later snapshots, or that no further edit can
    // overtake.
    template <class Test> std::shared_ptr<const catalogue::Snapshot> WaitFor(Test test) {
        std::unique_lock lock(mutex_);
        // The predicate copes with spurious wake-ups, with a snapshot published before the wait
        // began, and with last_ still being null.
        wake_.wait_for(lock, std::chrono::seconds(10), [&] { return last_ && test(*last_); });
        // Checked again under the same lock, so a timeout gives null instead of the last snapshot
        // that did not pass.
        return last_ && test(*last_) ? last_ : nullptr;
    }

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    std::shared_ptr<const catalogue::Snapshot> last_;
};

// A missing project gives an empty name, so a wait condition can be applied to any snapshot
// without a null check.
std::string NameOf(const catalogue::Snapshot& s, int id) {
    const auto* p = s.catalog.FindProject(id);
    return p ? p->name : std::string();
}

TEST_F(CatalogueDb, FeedFollowsEditsAndOutlivesItsConnection) {
    Published published;
    // A long poll: the notice, not the poll, brings the first edit.
    catalogue::Feed feed({conninfo, "ads", std::chrono::milliseconds(60000), std::chrono::milliseconds(50)}, published.Sink());
    std::string error;
    ASSERT_TRUE(feed.Start(&error)) << error;
    ASSERT_TRUE(published.WaitFor([](const auto& s) { return s.generation == 1; }));
    Sql("UPDATE projects SET name = 'Renamed' WHERE id = 1002");
    // The poll comes every 60 seconds and WaitFor gives up after 10, so a pass means the edit did
    // not wait for the poll.
    EXPECT_TRUE(published.WaitFor([](const auto& s) { return NameOf(s, 1002) == "Renamed"; }));

    // The feed's connection is cut: the snapshot stays, the feed reconnects and reads what
    // changed meanwhile (no notice reaches a connection that is not there).
    Sql("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = current_database() AND pid <> pg_backend_pid()");
    // This runs on the test's own connection, which the pid condition above left alive.
    Sql("UPDATE projects SET name = 'While away' WHERE id = 1003");
    EXPECT_TRUE(feed.Current());
    // The next poll may be most of a minute away, so the feed is prompted to look within the ten
    // seconds that WaitFor allows.
    feed.Poke();
    EXPECT_TRUE(published.WaitFor([](const auto& s) { return NameOf(s, 1003) == "While away"; }));
    EXPECT_GE(feed.counters().databaseErrors, 1u);
    // The edit from before the cut must still be there after the feed has reconnected.
    EXPECT_EQ(NameOf(*feed.Current(), 1002), "Renamed");
    feed.Stop();
}

TEST_F(CatalogueDb, FeedKeepsItsCatalogueWhileTheDatabaseIsDown) {
    Published published;
    catalogue::Feed feed({conninfo, "ads", std::chrono::milliseconds(100), std::chrono::milliseconds(50)}, published.Sink());
    std::string error;
    ASSERT_TRUE(feed.Start(&error)) << error;
    // Stopping the cluster breaks all connections, so the test gives up its own first and opens
    // another after the restart.
    db.reset();
    ASSERT_TRUE(testpg::StopCluster());
    // Down: the feed fails to reach it, and what it holds stays.
    for (int i = 0; i < 200 && feed.counters().databaseErrors < 3; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The loop above waits at most 200 times 20 ms, about four seconds. Asking for three errors
    // rather than one shows that the feed keeps trying after a failed attempt.
    EXPECT_GE(feed.counters().databaseErrors, 3u);
    EXPECT_FALSE(feed.counters().connected);
    ASSERT_TRUE(feed.Current());
    // The name from the imported folder, so the snapshot from before the stop is still being
    // served.
    EXPECT_EQ(NameOf(*feed.Current(), 1002), "Pebble Kart");
    ASSERT_TRUE(testpg::StartCluster());
    db = Connection::Open(conninfo, &error);
    ASSERT_TRUE(db) << error;
    Sql("UPDATE projects SET name = 'After the restart' WHERE id = 1002");
    // No Poke this time: the feed has to find its way back by its own retries and polling.
    EXPECT_TRUE(published.WaitFor([](const auto& s) { return NameOf(s, 1002) == "After the restart"; }));
    EXPECT_TRUE(feed.counters().connected);
    feed.Stop();
}

TEST_F(CatalogueDb, FeedRefusesASchemaItDoesNotKnow) {
    // Records a version far above those the program carries, as if a later program had already
    // migrated this database.
    Sql("INSERT INTO schema_migrations (version, name, sha256) VALUES (999, '0999_future.sql', 'x')");
    // No publish callback is needed, since Start is expected to refuse the schema before there is
    // a snapshot to hand out.
    catalogue::Feed feed({conninfo, "ads"}, nullptr);
    std::string error;
    EXPECT_FALSE(feed.Start(&error));
    EXPECT_NE(error.find("newer"), std::string::npos) << error;
}

TEST_F(CatalogueDb, CommandsSayWhatTheyDidAndFailWithAStatus) {
    const std::string out = (folder / "exported").string();
    // libpq takes a host that begins with a slash as a Unix socket directory. This one does not
    // exist, so the connection fails without touching the network.
    const std::string unreachable = "host=" + (folder / "nowhere").string() + " dbname=none connect_timeout=1";
    // Status 2 stands for a command line that cannot be understood, 1 for a command that was
    // understood but failed, and 0 for success.
    struct Case {
        std::vector<std::string> args;
        int status;
    } cases[] = {
        {{}, 2},
        {{"import"}, 2},
        {{"frobnicate", "--database", conninfo}, 2},
        {{"check"}, 2},  // no database named
        {{"check", "--database", unreachable}, 1},
        {{"check", "--database", conninfo}, 0},
        {{"migrate", "--database", conninfo}, 0},
        {{"import", (folder / "missing").string(), "--database", conninfo}, 1},
        {{"import", kCatalogue.string(), "--database", conninfo}, 0},
        {{"export", out, "--database", conninfo}, 0},
    };
    ::unsetenv("ZELK_DATABASE");
    // The variable is cleared above so that a value from the surrounding shell cannot stand in for
    // the missing --database.
    for (const auto& c : cases) {
        std::string line;
        for (const auto& a : c.args) line += a + " ";
        EXPECT_EQ(catalogue::RunCatalogueCommand("zelkora-catalogue", c.args), c.status) << line;
    }
    // A status of 0 alone would not show that the export wrote anything.
    EXPECT_TRUE(fs::is_regular_file(fs::path(out) / "projects.json"));
}

TEST(MediaProbe, DimensionsFromTheFilesOwnHeaders) {
    struct Case {
        const char* file;
        const char* type;
        int width, height;
    } cases[] = {
        {"1002/icon.png", "image/png", 128, 128},
        {"1002/interstitial_1.jpg", "image/jpeg", 640, 360},
        {"1002/video.mp4", "video/mp4", 320, 180},
    };
    for (const auto& c : cases) {
        std::string bytes = ReadAll(kCatalogue / "ads" / c.file);
        auto info = catalogue::ProbeMedia(c.file, bytes);
        EXPECT_EQ(info.mediaType, c.type) << c.file;
        EXPECT_EQ(info.width, c.width) << c.file;
        EXPECT_EQ(info.height, c.height) << c.file;
        EXPECT_EQ(info.bytes, static_cast<int64_t>(bytes.size()));
        // A SHA-256 digest is 32 bytes, which makes 64 hexadecimal digits.
        EXPECT_EQ(info.sha256.size(), 64u);
        // Cut short anywhere: no dimensions, or the right ones, never a read past the end.
        for (size_t cut : {size_t(0), size_t(3), size_t(20), bytes.size() / 2}) {
            // In a PNG the width fills bytes 16 to 19 and the height bytes 20 to 23, so the cut at
            // 20 falls exactly between them.
            auto part = catalogue::ProbeMedia(c.file, std::string_view(bytes).substr(0, cut));
            EXPECT_TRUE(part.width == 0 || part.width == c.width) << c.file << " cut at " << cut;
        }
    }
    // The name and the first four bytes suggest a PNG, but the rest of the signature is wrong, so
    // no size may be reported.
    auto junk = catalogue::ProbeMedia("x.png", "\x89PNG not really");
    EXPECT_EQ(junk.width, 0);
}

}  // namespace
