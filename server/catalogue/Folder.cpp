/*
 * Carries the catalogue between a folder of JSON files and the database, in both directions.
 * Import lets the development server's loader judge the folder, has Build turn the files into COPY
 * rows in memory, and then replaces the tables in one transaction, so a refused folder is found
 * before the database is touched. Export reads all tables within one read-only transaction, builds
 * the documents in memory, and writes files only once each query has succeeded. The order of lists
 * is kept through position columns that import numbers and export sorts by.
 */
#include "server/catalogue/Folder.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "server/catalogue/MediaProbe.h"
#include "server/catalogue/Snapshot.h"
#include "server/replies/Catalog.h"

namespace catalogue {
namespace {

using Json = nlohmann::ordered_json;

// A refusal of the folder: the file and the place in it.
struct Refusal : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A file that cannot be opened becomes JSON null, which Build takes as a part the folder does not
// have. Text that does not parse throws instead.
Json ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return nullptr;
    std::stringstream text;
    text << in.rdbuf();
    return Json::parse(text.str());  // the development server's load has already accepted it
}

// Build copies only the members it names, so an unknown one is refused here, before it could be
// lost without a word. Members in `known` but not in `required` are optional; an empty `required`
// makes all of them so.
void CheckMembers(const Json& object, std::initializer_list<const char*> known, std::initializer_list<const char*> required,
                  const std::string& where) {
    if (!object.is_object()) throw Refusal(where + " is not an object");
    for (const auto& [name, value] : object.items()) {
        bool ok = false;
        for (const char* k : known) ok = ok || name == k;
        if (!ok) throw Refusal(where + " has the member \"" + name + "\", which the catalogue does not keep");
    }
    for (const char* r : required)
        if (!object.contains(r)) throw Refusal(where + " lacks \"" + r + "\"");
}

// `is` is one of the JSON type tests, called through a member pointer. The name must be present,
// as CheckMembers or contains() has established, since at() throws a less helpful message. The
// reference returned points into `object`.
const Json& Member(const Json& object, const char* name, const std::string& where, bool (Json::*is)() const, const char* kind) {
    const Json& value = object.at(name);
    if (!(value.*is)()) throw Refusal(where + ": \"" + name + "\" is not " + kind);
    return value;
}
std::string Text(const Json& o, const char* name, const std::string& where) {
    return Member(o, name, where, &Json::is_string, "a text").get<std::string>();
}
// Returns the number as text, ready for a COPY field. 3 passes, while 3.0 is refused because the
// parser holds it as floating point. The range test is also what lets a caller pass the result to
// std::stoi without overflow.
std::string Integer(const Json& o, const char* name, const std::string& where) {
    const Json& v = Member(o, name, where, &Json::is_number_integer, "a whole number");
    long long n = v.get<long long>();
    if (n < INT32_MIN || n > INT32_MAX) throw Refusal(where + ": \"" + name + "\" is out of range");
    return std::to_string(n);
}

// The match is exact, capitals included. It is applied to a project's platforms and store links;
// banners and ad ids need only have some text as their platform.
bool IsPlatform(const std::string& name) { return name == "Google" || name == "Apple" || name == "Amazon" || name == "UDP"; }

// Rows for COPY, one table each.
struct Rows {
    // Each string gathers one table's rows in COPY's text format; the map in ImportFolder ties
    // them to table names.
    std::string projects, platforms, links, settings, placements, mediation, banners, ids, promoters, campaigns, promoTexts,
        files, creatives, service;
};

// The counter is raised before the comparison, so only the last field ends the row: 7 and Apple
// become "7", a tab, "Apple" and a newline. The order of fields must match the column list of the
// table's COPY step in ImportFolder.
void Row(std::string& out, std::initializer_list<Param> fields) {
    size_t i = 0;
    for (const auto& f : fields) CopyField(out, f, ++i == fields.size());
}

// Turns the folder into rows without touching the database, and throws at the first thing it
// refuses. projects.json has to be read first, because the other files' project ids are checked
// against the set it fills.
Rows Build(const std::filesystem::path& folder, ImportReport& report) {
    Rows rows;
    std::set<int> projects;
    // Callers write the returned number, not the key's own spelling, so a key "007" is stored as
    // 7. A key that does not start with a number makes stoi throw, which ends the import like a
    // refusal.
    auto known = [&](const std::string& key, const std::string& where) {
        size_t used = 0;
        int id = std::stoi(key, &used);
        if (!projects.count(id)) throw Refusal(where + " names project " + key + ", which projects.json does not hold");
        return id;
    };

    // Without this file `projects` stays empty, and a project named in a later file is then
    // refused.
    Json doc = ReadFile(folder / "projects.json");
    if (!doc.is_null()) {
        CheckMembers(doc, {"Projects"}, {"Projects"}, "projects.json");
        int index = 0;
        for (const auto& p : doc.at("Projects")) {
            std::string where = "projects.json: project " + std::to_string(index++);
            CheckMembers(p, {"ProjectId", "Name", "Signature", "Platforms", "Record", "StoreLinks"},
                         {"ProjectId", "Name", "Signature", "Platforms"}, where);
            // Up to here messages name the project by its place in the list, counted from 0; once
            // the id is known they use that.
            std::string id = Integer(p, "ProjectId", where);
            where = "projects.json: project " + id;
            if (!projects.insert(std::stoi(id)).second) throw Refusal(where + " is listed twice");
            std::string signature = Text(p, "Signature", where);
            if (signature.empty()) throw Refusal(where + ": the signature is empty");
            Row(rows.projects, {id, signature, Text(p, "Name", where)});
            // Positions restart at 0 for each list of each project. ExportFolder sorts by them,
            // which brings the lists back in the file's order.
            int position = 0;
            std::set<std::string> platforms;
            for (const auto& platform : Member(p, "Platforms", where, &Json::is_array, "a list")) {
                if (!platform.is_string() || !IsPlatform(platform.get<std::string>()))
                    throw Refusal(where + ": " + platform.dump() + " is not a store platform");
                if (!platforms.insert(platform.get<std::string>()).second) throw Refusal(where + ": a platform is listed twice");
                Row(rows.platforms, {id, std::to_string(position++), platform.get<std::string>()});
            }
            position = 0;
            // ordered_json yields members in file order, so the position keeps that order. The
            // value is stored as JSON text: a text setting keeps its quotes in the column, and
            // ExportFolder parses them away.
            if (p.contains("Record"))
                for (const auto& [name, value] : Member(p, "Record", where, &Json::is_object, "an object").items())
                    Row(rows.settings, {id, std::to_string(position++), name, value.dump()});
            position = 0;
            if (p.contains("StoreLinks"))
                for (const auto& [platform, url] : Member(p, "StoreLinks", where, &Json::is_object, "an object").items()) {
                    if (!IsPlatform(platform))
                        throw Refusal(where + ": store link for \"" + platform + "\", not a store platform");
                    if (!url.is_string()) throw Refusal(where + ": the store link for " + platform + " is not a text");
                    Row(rows.links, {id, std::to_string(position++), platform, url.get<std::string>()});
                }
        }
        report.projects = static_cast<int>(projects.size());
    }

    doc = ReadFile(folder / "placements.json");
    if (!doc.is_null())
        for (const auto& [key, list] : doc.items()) {
            std::string where = "placements.json: project " + key;
            int id = known(key, where);
            int position = 0;
            // An empty list produces no row, so a project listed here without placements does not
            // come back on export. Mediation and promotions below keep such projects through a row
            // of their own.
            for (const auto& r : list) {
                std::string at = where + ", placement " + std::to_string(position);
                CheckMembers(r, {"Placement", "PlacementType", "Use"}, {"Placement", "PlacementType", "Use"}, at);
                Row(rows.placements, {std::to_string(id), std::to_string(position++), Text(r, "Placement", at),
                                      Text(r, "PlacementType", at), Integer(r, "Use", at)});
            }
        }

    doc = ReadFile(folder / "adids.json");
    if (!doc.is_null())
        for (const auto& [key, set] : doc.items()) {
            std::string where = "adids.json: project " + key;
            std::string id = std::to_string(known(key, where));
            CheckMembers(set, {"Banners", "AdIds"}, {}, where);
            // This row records that the project is listed at all, even with both lists empty or
            // absent. ExportFolder then writes it with two empty lists.
            Row(rows.mediation, {id});
            int position = 0;
            if (set.contains("Banners"))
                for (const auto& b : Member(set, "Banners", where, &Json::is_array, "a list")) {
                    std::string at = where + ", banner " + std::to_string(position);
                    CheckMembers(b, {"Platform", "BannerSize", "BannerPosition"}, {"Platform", "BannerSize", "BannerPosition"},
                                 at);
                    Row(rows.banners, {id, std::to_string(position++), Text(b, "Platform", at), Integer(b, "BannerSize", at),
                                       Integer(b, "BannerPosition", at)});
                }
            position = 0;
            if (set.contains("AdIds"))
                for (const auto& a : Member(set, "AdIds", where, &Json::is_array, "a list")) {
                    std::string at = where + ", ad id " + std::to_string(position);
                    CheckMembers(a, {"Platform", "Network", "AdKey"}, {"Platform", "Network", "AdKey"}, at);
                    Row(rows.ids,
                        {id, std::to_string(position++), Text(a, "Platform", at), Text(a, "Network", at), Text(a, "AdKey", at)});
                }
        }

    doc = ReadFile(folder / "promotions.json");
    if (!doc.is_null())
        for (const auto& [key, list] : doc.items()) {
            std::string where = "promotions.json: project " + key;
            std::string id = std::to_string(known(key, where));
            // As with mediation, a project that promotes nothing still gets its row and is
            // exported with an empty list.
            Row(rows.promoters, {id});
            int position = 0;
            std::set<int> promoted;
            for (const auto& other : list) {
                int otherId = other.get<int>();
                // Called for its check alone: a promoted project must be in projects.json as well.
                known(std::to_string(otherId), where);
                if (!promoted.insert(otherId).second) throw Refusal(where + " promotes " + std::to_string(otherId) + " twice");
                // The null goes into ad_types and means no limit on formats; a campaign with a
                // value there is one ExportFolder refuses to write.
                Row(rows.campaigns, {id, std::to_string(position++), std::to_string(otherId), std::nullopt});
            }
        }

    doc = ReadFile(folder / "promotexts.json");
    int index = 0;
    if (!doc.is_null())
        for (const auto& line : doc) {
            std::string where = "promotexts.json: line " + std::to_string(index++);
            CheckMembers(line, {"Project", "PromoMessage"}, {"Project", "PromoMessage"}, where);
            std::string id = Integer(line, "Project", where);
            // The result is not needed here, only the refusal of an unknown project.
            known(id, where);
            Row(rows.promoTexts, {id, Text(line, "PromoMessage", where)});
        }

    doc = ReadFile(folder / "creatives.json");
    index = 0;
    std::set<std::string> described;
    if (!doc.is_null())
        for (const auto& c : doc) {
            std::string where = "creatives.json: creative " + std::to_string(index++);
            CheckMembers(c, {"Project", "AdType", "FileLink"}, {"Project", "AdType", "FileLink"}, where);
            std::string id = Integer(c, "Project", where);
            known(id, where);
            std::string link = Text(c, "FileLink", where);
            // Stays null when the folder does not hold the file; the creative is still imported,
            // with its link and no digest.
            Param sha;
            // The bytes, when the folder has them: their digest names them from now on.
            std::filesystem::path file = folder / "ads" / link;
            std::error_code ignored;
            // The link is tested before the disk is looked at, so one that the test rejects is not
            // opened. The error_code overload makes a failed lookup count as no file instead of
            // throwing.
            if (backend::IsSafeRelativePath(link) && std::filesystem::is_regular_file(file, ignored)) {
                std::ifstream in(file, std::ios::binary);
                std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                MediaInfo info = ProbeMedia(link, bytes);
                sha = info.sha256;
                ++report.creativeFiles;
                // Creatives with identical bytes share one digest and so one row, filled from the
                // first one's probe. Two links to the same picture raise creativeFiles by 2 but
                // add one row. A width or height of 0 is stored as null.
                if (described.insert(info.sha256).second)
                    Row(rows.files, {info.sha256, info.mediaType, std::to_string(info.bytes),
                                     info.width ? Param(std::to_string(info.width)) : std::nullopt,
                                     info.height ? Param(std::to_string(info.height)) : std::nullopt});
            }
            Row(rows.creatives, {id, Integer(c, "AdType", where), link, sha});
            ++report.creatives;
        }

    doc = ReadFile(folder / "settings.json");
    index = 0;
    if (!doc.is_null()) {
        if (!doc.is_object()) throw Refusal("settings.json is not an object");
        // Any name is accepted here, unlike in the other files, and the value is kept as JSON text
        // for ExportFolder to parse.
        for (const auto& [name, value] : doc.items()) Row(rows.service, {name, std::to_string(index++), value.dump()});
    }
    return rows;
}

// Ends the open transaction and returns false, so a caller can fail in one statement. It also
// serves when BEGIN itself failed: PostgreSQL answers a ROLLBACK outside a transaction with a mere
// warning.
bool Fail(Connection& db, std::string* error, const std::string& why) {
    db.Run("ROLLBACK");
    if (error) *error = why;
    return false;
}

}  // namespace

