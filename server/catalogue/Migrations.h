#pragma once
// The schema's numbered migrations, compiled into the program from server/migrations. Each
// runs once, in a transaction of its own, and is recorded with a digest of its text; a
// database that records a migration this program does not know (a newer schema), or one
// whose text changed since it ran, is refused.
#include <string>
#include <vector>

#include "server/catalogue/Database.h"

namespace catalogue {

struct Migration {
    int version = 0;
    std::string name;  // the file name
    std::string sql;
};

// Every migration this program carries, in version order.
const std::vector<Migration>& KnownMigrations();

struct SchemaState {
    int applied = 0;  // the highest version the database records (0: none)
    int known = 0;    // the highest this program carries
};

// Brings the schema up to date. Several programs may call it at once: an advisory lock
// lets one at a time migrate. False with `error` set when a migration failed (its
// transaction rolled back) or the schema is newer than this program knows.
bool Migrate(Connection& db, std::string* error, SchemaState* state = nullptr,
             const std::vector<Migration>& migrations = KnownMigrations());

// For a server that does not migrate: true when the schema is exactly the one this program
// knows; false with `error` saying why (not migrated yet, newer, or a migration's text changed).
bool CheckSchema(Connection& db, std::string* error, SchemaState* state = nullptr,
                 const std::vector<Migration>& migrations = KnownMigrations());

}  // namespace catalogue
