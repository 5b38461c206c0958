/*
 * Builds catalogue snapshots from PostgreSQL and brings them forward by following a change log.
 * LoadSnapshot reads the log position and then every table; Refresh reads the log from the old
 * position on, then reloads everything, rebuilds just the named projects, or hands back the
 * current snapshot. Both do their reading inside one read-only transaction, so the tables and the
 * log position describe the same moment. ReadPart fills a Part through Reader, and Rebuild merges
 * that Part with what is kept of the old snapshot. The caller's cursor is replaced only once all
 * the reading has succeeded.
 */
#include "server/catalogue/Snapshot.h"

#include <algorithm>
#include <charconv>

namespace catalogue {
namespace {

using Json = nlohmann::ordered_json;

// One query of the loader in two forms: over the whole catalogue, and over some projects
// (`$1`, an integer array). `filter` is the column naming the project.
struct LoadQuery {
    // The stem of the prepared statement's name; Reader adds a suffix for each of the two forms.
    const char* name;
    const char* select;  // ends before WHERE
    const char* filter;
    // This order ends up in the loaded lists. For promo texts and creatives it must be ascending
    // id, because Merge relies on it.
    const char* order;
};

// The filter and order are qualified because both joined tables have an `id`. The inner join
// leaves out a project whose account row is missing.
constexpr LoadQuery kProjects = {
    "load_projects", "SELECT p.id, p.name, a.signature FROM projects p JOIN accounts a ON a.id = p.account_id", "p.id", "p.id"};
constexpr LoadQuery kPlatforms = {"load_platforms", "SELECT project_id, platform FROM project_platforms", "project_id",
                                  "project_id, position"};
constexpr LoadQuery kSettings = {"load_settings", "SELECT project_id, name, value FROM project_settings", "project_id",
                                 "project_id, position"};
constexpr LoadQuery kLinks = {"load_links", "SELECT project_id, platform, url FROM store_links", "project_id",
                              "project_id, position"};
constexpr LoadQuery kPlacements = {"load_placements", "SELECT project_id, placement, placement_type, use FROM ad_placements",
                                   "project_id", "project_id, position"};
constexpr LoadQuery kMediation = {"load_mediation", "SELECT project_id FROM mediation", "project_id", "project_id"};
constexpr LoadQuery kBanners = {"load_banners",
                                "SELECT project_id, platform, banner_size, banner_position FROM mediation_banners", "project_id",
                                "project_id, position"};
constexpr LoadQuery kAdIds = {"load_adids", "SELECT project_id, platform, network, ad_key FROM mediation_ids", "project_id",
                              "project_id, position"};
constexpr LoadQuery kPromoters = {"load_promoters", "SELECT project_id FROM promoters", "project_id", "project_id"};
// The filter is the promoter, so a partial read brings the campaigns a project runs, not those in
// which others promote it.
constexpr LoadQuery kCampaigns = {"load_campaigns", "SELECT promoter_id, promoted_id FROM campaigns", "promoter_id",
                                  "promoter_id, position"};
constexpr LoadQuery kPromoTexts = {"load_promotexts", "SELECT id, project_id, message FROM promo_texts", "project_id", "id"};
constexpr LoadQuery kCreatives = {"load_creatives", "SELECT id, project_id, ad_type, file_link FROM creatives", "project_id",
                                  "id"};

// Runs the load queries in the form that fits `only`: null reads the whole catalogue. The set is
// kept by pointer, so it must outlive the reader.
class Reader {
public:
    Reader(Connection& db, const std::set<int>* only) : db_(db), only_(only) {
        if (only) {
            // Writes the set as a PostgreSQL array literal: 3 and 7 give "{3,7}". The size is 1
            // while only the brace is there, so the first id gets no comma. An empty set gives
            // "{}", which matches no row.
            ids_ = "{";
            for (int id : *only) ids_ += (ids_.size() > 1 ? "," : "") + std::to_string(id);
            ids_ += "}";
        }
    }
    // Runs the query; an empty, failed result with `error_` set when it could not.
    Result Run(const LoadQuery& q) {
        // The two forms have different SQL, so each needs a statement name of its own, such as
        // "load_links_all" and "load_links_some".
        std::string name = std::string(q.name) + (only_ ? "_some" : "_all");
        std::string sql = std::string(q.select) + (only_ ? std::string(" WHERE ") + q.filter + " = ANY($1::integer[])" : "") +
                          " ORDER BY " + q.order;
        if (!db_.Prepare(name, sql, &error_)) return Result();
        Result r = only_ ? db_.Exec(name, {ids_}) : db_.Exec(name);
        if (!r.ok() && error_.empty()) error_ = std::string(q.name) + ": " + r.error();
        return r;
    }
    const std::string& error() const { return error_; }

private:
    Connection& db_;
    const std::set<int>* only_;
    std::string ids_;
    std::string error_;
};

// The part of the catalogue that belongs to some projects (or to all).
struct Part {
    backend::Catalog catalog;
    // Parallel to catalog.creatives and catalog.promoLines: the same index means the same row.
    std::vector<int64_t> creativeIds, promoLineIds;
};

// Projects are read first, since platforms, settings and store links are attached to them through
// `at`; the other tables are keyed by project id directly. On failure `part` may be half filled
// and must be dropped.
bool ReadPart(Connection& db, const std::set<int>* only, Part& part, std::string* error) {
    Reader reader(db, only);
    auto& c = part.catalog;
    auto failed = [&] {
        if (error) *error = reader.error();
        return false;
    };
    // Project id to index in c.projects. Indexes stay right while the vector grows.
    std::map<int, size_t> at;
    Result r = reader.Run(kProjects);
    if (!r.ok()) return failed();
    c.projects.reserve(r.rows());
    for (int i = 0; i < r.rows(); ++i) {
        backend::Project p;
        p.id = r.Int(i, 0);
        p.name = r.String(i, 1);
        p.signature = r.String(i, 2);
        // Starts as an empty object, so a project without settings has an object here and not
        // null.
        p.record = Json::object();
        at[p.id] = c.projects.size();
        c.projects.push_back(std::move(p));
    }
    // Null for an id that was not loaded, whose rows are then skipped. The pointer leads into
    // c.projects, which must not grow while it is in use.
    auto project = [&](int id) -> backend::Project* {
        auto it = at.find(id);
        return it == at.end() ? nullptr : &c.projects[it->second];
    };
    if (!(r = reader.Run(kPlatforms)).ok()) return failed();
    for (int i = 0; i < r.rows(); ++i)
        if (auto* p = project(r.Int(i, 0))) p->platforms.push_back(r.String(i, 1));
    if (!(r = reader.Run(kSettings)).ok()) return failed();
    for (int i = 0; i < r.rows(); ++i)
        if (auto* p = project(r.Int(i, 0))) p->record[r.String(i, 1)] = Json::parse(r.Text(i, 2));
    if (!(r = reader.Run(kLinks)).ok()) return failed();
    for (int i = 0; i < r.rows(); ++i)
        if (auto* p = project(r.Int(i, 0))) p->storeLinks[r.String(i, 1)] = r.String(i, 2);
    if (!(r = reader.Run(kPlacements)).ok()) return failed();
    for (int i = 0; i < r.rows(); ++i) {
        Json& list = c.placements[r.Int(i, 0)];
        // The lookup creates a null value for a new project, which becomes an array here. A
        // project without placements gets no entry at all.
        if (list.is_null()) list = Json::array();
        list.push_back({{"Placement", r.String(i, 1)}, {"PlacementType", r.String(i, 2)}, {"Use", r.Int(i, 3)}});
    }
    if (!(r = reader.Run(kMediation)).ok()) return failed();
    // The bare lookup creates the entry, so a project with a mediation row but no banners or ids
    // is still present in the map.
    for (int i = 0; i < r.rows(); ++i) c.adIds[r.Int(i, 0)];
    if (!(r = reader.Run(kBanners)).ok()) return failed();
    for (int i = 0; i < r.rows(); ++i)
        c.adIds[r.Int(i, 0)].banners.push_back(
            {{"Platform", r.String(i, 1)}, {"BannerSize", r.Int(i, 2)}, {"BannerPosition", r.Int(i, 3)}});
    if (!(r = reader.Run(kAdIds)).ok()) return failed();
    for (int i = 0; i < r.rows(); ++i)
        c.adIds[r.Int(i, 0)].adIds.push_back(
            {{"Platform", r.String(i, 1)}, {"Network", r.String(i, 2)}, {"AdKey", r.String(i, 3)}});
    if (!(r = reader.Run(kPromoters)).ok()) return failed();
    // As with mediation: a promoter without campaigns is present with an empty list.
    for (int i = 0; i < r.rows(); ++i) c.promotions[r.Int(i, 0)];
    if (!(r = reader.Run(kCampaigns)).ok()) return failed();
    for (int i = 0; i < r.rows(); ++i) c.promotions[r.Int(i, 0)].push_back(r.Int(i, 1));
    if (!(r = reader.Run(kPromoTexts)).ok()) return failed();
    c.promoLines.reserve(r.rows());
    for (int i = 0; i < r.rows(); ++i) {
        // The id and its row are added in the same step, which keeps the two lists parallel.
        part.promoLineIds.push_back(r.Int64(i, 0));
        c.promoLines.push_back({r.Int(i, 1), r.String(i, 2)});
    }
    if (!(r = reader.Run(kCreatives)).ok()) return failed();
    c.creatives.reserve(r.rows());
    part.creativeIds.reserve(r.rows());
    for (int i = 0; i < r.rows(); ++i) {
        part.creativeIds.push_back(r.Int64(i, 0));
        c.creatives.push_back({r.Int(i, 1), r.Int(i, 2), r.String(i, 3)});
    }
    return true;
}

// Reads the settings that belong to no project. Unknown names and values of the wrong type are
// passed over, leaving the field as it was. Only whole loads call this; Rebuild copies these
// fields from the old snapshot.
bool ReadService(Connection& db, backend::Catalog& c, std::string* error) {
    std::string why;
    if (!db.Prepare("load_service", "SELECT name, value FROM service_settings ORDER BY position", &why)) {
        if (error) *error = why;
        return false;
    }
    Result r = db.Exec("load_service");
    if (!r.ok()) {
        if (error) *error = r.error();
        return false;
    }
    for (int i = 0; i < r.rows(); ++i) {
        Json value = Json::parse(r.Text(i, 1));
        std::string name = r.String(i, 0);
        if (name == "InEEA" && value.is_boolean()) c.inEEA = value.get<bool>();
        if (name == "ProjectIdMember" && value.is_string()) c.projectIdMember = value.get<std::string>();
    }
    return true;
}

// Reads transaction ids, which are unsigned 64-bit and come as text. Empty, non-numeric or
// overflowing text gives 0, because from_chars then leaves the value alone.
uint64_t ParseU64(std::string_view text) {
    uint64_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// Rows of one id-ordered list kept from `old` (those of projects not rebuilt) merged with
// the rebuilt ones, in id order.
template <class Row, class ProjectOf> void Merge(const std::vector<Row>& oldRows, const std::vector<int64_t>& oldIds,
                                                 const std::vector<Row>& newRows, const std::vector<int64_t>& newIds,
                                                 const std::set<int>& rebuilt, ProjectOf projectOf, std::vector<Row>& rows,
                                                 std::vector<int64_t>& ids) {
    rows.reserve(oldRows.size() + newRows.size());
    ids.reserve(oldRows.size() + newRows.size());
    size_t n = 0;
    for (size_t o = 0; o < oldRows.size(); ++o) {
        // Old rows of a rebuilt project are dropped even when no new row replaces them; this is
        // how deleted rows disappear.
        if (rebuilt.count(projectOf(oldRows[o]))) continue;
        // Both inputs must be in ascending id order. With old ids 1, 4, 9 (4 of a rebuilt project)
        // and new ids 4, 12: 1 is kept, the old 4 skipped, the new 4 goes in before 9, and 12 is
        // left for the loop below.
        while (n < newRows.size() && newIds[n] < oldIds[o]) {
            rows.push_back(newRows[n]);
            ids.push_back(newIds[n++]);
        }
        rows.push_back(oldRows[o]);
        ids.push_back(oldIds[o]);
    }
    for (; n < newRows.size(); ++n) {
        rows.push_back(newRows[n]);
        ids.push_back(newIds[n]);
    }
}

// Makes a new snapshot and leaves `old` untouched, since others may still be reading it. A project
// in `rebuilt` that `part` does not contain is gone from the result. The result starts from a
// default catalogue, so a field added to the catalogue must be carried over here too.
std::shared_ptr<Snapshot> Rebuild(const Snapshot& old, Part part, const std::set<int>& rebuilt) {
    auto next = std::make_shared<Snapshot>();
    auto& c = next->catalog;
    const auto& o = old.catalog;
    c.inEEA = o.inEEA;
    c.projectIdMember = o.projectIdMember;
    c.adsFolder = o.adsFolder;
    for (const auto& p : o.projects)
        if (!rebuilt.count(p.id)) c.projects.push_back(p);
    for (auto& p : part.catalog.projects) c.projects.push_back(std::move(p));
    // The kept projects come first and the fresh ones after them; sorting restores the id order a
    // whole load gives.
    std::sort(c.projects.begin(), c.projects.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
    // Does for a map keyed by project what Merge does for lists: entries of other projects are
    // copied, fresh ones moved in. A rebuilt project without a fresh entry loses its old one.
    auto keep = [&](const auto& from, auto& to, auto& fresh) {
        for (const auto& [id, value] : from)
            if (!rebuilt.count(id)) to.emplace(id, value);
        for (auto& [id, value] : fresh) to[id] = std::move(value);
    };
    keep(o.placements, c.placements, part.catalog.placements);
    keep(o.adIds, c.adIds, part.catalog.adIds);
    keep(o.promotions, c.promotions, part.catalog.promotions);
    Merge(
        o.promoLines, old.promoLineIds, part.catalog.promoLines, part.promoLineIds, rebuilt,
        [](const backend::PromoLine& l) { return l.project; }, c.promoLines, next->promoLineIds);
    Merge(
        o.creatives, old.creativeIds, part.catalog.creatives, part.creativeIds, rebuilt,
        [](const backend::Creative& cr) { return cr.project; }, c.creatives, next->creativeIds);
    next->generation = old.generation + 1;
    return next;
}

// Under repeatable read all queries of the transaction see one view, fixed by the first of them.
// Without it a change could commit between reading the log and reading the tables.
bool Begin(Connection& db, std::string* error) {
    Result r = db.Run("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
    if (!r.ok() && error) *error = r.error();
    return r.ok();
}

// The view's place in the change log: the oldest transaction still running, and the
// changes at or past it that the view already sees.
bool ReadCursor(Connection& db, ChangeCursor& cursor, std::string* error) {
    // The left join returns a row even when no change matches, so the horizon arrives in every
    // case; `seq` is then null.
    std::string why;
    if (!db.Prepare("load_cursor",
                    "WITH h AS (SELECT pg_snapshot_xmin(pg_current_snapshot()) AS x)"
                    " SELECT h.x::text, c.seq, c.xact::text FROM h LEFT JOIN catalogue_changes c ON c.xact >= h.x",
                    &why)) {
        if (error) *error = why;
        return false;
    }
    Result r = db.Exec("load_cursor");
    if (!r.ok()) {
        if (error) *error = r.error();
        return false;
    }
    // Sequence numbers alone cannot mark the position, because transactions may commit in another
    // order. If transaction 501 still runs with change 11 while 503 has committed change 12, the
    // horizon is 501 and `applied` holds 12 -> 503. Change 11 is then still found once 501
    // commits.
    cursor = {};
    for (int i = 0; i < r.rows(); ++i) {
        cursor.horizon = ParseU64(r.Text(i, 0));
        if (!r.IsNull(i, 1)) cursor.applied[r.Int64(i, 1)] = ParseU64(r.Text(i, 2));
    }
    return true;
}

}  // namespace

std::shared_ptr<const Snapshot> LoadSnapshot(Connection& db, const std::string& adsFolder, ChangeCursor& cursor,
                                             std::string* error, uint64_t generation) {
    if (!Begin(db, error)) return nullptr;
    Part part;
    ChangeCursor at;
    // Stops at the first failure, whose reason is the one left in `error`. The position goes into
    // the local `at`, so a failed load leaves the caller's cursor alone.
    bool ok = ReadCursor(db, at, error) && ReadPart(db, nullptr, part, error) && ReadService(db, part.catalog, error);
    // The transaction is ended on both paths, so the connection can begin another.
    db.Run(ok ? "COMMIT" : "ROLLBACK");
    if (!ok) return nullptr;
    auto snapshot = std::make_shared<Snapshot>();
    snapshot->catalog = std::move(part.catalog);
    snapshot->catalog.adsFolder = adsFolder;
    snapshot->creativeIds = std::move(part.creativeIds);
    snapshot->promoLineIds = std::move(part.promoLineIds);
    snapshot->generation = generation;
    cursor = std::move(at);
    return snapshot;
}

std::shared_ptr<const Snapshot> Refresh(Connection& db, const std::shared_ptr<const Snapshot>& current, ChangeCursor& cursor,
                                        ChangeSet* changed, std::string* error) {
    // Cleared before anything can fail, so a failed call reports no changes.
    if (changed) *changed = {};
    if (!Begin(db, error)) return nullptr;
    // After a failed statement PostgreSQL refuses further queries until the transaction is rolled
    // back.
    auto fail = [&]() -> std::shared_ptr<const Snapshot> {
        db.Run("ROLLBACK");
        return nullptr;
    };
    std::string why;
    // Asks from the old horizon on, so changes already applied come back as well and are sorted
    // out by `seq` below.
    if (!db.Prepare("read_changes",
                    "WITH h AS (SELECT pg_snapshot_xmin(pg_current_snapshot()) AS x)"
                    " SELECT h.x::text, c.seq, c.xact::text, c.project_id FROM h"
                    " LEFT JOIN catalogue_changes c ON c.xact >= $1::xid8 ORDER BY c.seq",
                    &why)) {
        if (error) *error = why;
        return fail();
    }
    Result r = db.Exec("read_changes", {std::to_string(cursor.horizon)});
    if (!r.ok()) {
        if (error) *error = r.error();
        return fail();
    }
    ChangeSet set;
    ChangeCursor next;
    for (int i = 0; i < r.rows(); ++i) {
        next.horizon = ParseU64(r.Text(i, 0));
        if (r.IsNull(i, 1)) continue;
        int64_t seq = r.Int64(i, 1);
        uint64_t xact = ParseU64(r.Text(i, 2));
        // Recorded before the test for known changes: one applied earlier may still lie past the
        // new horizon and would otherwise be applied again next time.
        next.applied[seq] = xact;
        if (cursor.applied.count(seq)) continue;
        // A change without a project id concerns the whole catalogue.
        if (r.IsNull(i, 3)) set.everything = true;
        else set.projects.insert(r.Int(i, 3));
    }
    // Only those still at or past the new horizon need remembering.
    for (auto it = next.applied.begin(); it != next.applied.end();)
        it = it->second < next.horizon ? next.applied.erase(it) : std::next(it);
    // With no new change the same pointer is returned and the generation stays, though the cursor
    // still moves on.
    std::shared_ptr<const Snapshot> result = current;
    // Takes precedence over named projects. This is the only branch that reads the service
    // settings again, so a change to them must be logged without a project id.
    if (set.everything) {
        Part part;
        if (!ReadPart(db, nullptr, part, error) || !ReadService(db, part.catalog, error)) return fail();
        auto whole = std::make_shared<Snapshot>();
        whole->catalog = std::move(part.catalog);
        // The folder is not in the database; it is carried from snapshot to snapshot.
        whole->catalog.adsFolder = current->catalog.adsFolder;
        whole->creativeIds = std::move(part.creativeIds);
        whole->promoLineIds = std::move(part.promoLineIds);
        whole->generation = current->generation + 1;
        result = whole;
    } else if (!set.projects.empty()) {
        Part part;
        if (!ReadPart(db, &set.projects, part, error)) return fail();
        result = Rebuild(*current, std::move(part), set.projects);
    }
    db.Run("COMMIT");
    cursor = std::move(next);
    if (changed) *changed = std::move(set);
    return result;
}

// Goes one step only, testing against the named projects and not the growing result. If 7 promotes
// 3 and 9 promotes 7, a change to 3 gives 3 and 7, not 9. `everything` is not looked at, so the
// caller has to handle it.
std::set<int> AffectedProjects(const backend::Catalog& catalog, const ChangeSet& changes) {
    std::set<int> affected = changes.projects;
    for (const auto& [promoter, promoted] : catalog.promotions)
        for (int id : promoted)
            if (changes.projects.count(id)) affected.insert(promoter);
    return affected;
}

// `hours` must be longer than an instance may go without a refresh: a deleted row can no longer
// tell a lagging cursor what changed.
bool PruneChanges(Connection& db, int hours, std::string* error) {
    std::string why;
    if (!db.Prepare("prune_changes",
                    "DELETE FROM catalogue_changes WHERE changed_at < now() - make_interval(hours => $1::integer)", &why)) {
        if (error) *error = why;
        return false;
    }
    Result r = db.Exec("prune_changes", {std::to_string(hours)});
    if (!r.ok() && error) *error = r.error();
    return r.ok();
}

}  // namespace catalogue