bool ImportFolder(Connection& db, const std::string& folder, ImportReport* report, std::string* error) {
    // What the development server refuses, the catalogue refuses too, in its words.
    std::string why;
    if (!backend::Catalog::Load(folder, &why)) {
        if (error) *error = why;
        return false;
    }
    // Copied to the caller only after the commit, so a failed import leaves `*report` as it was.
    ImportReport counts;
    Rows rows;
    try {
        // Parse errors, refusals and stoi's exceptions all derive from std::exception. No
        // transaction is open yet, so there is nothing to roll back.
        rows = Build(folder, counts);
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return false;
    }
    // One transaction: the instances see the old catalogue or the new one, as one change.
    // Accounts and the projects that stay are kept, not made again: the console's people,
    // drafts and history hang on them. Everything a project holds is replaced.
    const std::vector<std::string> steps = {
        "BEGIN",
        "CREATE TEMPORARY TABLE import_projects (id integer PRIMARY KEY, signature text NOT NULL, name text NOT NULL)"
        " ON COMMIT DROP",
        "COPY import_projects (id, signature, name) FROM STDIN",
        "INSERT INTO accounts (signature) SELECT DISTINCT signature FROM import_projects ON CONFLICT (signature) DO NOTHING",
        "DELETE FROM projects WHERE id NOT IN (SELECT id FROM import_projects)",
        "INSERT INTO projects (id, account_id, name) SELECT p.id, a.id, p.name FROM import_projects p"
        " JOIN accounts a ON a.signature = p.signature ORDER BY p.id"
        " ON CONFLICT (id) DO UPDATE SET account_id = EXCLUDED.account_id, name = EXCLUDED.name"
        " WHERE (projects.account_id, projects.name) IS DISTINCT FROM (EXCLUDED.account_id, EXCLUDED.name)",
        "DELETE FROM project_platforms",
        "DELETE FROM store_links",
        "DELETE FROM project_settings",
        "DELETE FROM ad_placements",
        "DELETE FROM mediation",
        "DELETE FROM promoters",
        "DELETE FROM promo_texts",
        "DELETE FROM creatives",
        "DELETE FROM creative_files",
        "DELETE FROM service_settings",
        "COPY project_platforms (project_id, position, platform) FROM STDIN",
        "COPY store_links (project_id, position, platform, url) FROM STDIN",
        "COPY project_settings (project_id, position, name, value) FROM STDIN",
        "COPY ad_placements (project_id, position, placement, placement_type, use) FROM STDIN",
        "COPY mediation (project_id) FROM STDIN",
        "COPY mediation_banners (project_id, position, platform, banner_size, banner_position) FROM STDIN",
        "COPY mediation_ids (project_id, position, platform, network, ad_key) FROM STDIN",
        "COPY promoters (project_id) FROM STDIN",
        "COPY campaigns (promoter_id, position, promoted_id, ad_types) FROM STDIN",
        "COPY promo_texts (project_id, message) FROM STDIN",
        "COPY creative_files (sha256, media_type, byte_size, width, height) FROM STDIN",
        "COPY creatives (project_id, ad_type, file_link, sha256) FROM STDIN",
        "COPY service_settings (name, position, value) FROM STDIN",
    };
    // Keyed by the table name as it stands in the COPY step. at() throws for a name it lacks, so a
    // new COPY step needs its entry here too.
    const std::map<std::string, const std::string*> data = {
        {"import_projects", &rows.projects},  {"project_platforms", &rows.platforms}, {"store_links", &rows.links},
        {"project_settings", &rows.settings}, {"ad_placements", &rows.placements},    {"mediation", &rows.mediation},
        {"mediation_banners", &rows.banners}, {"mediation_ids", &rows.ids},           {"promoters", &rows.promoters},
        {"campaigns", &rows.campaigns},       {"promo_texts", &rows.promoTexts},      {"creative_files", &rows.files},
        {"creatives", &rows.creatives},       {"service_settings", &rows.service},
    };
    // The order of steps matters: import_projects is filled before the statements that select from
    // it, and new signatures enter accounts before the insert into projects joins on them. Each
    // table's DELETE comes before its COPY, or old and new rows would mix.
    for (const auto& step : steps) {
        if (step.rfind("COPY ", 0) != 0) {
            if (Result r = db.Run(step); !r.ok()) return Fail(db, error, r.error());
            continue;
        }
        // "COPY " is five characters, so the table name runs from index 5 to the next space: the
        // step for mediation yields "mediation" and finds rows.mediation.
        const std::string& tableRows = *data.at(step.substr(5, step.find(' ', 5) - 5));
        // Nothing to send: the old rows are already deleted, so the table ends up empty. If
        // import_projects is the empty one, the DELETE on projects removes every project.
        if (tableRows.empty()) continue;
        if (Result r = db.CopyIn(step, tableRows); !r.ok()) return Fail(db, error, r.error());
    }
    // Once this succeeds the import stands. The pruning that follows runs outside the transaction,
    // and the return value does not depend on it.
    if (Result r = db.Run("COMMIT"); !r.ok()) return Fail(db, error, r.error());
    // The instances read the log every few seconds; a day of it is plenty.
    PruneChanges(db, 24, nullptr);
    if (report) *report = counts;
    return true;
}

