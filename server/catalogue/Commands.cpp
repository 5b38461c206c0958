/*
 * Reads the maintenance command line, opens one connection and hands the work to the migration or
 * folder code, turning each outcome into a message and an exit status. Misuse and a missing
 * connection string are settled before connecting, so status 2 means the database was not
 * contacted. Every command but migrate must first pass CheckSchema, so import and export touch
 * only a schema that check accepts.
 */
#include "server/catalogue/Commands.h"

#include <cstdio>
#include <cstdlib>

#include "server/catalogue/Folder.h"
#include "server/catalogue/Migrations.h"

namespace catalogue {

bool IsCatalogueCommand(const std::string& command) {
    return command == "migrate" || command == "check" || command == "import" || command == "export";
}

int RunCatalogueCommand(const std::string& program, const std::vector<std::string>& args) {
    const char* p = program.c_str();
    std::string conninfo;
    if (const char* env = std::getenv("ZELK_DATABASE")) conninfo = env;
    std::vector<std::string> rest;
    // --database may stand anywhere; it overrides ZELK_DATABASE, and the last one given wins. With
    // no value after it, it counts as an ordinary word: `migrate --database` leaves two words in
    // `rest` and is refused as misuse.
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--database" && i + 1 < args.size()) conninfo = args[++i];
        else rest.push_back(args[i]);
    }
    bool needsFolder = !rest.empty() && (rest[0] == "import" || rest[0] == "export");
    // The empty test must come first, because the ones after it read rest[0]. `check` has to leave
    // one word here and `import DIR` two.
    if (rest.empty() || !IsCatalogueCommand(rest[0]) || rest.size() != (needsFolder ? 2u : 1u)) {
        std::fprintf(stderr, "usage: %s migrate|check|import FOLDER|export FOLDER [--database CONNINFO]\n", p);
        return 2;
    }
    if (conninfo.empty()) {
        std::fprintf(stderr, "%s: no database: give --database CONNINFO or set ZELK_DATABASE\n", p);
        return 2;
    }
    std::string error;
    auto db = Connection::Open(conninfo, &error);
    if (!db) {
        std::fprintf(stderr, "%s: cannot reach the database: %s\n", p, error.c_str());
        return 1;
    }
    const std::string& command = rest[0];
    SchemaState state;
    if (command == "migrate") {
        if (!Migrate(*db, &error, &state)) {
            std::fprintf(stderr, "%s: %s\n", p, error.c_str());
            return 1;
        }
        std::printf("%s: schema at version %d\n", p, state.applied);
        return 0;
    }
    if (!CheckSchema(*db, &error, &state)) {
        std::fprintf(stderr, "%s: %s\n", p, error.c_str());
        return 1;
    }
    if (command == "check") {
        std::printf("%s: schema at version %d, as this program expects\n", p, state.applied);
        return 0;
    }
    if (command == "import") {
        ImportReport report;
        if (!ImportFolder(*db, rest[1], &report, &error)) {
            std::fprintf(stderr, "%s: import of %s refused, the catalogue is unchanged: %s\n", p, rest[1].c_str(), error.c_str());
            return 1;
        }
        std::printf("%s: imported %d projects and %d creatives (%d files described) from %s\n", p, report.projects,
                    report.creatives, report.creativeFiles, rest[1].c_str());
        return 0;
    }
    // Only export can reach this point: IsCatalogueCommand admitted four names and the other three
    // have returned.
    if (!ExportFolder(*db, rest[1], &error)) {
        std::fprintf(stderr, "%s: export to %s failed: %s\n", p, rest[1].c_str(), error.c_str());
        return 1;
    }
    std::printf("%s: exported the catalogue to %s\n", p, rest[1].c_str());
    return 0;
}

}  // namespace catalogue
