/*
 * Brings a database's schema up to a list of migrations, or checks that it is already there. Both
 * entry points read the versions recorded in schema_migrations and compare them with the list by
 * version and by the digest of the SQL. Migrate then runs what is not yet recorded, under an
 * advisory lock, with one transaction for each migration. CheckSchema runs no migration and
 * refuses a database that is behind.
 */
#include "server/catalogue/Migrations.h"

#include <algorithm>

#include "platform/storage/Sha256.h"

namespace catalogue {
namespace {

constexpr const char* kVersionTable =
    "CREATE TABLE IF NOT EXISTS schema_migrations ("
    " version integer PRIMARY KEY, name text NOT NULL, sha256 text NOT NULL,"
    " applied_at timestamptz NOT NULL DEFAULT now())";
// Any number, the same in every program that migrates this database.
constexpr const char* kLockKey = "7315020451";

struct Applied {
    int version;
    std::string name;
    std::string sha256;
};

// A missing table counts as success with an empty list, so a fresh database reads as having
// nothing applied; false means that a query failed.
bool ReadApplied(Connection& db, std::vector<Applied>& out, bool* tableExists, std::string* error) {
    std::string why;
    // to_regclass gives NULL for an unknown table where a direct query would raise an error.
    if (!db.Prepare("schema_table", "SELECT to_regclass('schema_migrations') IS NOT NULL", &why)) {
        if (error) *error = why;
        return false;
    }
    Result exists = db.Exec("schema_table");
    if (!exists.ok()) {
        if (error) *error = exists.error();
        return false;
    }
    *tableExists = exists.Bool(0, 0);
    out.clear();
    if (!*tableExists) return true;
    // Prepared once the table exists: a statement naming a missing table cannot be.
    if (!db.Prepare("schema_applied", "SELECT version, name, sha256 FROM schema_migrations ORDER BY version", &why)) {
        if (error) *error = why;
        return false;
    }
    Result rows = db.Exec("schema_applied");
    if (!rows.ok()) {
        if (error) *error = rows.error();
        return false;
    }
    for (int i = 0; i < rows.rows(); ++i) out.push_back({rows.Int(i, 0), rows.String(i, 1), rows.String(i, 2)});
    return true;
}

// What is wrong with the applied list against the known one; empty when nothing.
std::string Compare(const std::vector<Applied>& applied, const std::vector<Migration>& known) {
    // Only recorded migrations are looked up here. Known ones that are not recorded pass, because
    // Migrate will run them and CheckSchema tests for them itself.
    for (const auto& a : applied) {
        auto it = std::find_if(known.begin(), known.end(), [&](const Migration& m) { return m.version == a.version; });
        if (it == known.end())
            return "the database's schema is newer than this program: it records migration " + std::to_string(a.version) + " (" +
                   a.name + "), which this program does not carry";
        if (storage::Sha256Hex(it->sql) != a.sha256)
            return "migration " + it->name + " was changed after it ran on this database (a change is a new migration)";
    }
    return {};
}

// Takes the last element of each list as its highest version, so the known list must be in
// ascending order, as the query makes the applied one.
void Fill(SchemaState* state, const std::vector<Applied>& applied, const std::vector<Migration>& known) {
    if (!state) return;
    state->applied = applied.empty() ? 0 : applied.back().version;
    state->known = known.empty() ? 0 : known.back().version;
}

}  // namespace

bool Migrate(Connection& db, std::string* error, SchemaState* state, const std::vector<Migration>& migrations) {
    // Serves failures inside and outside a transaction, since PostgreSQL answers a stray ROLLBACK
    // with just a warning. The rollback must come before the unlock, because an aborted
    // transaction refuses further queries.
    auto fail = [&](const std::string& why) {
        db.Run("ROLLBACK");
        if (error) *error = why;
        return false;
    };
    // The lock is held to the end of the session's work here, across the transactions.
    if (Result r = db.Run(std::string("SELECT pg_advisory_lock(") + kLockKey + ")"); !r.ok()) return fail(r.error());
    // A session-level advisory lock survives COMMIT and ROLLBACK, so it has to be released
    // explicitly on each way out. The guard is declared after the lock is taken, so a failed
    // attempt to lock does not lead to an unlock.
    struct Unlock {
        Connection& db;
        ~Unlock() { db.Run(std::string("SELECT pg_advisory_unlock(") + kLockKey + ")"); }
    } unlock{db};
    if (Result r = db.Run(kVersionTable); !r.ok()) return fail(r.error());
    std::vector<Applied> applied;
    bool exists = false;
    std::string why;
    // Read under the lock, so a program that waited here sees what the previous holder applied and
    // does not run it again.
    if (!ReadApplied(db, applied, &exists, &why)) return fail(why);
    if (auto problem = Compare(applied, migrations); !problem.empty()) return fail(problem);
    std::string record;
    if (!db.Prepare("schema_record", "INSERT INTO schema_migrations (version, name, sha256) VALUES ($1, $2, $3)", &why))
        return fail(why);
    for (const auto& m : migrations) {
        if (std::any_of(applied.begin(), applied.end(), [&](const Applied& a) { return a.version == m.version; })) continue;
        // The migration and its record commit together. If the third of three fails, the first two
        // stay applied and recorded, and the next run resumes at the third.
        if (Result r = db.Run("BEGIN"); !r.ok()) return fail(r.error());
        if (Result r = db.Run(m.sql); !r.ok()) return fail("migration " + m.name + " failed: " + r.error());
        Result r = db.Exec("schema_record", {std::to_string(m.version), m.name, storage::Sha256Hex(m.sql)});
        if (!r.ok()) return fail(r.error());
        if (Result c = db.Run("COMMIT"); !c.ok()) return fail("migration " + m.name + " failed: " + c.error());
        // Keeps the list in step with the table, so the state filled in below includes this run's
        // migrations.
        applied.push_back({m.version, m.name, storage::Sha256Hex(m.sql)});
    }
    Fill(state, applied, migrations);
    return true;
}

bool CheckSchema(Connection& db, std::string* error, SchemaState* state, const std::vector<Migration>& migrations) {
    std::vector<Applied> applied;
    bool exists = false;
    std::string why;
    if (!ReadApplied(db, applied, &exists, &why)) {
        if (error) *error = why;
        return false;
    }
    // Filled before the comparison, so the caller gets both version numbers even when the check
    // fails; Migrate fills them only on success.
    Fill(state, applied, migrations);
    if (auto problem = Compare(applied, migrations); !problem.empty()) {
        if (error) *error = problem;
        return false;
    }
    // Compare has already matched each recorded version to a known one, and the primary key rules
    // out duplicates, so a differing count means some are still to run. With 1 and 2 recorded out
    // of 1, 2 and 3, the message says version 2 of 3.
    if (applied.size() != migrations.size()) {
        if (error)
            *error = "the database's schema is older than this program (version " +
                     std::to_string(applied.empty() ? 0 : applied.back().version) + " of " +
                     std::to_string(migrations.empty() ? 0 : migrations.back().version) + "): run the migrations first";
        return false;
    }
    return true;
}

}  // namespace catalogue
