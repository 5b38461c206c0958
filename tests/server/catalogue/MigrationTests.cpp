/*
 * Tests how numbered SQL migrations are applied, recorded and checked against a real PostgreSQL
 * database. Migrate brings a schema up to the list it is given and notes each step in
 * schema_migrations, while CheckSchema only compares that record with the list. Without an
 * explicit list both use the built-in one; the refusal tests pass small lists of their own to play
 * an earlier and a later program. The last test runs Migrate from several connections at once.
 */
#include <gtest/gtest.h>

#include <thread>

#include "server/catalogue/Migrations.h"
#include "tests/server/catalogue/PostgresCluster.h"

namespace {

using catalogue::Migration;

// Gives the first column of the first row. A failed query is recorded as a test failure and
// returns -1, which no count(*) can equal.
int Count(catalogue::Connection& db, const std::string& sql) {
    auto r = db.Run(sql);
    EXPECT_TRUE(r.ok()) << r.error();
    return r.ok() ? r.Int(0, 0) : -1;
}

TEST(Migrations, CarriedInVersionOrderFromOne) {
    const auto& known = catalogue::KnownMigrations();
    ASSERT_FALSE(known.empty());
    for (size_t i = 0; i < known.size(); ++i) {
        // Position 0 must hold version 1, position 1 version 2 and so on, so a gap, a duplicate or
        // a wrong order fails here.
        EXPECT_EQ(known[i].version, static_cast<int>(i) + 1) << known[i].name;
        EXPECT_FALSE(known[i].sql.empty());
    }
    EXPECT_EQ(known.front().name, "0001_catalogue.sql");
}

TEST(Migrations, RunOnceAndRecorded) {
    // The macro skips by returning from the function it stands in, so it belongs directly in the
    // test body.
    ZELK_NEED_POSTGRES();
    auto db = testpg::FreshDatabase("migrate_once");
    ASSERT_TRUE(db);
    std::string error;
    catalogue::SchemaState state;
    // An empty database counts as older than the program, and checking it does not migrate it.
    EXPECT_FALSE(catalogue::CheckSchema(*db, &error, &state));
    EXPECT_NE(error.find("older"), std::string::npos) << error;
    ASSERT_TRUE(catalogue::Migrate(*db, &error, &state)) << error;
    EXPECT_EQ(state.applied, state.known);
    EXPECT_EQ(Count(*db, "SELECT count(*) FROM schema_migrations"), static_cast<int>(catalogue::KnownMigrations().size()));
    // Again: nothing runs twice (a second CREATE TABLE would fail).
    ASSERT_TRUE(catalogue::Migrate(*db, &error, &state)) << error;
    EXPECT_EQ(Count(*db, "SELECT count(*) FROM schema_migrations"), static_cast<int>(catalogue::KnownMigrations().size()));
    EXPECT_TRUE(catalogue::CheckSchema(*db, &error)) << error;
    // Looks for a real table, since the rows in schema_migrations only say that a migration was
    // recorded.
    EXPECT_EQ(Count(*db, "SELECT count(*) FROM information_schema.tables WHERE table_name = 'creatives'"), 1);
}

TEST(Migrations, RefusedAndRolledBack) {
    ZELK_NEED_POSTGRES();
    // The second migration creates its table before it divides by zero, so there is something to
    // undo when it fails.
    const std::vector<Migration> two = {{1, "0001_a.sql", "CREATE TABLE a (x int);"},
                                        {2, "0002_b.sql", "CREATE TABLE b (x int); SELECT 1 / 0;"}};
    struct Case {
        const char* what;
        std::vector<Migration> run;   // what is migrated first
        std::vector<Migration> then;  // what a later program carries
        const char* expected;         // in the later program's error
    } cases[] = {
        {"newer schema", {two[0], {2, "0002_c.sql", "CREATE TABLE c (x int);"}}, {two[0]}, "newer"},
        {"changed text", {two[0]}, {{1, "0001_a.sql", "CREATE TABLE a (y int);"}}, "changed"},
    };
    // Both cases play two programs in turn on one database. In "newer schema" the database is at
    // version 2 while the later program knows only version 1. In "changed text" version and name
    // agree and only the SQL differs.
    for (const auto& c : cases) {
        auto db = testpg::FreshDatabase("migrate_refused");
        ASSERT_TRUE(db);
        std::string error;
        ASSERT_TRUE(catalogue::Migrate(*db, &error, nullptr, c.run)) << c.what << ": " << error;
        EXPECT_FALSE(catalogue::Migrate(*db, &error, nullptr, c.then)) << c.what;
        EXPECT_NE(error.find(c.expected), std::string::npos) << c.what << ": " << error;
        // Without this, the message left by Migrate could satisfy the check meant for CheckSchema.
        error.clear();
        EXPECT_FALSE(catalogue::CheckSchema(*db, &error, nullptr, c.then)) << c.what;
        EXPECT_NE(error.find(c.expected), std::string::npos) << c.what << ": " << error;
    }
    // A failing migration leaves nothing of itself, and the ones before it stay.
    auto db = testpg::FreshDatabase("migrate_refused");
    ASSERT_TRUE(db);
    std::string error;
    catalogue::SchemaState state;
    EXPECT_FALSE(catalogue::Migrate(*db, &error, &state, two));
    EXPECT_NE(error.find("0002_b.sql"), std::string::npos) << error;
    // One row, for version 1: a migration that succeeded stays committed when the next one fails.
    EXPECT_EQ(Count(*db, "SELECT count(*) FROM schema_migrations"), 1);
    EXPECT_EQ(Count(*db, "SELECT count(*) FROM information_schema.tables WHERE table_name = 'b'"), 0);
    EXPECT_EQ(Count(*db, "SELECT count(*) FROM information_schema.tables WHERE table_name = 'a'"), 1);
}

TEST(Migrations, ProgramsStartingTogetherMigrateOnce) {
    ZELK_NEED_POSTGRES();
    std::string conninfo;
    // The connection returned here is closed at once; only the connection string is kept for the
    // threads.
    ASSERT_TRUE(testpg::FreshDatabase("migrate_together", &conninfo));
    std::vector<std::thread> starts;
    std::vector<std::string> errors(4);
    // Each thread writes only its own element, so no lock is needed. That would not hold for
    // vector<bool>, whose neighbouring elements share storage.
    std::vector<int> ok(4, 0);
    for (int i = 0; i < 4; ++i)
        starts.emplace_back([&, i] {
            auto db = catalogue::Connection::Open(conninfo, &errors[i]);
            ok[i] = db && catalogue::Migrate(*db, &errors[i]);
        });
    for (auto& t : starts) t.join();
    // All four must succeed, including those that find the work already done. Two threads both
    // running the first migration would collide on its CREATE TABLE.
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(ok[i]) << errors[i];
    std::string error;
    auto db = catalogue::Connection::Open(conninfo, &error);
    ASSERT_TRUE(db) << error;
    EXPECT_EQ(Count(*db, "SELECT count(*) FROM schema_migrations"), static_cast<int>(catalogue::KnownMigrations().size()));
}

}  // namespace