namespace {

// Runs one of the export's fixed queries.
Result Query(Connection& db, const char* name, const char* sql, std::string& why) {
    // A failed Prepare gives a default Result, whose ok() is false, so callers need to test only
    // that; `why` is set on both paths. Each query needs a name of its own, because Prepare reuses
    // a statement by name.
    if (!db.Prepare(name, sql, &why)) return Result();
    Result r = db.Exec(name);
    if (!r.ok()) why = r.error();
    return r;
}

bool WriteFile(const std::filesystem::path& path, const Json& doc, std::string* error) {
    // The text goes to a neighbour such as projects.json.new and is then renamed over the target,
    // so a failed write leaves the old file in place. Being in the same folder, the two can be
    // swapped by a plain rename.
    std::filesystem::path temporary = path;
    temporary += ".new";
    {
        // The inner block closes the stream before the rename, or the file could be moved while
        // part of its text is still buffered.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << doc.dump(2) << "\n";
        if (!out) {
            if (error) *error = "cannot write " + temporary.string();
            return false;
        }
    }
    std::error_code failed;
    std::filesystem::rename(temporary, path, failed);
    if (failed && error) *error = "cannot write " + path.string() + ": " + failed.message();
    return !failed;
}

}  // namespace

bool ExportFolder(Connection& db, const std::string& folder, std::string* error) {
    std::string why;
    // For failures while the transaction is open, as it rolls back; the ones after COMMIT return
    // directly.
    auto fail = [&](const std::string& text) { return Fail(db, error, text); };
    // Repeatable read gives all the queries below one view of the data. Otherwise an import
    // committed between two of them could pair the old projects with the new placements.
    if (Result r = db.Run("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"); !r.ok()) return fail(r.error());
    Json projects = Json::array();
    // The lookups below use operator[], which would answer 0, the first project, for an id it
    // lacks; they rely on each project_id having its row in projects.
    std::map<int, size_t> at;  // project id -> index in `projects`
    {
        Result r =
            Query(db, "export_projects",
                  "SELECT p.id, p.name, a.signature FROM projects p JOIN accounts a ON a.id = p.account_id ORDER BY p.id", why);
        if (!r.ok()) return fail(why);
        for (int i = 0; i < r.rows(); ++i) {
            // The size before push_back is the index the new project gets: ids 10 and 25 map to 0
            // and 1.
            at[r.Int(i, 0)] = projects.size();
            projects.push_back({{"ProjectId", r.Int(i, 0)},
                                {"Name", r.String(i, 1)},
                                {"Signature", r.String(i, 2)},
                                {"Platforms", Json::array()},
                                {"Record", Json::object()}});
        }
    }
    {
        Result r = Query(db, "export_platforms",
                         "SELECT project_id, platform FROM project_platforms ORDER BY project_id, position", why);
        if (!r.ok()) return fail(why);
        for (int i = 0; i < r.rows(); ++i) projects[at[r.Int(i, 0)]]["Platforms"].push_back(r.String(i, 1));
    }
    {
        Result r = Query(db, "export_settings",
                         "SELECT project_id, name, value FROM project_settings ORDER BY project_id, position", why);
        if (!r.ok()) return fail(why);
        // Undoes the dump() in Build: the column holds JSON text, so numbers, texts and objects
        // come back with their types.
        for (int i = 0; i < r.rows(); ++i) projects[at[r.Int(i, 0)]]["Record"][r.String(i, 1)] = Json::parse(r.Text(i, 2));
    }
    {
        Result r =
            Query(db, "export_links", "SELECT project_id, platform, url FROM store_links ORDER BY project_id, position", why);
        if (!r.ok()) return fail(why);
        // The first link creates the StoreLinks object, so a project without links has no such
        // member.
        for (int i = 0; i < r.rows(); ++i) projects[at[r.Int(i, 0)]]["StoreLinks"][r.String(i, 1)] = r.String(i, 2);
    }
    // Keys are the project ids as text. A new key starts as null, and the first push_back turns it
    // into a list, so only projects with placements appear.
    Json placements = Json::object();
    {
        Result r =
            Query(db, "export_placements",
                  "SELECT project_id, placement, placement_type, use FROM ad_placements ORDER BY project_id, position", why);
        if (!r.ok()) return fail(why);
        for (int i = 0; i < r.rows(); ++i)
            placements[r.String(i, 0)].push_back(
                {{"Placement", r.String(i, 1)}, {"PlacementType", r.String(i, 2)}, {"Use", r.Int(i, 3)}});
    }
    Json adIds = Json::object();
    {
        Result r = Query(db, "export_mediation", "SELECT project_id FROM mediation ORDER BY project_id", why);
        if (!r.ok()) return fail(why);
        // The mediation rows lay down both lists for each project first; the two queries below
        // then only add to them.
        for (int i = 0; i < r.rows(); ++i) adIds[r.String(i, 0)] = {{"Banners", Json::array()}, {"AdIds", Json::array()}};
        Result b = Query(
            db, "export_banners",
            "SELECT project_id, platform, banner_size, banner_position FROM mediation_banners ORDER BY project_id, position",
            why);
        if (!b.ok()) return fail(why);
        for (int i = 0; i < b.rows(); ++i)
            adIds[b.String(i, 0)]["Banners"].push_back(
                {{"Platform", b.String(i, 1)}, {"BannerSize", b.Int(i, 2)}, {"BannerPosition", b.Int(i, 3)}});
        Result a = Query(db, "export_ids",
                         "SELECT project_id, platform, network, ad_key FROM mediation_ids ORDER BY project_id, position", why);
        if (!a.ok()) return fail(why);
        for (int i = 0; i < a.rows(); ++i)
            adIds[a.String(i, 0)]["AdIds"].push_back(
                {{"Platform", a.String(i, 1)}, {"Network", a.String(i, 2)}, {"AdKey", a.String(i, 3)}});
    }
    Json promotions = Json::object();
    {
        Result r = Query(db, "export_promoters", "SELECT project_id FROM promoters ORDER BY project_id", why);
        if (!r.ok()) return fail(why);
        // Promoters are entered before their campaigns, so one without campaigns keeps its empty
        // list.
        for (int i = 0; i < r.rows(); ++i) promotions[r.String(i, 0)] = Json::array();
        Result c =
            Query(db, "export_campaigns",
                  "SELECT promoter_id, promoted_id, ad_types IS NOT NULL FROM campaigns ORDER BY promoter_id, position", why);
        if (!c.ok()) return fail(why);
        // The third column is the query's own boolean, true when ad_types is set. Such a campaign
        // stops the whole export, since writing it without its limit would widen it on the next
        // import; no file has been written by then.
        for (int i = 0; i < c.rows(); ++i) {
            // The folder's format has no place for a campaign of some formats only.
            if (c.Bool(i, 2))
                return fail("project " + c.String(i, 0) + " promotes " + c.String(i, 1) +
                            " in some formats only, which the catalogue folder cannot hold");
            promotions[c.String(i, 0)].push_back(c.Int(i, 1));
        }
    }
    // Build numbers no positions for texts and creatives, so the row id sets their order.
    Json promoTexts = Json::array();
    {
        Result r = Query(db, "export_promotexts", "SELECT project_id, message FROM promo_texts ORDER BY id", why);
        if (!r.ok()) return fail(why);
        for (int i = 0; i < r.rows(); ++i) promoTexts.push_back({{"Project", r.Int(i, 0)}, {"PromoMessage", r.String(i, 1)}});
    }
    // Only the link is exported. The digest and the file descriptions stay in the database, and no
    // media bytes are written to the folder.
    Json creatives = Json::array();
    {
        Result r = Query(db, "export_creatives", "SELECT project_id, ad_type, file_link FROM creatives ORDER BY id", why);
        if (!r.ok()) return fail(why);
        for (int i = 0; i < r.rows(); ++i)
            creatives.push_back({{"Project", r.Int(i, 0)}, {"AdType", r.Int(i, 1)}, {"FileLink", r.String(i, 2)}});
    }
    Json settings = Json::object();
    {
        Result r = Query(db, "export_service", "SELECT name, value FROM service_settings ORDER BY position", why);
        if (!r.ok()) return fail(why);
        for (int i = 0; i < r.rows(); ++i) settings[r.String(i, 0)] = Json::parse(r.Text(i, 1));
    }
    // All data is in memory now and nothing was changed, so the outcome is not looked at.
    db.Run("COMMIT");
    // StoreLinks last among a project's members, and only where there are some.
    for (auto& p : projects)
        if (p.contains("StoreLinks")) {
            // ordered_json keeps the order of insertion, so erasing a member and adding it again
            // moves it to the end. The copy carries the value across the erase.
            Json links = p["StoreLinks"];
            p.erase("StoreLinks");
            p["StoreLinks"] = links;
        }
    std::error_code failed;
    // A folder that already exists is no error, and missing parents are made as well.
    std::filesystem::create_directories(folder, failed);
    if (failed) {
        if (error) *error = "cannot make " + folder + ": " + failed.message();
        return false;
    }
    const std::filesystem::path base(folder);
    struct File {
        const char* name;
        Json doc;
        // Kept apart from `doc` because the projects document is wrapped in an object with a
        // "Projects" member and so is not empty even without projects.
        bool empty;
    } files[] = {
        {"projects.json", Json{{"Projects", projects}}, projects.empty()},
        {"placements.json", placements, placements.empty()},
        {"adids.json", adIds, adIds.empty()},
        {"promotions.json", promotions, promotions.empty()},
        {"promotexts.json", promoTexts, promoTexts.empty()},
        {"creatives.json", creatives, creatives.empty()},
        {"settings.json", settings, settings.empty()},
    };
    // An empty document gets no file, which Build reads back as nothing to store. The first
    // failure ends the export, with the files before it already replaced.
    for (const auto& f : files)
        if (!f.empty && !WriteFile(base / f.name, f.doc, error)) return false;
    return true;
}

}  // namespace catalogue
