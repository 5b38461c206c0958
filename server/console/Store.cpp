/*
 * Keeps the console's people, sessions, projects, drafts and change history in one database
 * connection, and creative files in one folder. A project is handled as one Json state: Published
 * builds it from the tables, a draft holds an edited copy, and PublishState checks that copy, has
 * WriteProject write it back and records the change. Prepare must succeed before the other methods
 * are used. Public methods lock mutex_ and call each other while holding it, so it has to be a
 * mutex the same thread may take again. A Refusal is a reason as text, and an empty one means
 * success.
 */
#include "server/console/Store.h"

#include <cstdio>
#include <set>

#include "platform/storage/Files.h"
#include "server/console/Secrets.h"

namespace console {
namespace {

using catalogue::Param;

struct Statement {
    const char* name;
    const char* sql;
};

// The statements are found by name, and the code reads their results by column number, so a change
// to a column list must be carried over to its readers. PersonOf and ChangeOf each serve several
// statements, whose leading columns must stay alike.
const Statement kStatements[] = {
    {"c_account_by_sig", "SELECT id FROM accounts WHERE signature = $1"},
    {"c_account_insert",
     "INSERT INTO accounts (signature, name) VALUES ($1, $2) ON CONFLICT (signature) DO UPDATE SET signature = "
     "EXCLUDED.signature "
     "RETURNING id"},
    {"c_account_sig", "SELECT signature FROM accounts WHERE id = $1"},
    {"c_person_insert", "INSERT INTO people (account_id, login, role, password_hash) VALUES ($1, $2, $3, $4) RETURNING id"},
    {"c_person_count", "SELECT count(*) FROM people WHERE account_id = $1"},
    {"c_person_by_id", "SELECT id, account_id, login, role FROM people WHERE id = $1"},
    {"c_person_by_login", "SELECT id, account_id, login, role, password_hash FROM people WHERE login = $1"},
    {"c_people_of", "SELECT id, account_id, login, role FROM people WHERE account_id = $1 ORDER BY id"},
    {"c_session_insert", "INSERT INTO sessions (key, person_id, csrf, created_at, last_seen) VALUES ($1, $2, $3, $4, $5)"},
    {"c_session_find", "SELECT person_id, csrf, created_at, last_seen FROM sessions WHERE key = $1"},
    {"c_session_seen", "UPDATE sessions SET last_seen = $2 WHERE key = $1"},
    {"c_session_end", "DELETE FROM sessions WHERE key = $1"},
    {"c_projects_of",
     "SELECT p.id, p.name, d.project_id IS NOT NULL FROM projects p LEFT JOIN drafts d ON d.project_id = p.id "
     "WHERE p.account_id = $1 ORDER BY p.id"},
    {"c_project_account", "SELECT account_id FROM projects WHERE id = $1"},
    {"c_figures",
     "SELECT kind, platform, to_char(day, 'YYYY-MM-DD'), count FROM daily_figures WHERE project_id = $1 AND day >= $2::date "
     "ORDER BY kind DESC, platform, day"},
    {"c_project_lock", "SELECT id FROM projects WHERE id = $1 FOR UPDATE"},
    {"c_project_insert", "INSERT INTO projects (id, account_id, name) VALUES ($1, $2, $3)"},
    {"c_name", "SELECT name FROM projects WHERE id = $1"},
    {"c_platforms", "SELECT platform FROM project_platforms WHERE project_id = $1 ORDER BY position"},
    {"c_links", "SELECT platform, url FROM store_links WHERE project_id = $1 ORDER BY position"},
    {"c_settings", "SELECT name, value::text FROM project_settings WHERE project_id = $1 ORDER BY position"},
    {"c_placements", "SELECT placement, placement_type, use FROM ad_placements WHERE project_id = $1 ORDER BY position"},
    {"c_mediation", "SELECT count(*) FROM mediation WHERE project_id = $1"},
    {"c_banners", "SELECT platform, banner_size, banner_position FROM mediation_banners WHERE project_id = $1 ORDER BY position"},
    {"c_adids", "SELECT platform, network, ad_key FROM mediation_ids WHERE project_id = $1 ORDER BY position"},
    {"c_promoter", "SELECT count(*) FROM promoters WHERE project_id = $1"},
    {"c_campaigns", "SELECT promoted_id FROM campaigns WHERE promoter_id = $1 ORDER BY position"},
    {"c_texts", "SELECT message FROM promo_texts WHERE project_id = $1 ORDER BY id"},
    {"c_creatives", "SELECT ad_type, file_link FROM creatives WHERE project_id = $1 ORDER BY id"},
    {"c_w_name", "UPDATE projects SET name = $2 WHERE id = $1"},
    {"c_d_platforms", "DELETE FROM project_platforms WHERE project_id = $1"},
    {"c_i_platform", "INSERT INTO project_platforms (project_id, position, platform) VALUES ($1, $2, $3)"},
    {"c_d_links", "DELETE FROM store_links WHERE project_id = $1"},
    {"c_i_link", "INSERT INTO store_links (project_id, position, platform, url) VALUES ($1, $2, $3, $4)"},
    {"c_d_settings", "DELETE FROM project_settings WHERE project_id = $1"},
    {"c_i_setting", "INSERT INTO project_settings (project_id, position, name, value) VALUES ($1, $2, $3, $4::jsonb)"},
    {"c_d_placements", "DELETE FROM ad_placements WHERE project_id = $1"},
    {"c_i_placement",
     "INSERT INTO ad_placements (project_id, position, placement, placement_type, use) VALUES ($1, $2, $3, $4, $5)"},
    {"c_d_mediation", "DELETE FROM mediation WHERE project_id = $1"},
    {"c_i_mediation", "INSERT INTO mediation (project_id) VALUES ($1)"},
    {"c_i_banner",
     "INSERT INTO mediation_banners (project_id, position, platform, banner_size, banner_position) VALUES ($1, $2, $3, $4, $5)"},
    {"c_i_adid", "INSERT INTO mediation_ids (project_id, position, platform, network, ad_key) VALUES ($1, $2, $3, $4, $5)"},
    {"c_d_promoter", "DELETE FROM promoters WHERE project_id = $1"},
    {"c_i_promoter", "INSERT INTO promoters (project_id) VALUES ($1)"},
    {"c_i_campaign", "INSERT INTO campaigns (promoter_id, position, promoted_id) VALUES ($1, $2, $3)"},
    {"c_d_texts", "DELETE FROM promo_texts WHERE project_id = $1"},
    {"c_i_text", "INSERT INTO promo_texts (project_id, message) VALUES ($1, $2)"},
    {"c_d_creatives", "DELETE FROM creatives WHERE project_id = $1"},
    {"c_i_creative",
     "INSERT INTO creatives (project_id, ad_type, file_link, sha256) "
     "VALUES ($1, $2, $3, (SELECT sha256 FROM creative_files WHERE sha256 = $4))"},
    {"c_i_file",
     "INSERT INTO creative_files (sha256, media_type, byte_size, width, height) VALUES ($1, $2, $3, $4, $5) "
     "ON CONFLICT (sha256) DO NOTHING"},
    {"c_draft_get", "SELECT state::text, base FROM drafts WHERE project_id = $1"},
    {"c_draft_put",
     "INSERT INTO drafts (project_id, state, base, edited_by) VALUES ($1, $2::jsonb, $3, $4) "
     "ON CONFLICT (project_id) DO UPDATE SET state = EXCLUDED.state, edited_by = EXCLUDED.edited_by, edited_at = now()"},
    {"c_draft_del", "DELETE FROM drafts WHERE project_id = $1"},
    {"c_change_last", "SELECT max(id) FROM published_changes WHERE project_id = $1"},
    {"c_change_insert",
     "INSERT INTO published_changes (project_id, person_id, person_login, before, after, reverts) "
     "VALUES ($1, $2, $3, $4::jsonb, $5::jsonb, $6) RETURNING id"},
    {"c_change_list",
     "SELECT id, project_id, person_login, to_char(published_at AT TIME ZONE 'UTC', 'YYYY-MM-DD HH24:MI:SS \"UTC\"'), "
     "before::text, after::text, reverts FROM published_changes WHERE project_id = $1 ORDER BY id DESC LIMIT 200"},
    {"c_change_get",
     "SELECT id, project_id, person_login, to_char(published_at AT TIME ZONE 'UTC', 'YYYY-MM-DD HH24:MI:SS \"UTC\"'), "
     "before::text, after::text, reverts FROM published_changes WHERE id = $1"},
    {"c_change_project", "SELECT project_id FROM published_changes WHERE id = $1"},
    {"c_event", "INSERT INTO console_events (account_id, person_id, action, detail) VALUES ($1, $2, $3, $4)"},
};

std::string Num(long long v) { return std::to_string(v); }

// Expects id, account, login and role as the first four columns; c_person_by_login adds the
// password hash as a fifth, which CheckPassword reads itself. A role text that ParseRole does not
// know becomes Viewer.
Person PersonOf(const catalogue::Result& r, int row) {
    return Person{r.Int64(row, 0), r.Int64(row, 1), r.String(row, 2), ParseRole(r.Text(row, 3)).value_or(Role::Viewer)};
}

// The two states are parsed without exceptions and put through Canonical, as DraftOf does with a
// draft. A NULL in the last column means the change reverts nothing, and `reverts` is then left
// unset.
Change ChangeOf(const catalogue::Result& r, int row) {
    Change c;
    c.id = r.Int64(row, 0);
    c.projectId = r.Int(row, 1);
    c.who = r.String(row, 2);
    c.when = r.String(row, 3);
    c.before = Canonical(Json::parse(r.Text(row, 4), nullptr, false));
    c.after = Canonical(Json::parse(r.Text(row, 5), nullptr, false));
    if (!r.IsNull(row, 6)) c.reverts = r.Int64(row, 6);
    return c;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) out += (out.empty() ? "" : "\n") + l;
    return out;
}

// A login: lower-case letters, digits and . _ @ -, as the table's check has it.
Problem LoginProblem(const std::string& login) {
    if (login.empty() || login.size() > 100) return "a login has 1 to 100 characters";
    if (!std::isalnum(static_cast<unsigned char>(login[0])) || std::isupper(static_cast<unsigned char>(login[0])))
        return "a login begins with a lower-case letter or a digit";
    for (char c : login)
        if (!(std::islower(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c)) || c == '.' ||
              c == '_' || c == '@' || c == '-'))
            return "a login holds only lower-case letters, digits and . _ @ -";
    return std::nullopt;
}

// The SHA-256 a content-addressed link names ("<project>/<sha256>.<ext>"), or empty.
std::string LinkDigest(const std::string& link) {
    size_t slash = link.find('/'), dot = link.rfind('.');
    // A digest has 64 characters, so the dot must stand 65 places after the slash: in a link for
    // project 12 the slash is at 2 and the dot at 67. In "12/icon.png" the dot is at 7, so the
    // link names no digest.
    if (slash == std::string::npos || dot == std::string::npos || dot != slash + 65) return {};
    return link.substr(slash + 1, 64);
}

}  // namespace

Store::Store(catalogue::Connection& db, std::string creativeFolder) : db_(db), creativeFolder_(std::move(creativeFolder)) {}

// Prepared statements belong to one database connection, so this has to run on db_ itself. It
// stops at the first statement the database refuses, with that statement's error.
bool Store::Prepare(std::string* error) {
    std::lock_guard lock(mutex_);
    for (const auto& s : kStatements)
        if (!db_.Prepare(s.name, s.sql, error)) return false;
    return true;
}

// Takes no lock itself: callers hold mutex_ already. A failure is only printed here, and the
// result goes back as it is, so each caller still has to look at ok().
catalogue::Result Store::Exec(const std::string& name, const std::vector<Param>& params) {
    auto r = db_.Exec(name, params);
    if (!r.ok()) std::fprintf(stderr, "console: the statement %s failed: %s\n", name.c_str(), r.error().c_str());
    return r;
}

// `fromDay` is cast to a date by the database and is itself included. Days without a stored count
// are simply absent from the rows, so a reader that draws a series has to fill the gaps.
std::vector<FigureRow> Store::Figures(int32_t projectId, const std::string& fromDay) {
    std::lock_guard lock(mutex_);
    std::vector<FigureRow> out;
    auto r = Exec("c_figures", {Num(projectId), fromDay});
    for (int i = 0; r.ok() && i < r.rows(); ++i) out.push_back({r.String(i, 0), r.String(i, 1), r.String(i, 2), r.Int64(i, 3)});
    return out;
}

std::optional<int64_t> Store::AccountOf(const std::string& signature) {
    std::lock_guard lock(mutex_);
    auto r = Exec("c_account_by_sig", {signature});
    if (!r.ok() || r.rows() == 0) return std::nullopt;
    return r.Int64(0, 0);
}

// For a signature that exists, the statement sets the signature to itself. That changes nothing
// but makes RETURNING give the row's id, which DO NOTHING would not; the existing account also
// keeps its old name. 0 stands for a failure.
int64_t Store::EnsureAccount(const std::string& signature, const std::string& name) {
    std::lock_guard lock(mutex_);
    auto r = Exec("c_account_insert", {signature, name});
    return r.ok() && r.rows() ? r.Int64(0, 0) : 0;
}

std::optional<std::string> Store::AccountSignature(int64_t accountId) {
    std::lock_guard lock(mutex_);
    auto r = Exec("c_account_sig", {Num(accountId)});
    if (!r.ok() || r.rows() == 0) return std::nullopt;
    return r.String(0, 0);
}

Refusal Store::AddPerson(int64_t accountId, const std::string& login, Role role, const std::string& password, int64_t* id) {
    if (auto p = LoginProblem(login)) return *p;
    if (auto p = PasswordProblem(password)) return *p;
    // The costly hash is made before this method takes the lock, so other requests need not wait
    // for it. FirstOwner is the exception, as it calls with the lock held.
    std::string hash = HashPassword(password);
    if (hash.empty()) return "the password could not be hashed";
    std::lock_guard lock(mutex_);
    auto r = Exec("c_person_insert", {Num(accountId), login, std::string(RoleName(role)), hash});
    // A taken login is recognised by the name of the unique constraint in the database's error
    // text. If a migration renames that constraint, the person only sees the general reason.
    if (!r.ok())
        return r.error().find("people_login_key") != std::string::npos ? "the login " + login + " is taken"
                                                                       : "the person could not be stored";
    if (id) *id = r.Int64(0, 0);
    return {};
}

std::optional<std::string> Store::FirstOwner(int64_t accountId, const std::string& login) {
    // The lock is held from the count to the insert, so two calls on this Store cannot both find
    // the account empty and both add an owner.
    std::lock_guard lock(mutex_);
    auto count = Exec("c_person_count", {Num(accountId)});
    if (!count.ok() || count.Int(0, 0) != 0) return std::nullopt;
    std::string password = OneTimePassword();
    if (!AddPerson(accountId, login, Role::Owner, password).empty()) return std::nullopt;
    return password;
}

std::optional<Person> Store::PersonById(int64_t id) {
    std::lock_guard lock(mutex_);
    auto r = Exec("c_person_by_id", {Num(id)});
    if (!r.ok() || r.rows() == 0) return std::nullopt;
    return PersonOf(r, 0);
}

std::optional<Person> Store::CheckPassword(const std::string& login, const std::string& password) {
    catalogue::Result r;
    {
        // Only the lookup runs under the lock. Verifying takes the time of a full hash and needs
        // just the fetched row, so it is done after the lock is released.
        std::lock_guard lock(mutex_);
        r = Exec("c_person_by_login", {login});
    }
    // An unknown login costs a hash too, so the time taken does not tell which logins exist.
    static const std::string decoy = HashPassword("a password nobody has");
    // The decoy is made above this branch, so the cost of making it at the first log-in falls on
    // known and unknown logins alike. It uses the default HashCost, as AddPerson does; the two
    // must change together for the times to stay alike.
    if (!r.ok() || r.rows() == 0) {
        VerifyPassword(password, decoy);
        return std::nullopt;
    }
    if (!VerifyPassword(password, r.String(0, 4))) return std::nullopt;
    return PersonOf(r, 0);
}

std::vector<Person> Store::People(int64_t accountId) {
    std::lock_guard lock(mutex_);
    std::vector<Person> out;
    auto r = Exec("c_people_of", {Num(accountId)});
    for (int i = 0; r.ok() && i < r.rows(); ++i) out.push_back(PersonOf(r, i));
    return out;
}

bool Store::SaveSession(const Session& s) {
    std::lock_guard lock(mutex_);
    // The database gets the digest of the id and not the id itself, so FindSession and EndSession
    // must form the key the same way.
    return Exec("c_session_insert", {SessionKey(s.id), Num(s.personId), s.csrf, Num(s.created), Num(s.lastSeen)}).ok();
}

std::optional<Session> Store::FindSession(const std::string& id, Seconds now) {
    // A cookie can hold anything, so unlikely lengths are turned away before hashing and a query.
    // RandomToken makes ids of 43 characters, well within the limit.
    if (id.empty() || id.size() > 100) return std::nullopt;
    std::lock_guard lock(mutex_);
    std::string key = SessionKey(id);
    auto r = Exec("c_session_find", {key});
    if (!r.ok() || r.rows() == 0) return std::nullopt;
    Session s{id, r.String(0, 1), r.Int64(0, 0), r.Int64(0, 2), r.Int64(0, 3)};
    if (!Alive(s, now)) {
        // An ended session is deleted when somebody next presents it. Nothing else in this class
        // clears sessions by age, so one that is never presented again keeps its row.
        Exec("c_session_end", {key});
        return std::nullopt;
    }
    // Marked seen at most once a minute: a page's every request need not write.
    if (now - s.lastSeen >= 60) Exec("c_session_seen", {key, Num(now)});
    s.lastSeen = now;
    return s;
}

void Store::EndSession(const std::string& id) {
    std::lock_guard lock(mutex_);
    Exec("c_session_end", {SessionKey(id)});
}

std::vector<ProjectSummary> Store::Projects(int64_t accountId) {
    std::lock_guard lock(mutex_);
    std::vector<ProjectSummary> out;
    auto r = Exec("c_projects_of", {Num(accountId)});
    for (int i = 0; r.ok() && i < r.rows(); ++i) out.push_back({r.Int(i, 0), r.String(i, 1), r.Bool(i, 2)});
    return out;
}

std::optional<int64_t> Store::ProjectAccount(int32_t projectId) {
    std::lock_guard lock(mutex_);
    auto r = Exec("c_project_account", {Num(projectId)});
    if (!r.ok() || r.rows() == 0) return std::nullopt;
    return r.Int64(0, 0);
}

// Builds the state from the project's tables, and gives nullopt when there is no such project. It
// reads the live tables, so inside a transaction it also sees what that transaction has written;
// CreateProject relies on this for a project inserted a moment before.
std::optional<Json> Store::Published(int32_t projectId) {
    std::lock_guard lock(mutex_);
    Param id = Num(projectId);
    auto name = Exec("c_name", {id});
    if (!name.ok() || name.rows() == 0) return std::nullopt;
    Json p = EmptyProject(name.String(0, 0));
    // Starts the list afresh, so it holds exactly the stored platforms whatever EmptyProject puts
    // there.
    p["Platforms"] = Json::array();
    auto r = Exec("c_platforms", {id});
    for (int i = 0; r.ok() && i < r.rows(); ++i) p["Platforms"].push_back(r.String(i, 0));
    r = Exec("c_links", {id});
    for (int i = 0; r.ok() && i < r.rows(); ++i) p["StoreLinks"][r.String(i, 0)] = r.String(i, 1);
    r = Exec("c_settings", {id});
    for (int i = 0; r.ok() && i < r.rows(); ++i) p["Record"][r.String(i, 0)] = Json::parse(r.Text(i, 1), nullptr, false);
    r = Exec("c_placements", {id});
    for (int i = 0; r.ok() && i < r.rows(); ++i)
        p["Placements"].push_back({{"Placement", r.String(i, 0)}, {"PlacementType", r.String(i, 1)}, {"Use", r.Int(i, 2)}});
    r = Exec("c_mediation", {id});
    // The row in the mediation table tells a project with empty mediation lists from one without
    // mediation. Without the row the part stays as EmptyProject made it. Promoters and their
    // campaigns work the same way below.
    if (r.ok() && r.Int(0, 0) > 0) {
        Json m = {{"Banners", Json::array()}, {"AdIds", Json::array()}};
        r = Exec("c_banners", {id});
        for (int i = 0; r.ok() && i < r.rows(); ++i)
            m["Banners"].push_back({{"Platform", r.String(i, 0)}, {"BannerSize", r.Int(i, 1)}, {"BannerPosition", r.Int(i, 2)}});
        r = Exec("c_adids", {id});
        for (int i = 0; r.ok() && i < r.rows(); ++i)
            m["AdIds"].push_back({{"Platform", r.String(i, 0)}, {"Network", r.String(i, 1)}, {"AdKey", r.String(i, 2)}});
        p["Mediation"] = m;
    }
    r = Exec("c_promoter", {id});
    if (r.ok() && r.Int(0, 0) > 0) {
        p["Promotes"] = Json::array();
        r = Exec("c_campaigns", {id});
        for (int i = 0; r.ok() && i < r.rows(); ++i) p["Promotes"].push_back(r.Int(i, 0));
    }
    r = Exec("c_texts", {id});
    for (int i = 0; r.ok() && i < r.rows(); ++i) p["PromoTexts"].push_back(r.String(i, 0));
    r = Exec("c_creatives", {id});
    for (int i = 0; r.ok() && i < r.rows(); ++i)
        p["Creatives"].push_back({{"AdType", r.Int(i, 0)}, {"FileLink", r.String(i, 1)}});
    return p;
}

std::optional<Draft> Store::DraftOf(int32_t projectId) {
    std::lock_guard lock(mutex_);
    auto r = Exec("c_draft_get", {Num(projectId)});
    if (!r.ok() || r.rows() == 0) return std::nullopt;
    Draft d{Canonical(Json::parse(r.Text(0, 0), nullptr, false)), std::nullopt};
    // The base is the project's last change at the time the draft was started. It stays unset when
    // the project had no change yet, and PublishState compares that case as well.
    if (!r.IsNull(0, 1)) d.base = r.Int64(0, 1);
    return d;
}

AccountView Store::View(int64_t accountId, std::optional<int32_t> withDraftOf) {
    std::lock_guard lock(mutex_);
    AccountView view;
    view.signature = AccountSignature(accountId).value_or("");
    // Projects whose state cannot be read are left out of the view, so look an id up before using
    // it, as the draft step below does.
    for (const auto& summary : Projects(accountId))
        if (auto p = Published(summary.id)) view.projects[summary.id] = *p;
    // With every draft of the account in place: what the games receive once they are published.
    if (withDraftOf && view.projects.count(*withDraftOf))
        for (auto& [id, state] : view.projects)
            if (auto d = DraftOf(id)) state = d->state;
    return view;
}

Refusal Store::SaveDraft(const Person& by, int32_t projectId, const Json& state) {
    std::lock_guard lock(mutex_);
    auto account = ProjectAccount(projectId);
    if (!account || !May(by, Action::EditDraft, *account)) return "you may not edit this project";
    std::string text = state.dump();
    if (text.size() > 4 * kReplyLimit) return "the draft is larger than 4 MB";
    // max() gives one row even when the project has no changes, with NULL in it, so the test is
    // for NULL and not for the number of rows.
    auto last = Exec("c_change_last", {Num(projectId)});
    Param base = last.ok() && !last.IsNull(0, 0) ? Param(last.String(0, 0)) : Param();
    // The base counts only for the first save. The statement's conflict branch leaves the stored
    // base alone, so if a draft starts at change 7 and change 8 is then published, later saves
    // still keep 7 and the publish is refused as stale. Updating the base here would let the draft
    // silently undo change 8.
    if (!Exec("c_draft_put", {Num(projectId), text, base, Num(by.id)}).ok()) return "the draft could not be stored";
    return {};
}

void Store::DiscardDraft(int32_t projectId) {
    std::lock_guard lock(mutex_);
    Exec("c_draft_del", {Num(projectId)});
}

// Writes the parts of `state` that differ from the published ones. It opens no transaction, so
// both callers begin one first and roll back when it fails; otherwise a part could stay deleted
// and only half rewritten. The values are read without checks, so the state must have passed
// DraftProblems before.
bool Store::WriteProject(int32_t projectId, const Json& state, std::string* error) {
    auto before = Published(projectId);
    if (!before) {
        *error = "no such project";
        return false;
    }
    Param id = Num(projectId);
    bool ok = true;
    // After the first failure `ok` stays false and no further statement is sent. The calls below
    // can therefore follow one another without testing each result.
    auto run = [&](const char* name, std::vector<Param> params) { ok = ok && Exec(name, params).ok(); };
    // A changed part is deleted and inserted again as a whole, while an unchanged part keeps its
    // rows. A new part of the state needs its own block here and its own reading in Published, or
    // it is lost on publishing.
    auto changed = [&](const char* part) { return (*before)[part] != state[part]; };
    if (changed("Name")) run("c_w_name", {id, state["Name"].get<std::string>()});
    if (changed("Platforms")) {
        run("c_d_platforms", {id});
        // The position keeps the order of the list, since Published sorts by it. The other lists
        // with a position do the same, each counting from 0.
        int pos = 0;
        for (const auto& x : state["Platforms"]) run("c_i_platform", {id, Num(pos++), x.get<std::string>()});
    }
    if (changed("StoreLinks")) {
        run("c_d_links", {id});
        int pos = 0;
        for (const auto& [platform, link] : state["StoreLinks"].items())
            run("c_i_link", {id, Num(pos++), platform, link.get<std::string>()});
    }
    if (changed("Record")) {
        run("c_d_settings", {id});
        int pos = 0;
        for (const auto& [key, value] : state["Record"].items()) run("c_i_setting", {id, Num(pos++), key, value.dump()});
    }
    if (changed("Placements")) {
        run("c_d_placements", {id});
        int pos = 0;
        for (const auto& p : state["Placements"])
            run("c_i_placement", {id, Num(pos++), p["Placement"].get<std::string>(), p["PlacementType"].get<std::string>(),
                                  Num(p["Use"].get<int>())});
    }
    if (changed("Mediation")) {
        // There are no statements that delete banners or ad ids, so clearing the old ones depends
        // on the schema removing them together with the mediation row. The new mediation row goes
        // in before the entries that belong to it.
        run("c_d_mediation", {id});
        if (state["Mediation"].is_object()) {
            run("c_i_mediation", {id});
            int pos = 0;
            for (const auto& b : state["Mediation"]["Banners"])
                run("c_i_banner", {id, Num(pos++), b["Platform"].get<std::string>(), Num(b["BannerSize"].get<int>()),
                                   Num(b["BannerPosition"].get<int>())});
            pos = 0;
            for (const auto& a : state["Mediation"]["AdIds"])
                run("c_i_adid", {id, Num(pos++), a["Platform"].get<std::string>(), a["Network"].get<std::string>(),
                                 a["AdKey"].get<std::string>()});
        }
    }
    if (changed("Promotes")) {
        run("c_d_promoter", {id});
        // An empty array and no array are different states. The empty one leaves a promoter
        // without campaigns, which Published reads back as an empty array; no array leaves no
        // promoter row at all.
        if (state["Promotes"].is_array()) {
            run("c_i_promoter", {id});
            int pos = 0;
            for (const auto& o : state["Promotes"]) run("c_i_campaign", {id, Num(pos++), Num(o.get<int>())});
        }
    }
    if (changed("PromoTexts")) {
        run("c_d_texts", {id});
        // Texts and creatives have no position column. Published sorts them by id, so their order
        // is the order of these inserts.
        for (const auto& t : state["PromoTexts"]) run("c_i_text", {id, t.get<std::string>()});
    }
    if (changed("Creatives")) {
        run("c_d_creatives", {id});
        for (const auto& c : state["Creatives"]) {
            std::string link = c["FileLink"].get<std::string>();
            // The statement looks the digest up among the recorded files. When none matches, the
            // creative is still inserted, with NULL for its digest, so StoreCreative has to come
            // first for the two to be joined.
            run("c_i_creative", {id, Num(c["AdType"].get<int>()), link, LinkDigest(link)});
        }
    }
    if (!ok) *error = "the catalogue could not be written";
    return ok;
}

// The one way a changed state reaches the tables of an existing project, for drafts and reverts
// alike. `base` is the change the state was built on. `changeId` is set only after the commit, so
// on a refusal the caller's value is untouched.
Refusal Store::PublishState(const Person& by, int32_t projectId, const Json& state, std::optional<int64_t> base,
                            std::optional<int64_t> reverts, int64_t* changeId) {
    std::lock_guard lock(mutex_);
    auto account = ProjectAccount(projectId);
    if (!account || !May(by, Action::Publish, *account)) return "you may not publish this project";
    // Once BEGIN has succeeded, every refusal has to go through here. The connection is shared by
    // the whole Store, and a transaction left open would take in the statements of later requests.
    auto rollback = [&](Refusal why) {
        db_.Run("ROLLBACK");
        return why;
    };
    if (!db_.Run("BEGIN").ok()) return "the database is not reachable";
    // Locks the project's row until the transaction ends, so a publish from another connection
    // waits here. The last change is read after this, because a value read earlier could be out of
    // date by the time the lock is granted.
    if (!Exec("c_project_lock", {Num(projectId)}).ok()) return rollback("the project could not be locked");
    auto last = Exec("c_change_last", {Num(projectId)});
    std::optional<int64_t> lastId;
    if (last.ok() && !last.IsNull(0, 0)) lastId = last.Int64(0, 0);
    // Compares two optionals: both unset means no change before and none now. With a base of 7 and
    // a last change of 8, somebody published in between and the state is refused.
    if (lastId != base)
        return rollback("someone published this project since this draft was started; discard the draft and edit again");
    auto before = Published(projectId);
    if (!before) return rollback("no such project");
    if (*before == state) return rollback("the draft changes nothing");
    // The view holds the published states of the account's other projects, not their drafts, and
    // only this project's new state is put in. What is checked is thus what games would get right
    // after this publish.
    AccountView view = View(*account);
    view.projects[projectId] = state;
    auto problems = DraftProblems(view, projectId);
    if (!problems.empty()) return rollback(Joined(problems));
    std::string error;
    if (!WriteProject(projectId, state, &error)) return rollback(error);
    // Both whole states are stored, which is what lets Revert work out the inverse later. The
    // login is stored beside the person's id, and it is the login that the history reads back.
    auto inserted = Exec("c_change_insert", {Num(projectId), Num(by.id), by.login, before->dump(), state.dump(),
                                             reverts ? Param(Num(*reverts)) : Param()});
    if (!inserted.ok()) return rollback("the change could not be recorded");
    // A revert leaves a draft in progress where it is (its publish is then refused as stale).
    if (!reverts) Exec("c_draft_del", {Num(projectId)});
    if (!db_.Run("COMMIT").ok()) return rollback("the publish did not commit");
    if (changeId) *changeId = inserted.Int64(0, 0);
    return {};
}

Refusal Store::Publish(const Person& by, int32_t projectId, int64_t* changeId) {
    std::lock_guard lock(mutex_);
    // The lock spans reading and publishing, so no save through this Store can slip in between and
    // have its draft deleted unpublished.
    auto draft = DraftOf(projectId);
    if (!draft) return "this project has no draft to publish";
    return PublishState(by, projectId, draft->state, draft->base, std::nullopt, changeId);
}

// Gives the newest 200 changes, latest first. Older ones stay in the table and can still be
// reached by id, as Revert does.
std::vector<Change> Store::History(int32_t projectId) {
    std::lock_guard lock(mutex_);
    std::vector<Change> out;
    auto r = Exec("c_change_list", {Num(projectId)});
    for (int i = 0; r.ok() && i < r.rows(); ++i) out.push_back(ChangeOf(r, i));
    return out;
}

std::optional<int32_t> Store::ChangeProject(int64_t changeId) {
    std::lock_guard lock(mutex_);
    auto r = Exec("c_change_project", {Num(changeId)});
    if (!r.ok() || r.rows() == 0) return std::nullopt;
    return r.Int(0, 0);
}

// A revert is a new publish that takes one change back and leaves the later ones in place. Inverse
// works from the change's two states and the current one; if it reports a conflict, nothing is
// written. The new change names the old one in `reverts`, so the history keeps both.
Refusal Store::Revert(const Person& by, int64_t changeId, int64_t* newChange) {
    std::lock_guard lock(mutex_);
    auto r = Exec("c_change_get", {Num(changeId)});
    if (!r.ok() || r.rows() == 0) return "no such change";
    Change change = ChangeOf(r, 0);
    auto account = ProjectAccount(change.projectId);
    // PublishState asks the same again, but here the answer comes before a conflict text could
    // tell anything about the project.
    if (!account || !May(by, Action::Publish, *account)) return "you may not publish this project";
    auto current = Published(change.projectId);
    if (!current) return "no such project";
    std::string conflict;
    Json inverse = Inverse(change.before, change.after, *current, conflict);
    if (!conflict.empty()) return conflict;
    auto last = Exec("c_change_last", {Num(change.projectId)});
    std::optional<int64_t> base;
    if (last.ok() && !last.IsNull(0, 0)) base = last.Int64(0, 0);
    // The base was read just now under the lock, so the stale check passes unless another
    // connection published in the meantime.
    return PublishState(by, change.projectId, inverse, base, change.id, newChange);
}

// Puts the file on disk first and its row in the database second, so a row is not written for a
// file that failed to be stored. Storing the same bytes twice is harmless: an existing file is not
// rewritten and the insert skips a known digest. There is no permission check here, so the caller
// has to make it.
Refusal Store::StoreCreative(int32_t projectId, const CheckedFile& file, const std::string& bytes) {
    std::lock_guard lock(mutex_);
    std::string link = file.Link(projectId), error;
    // Named by its contents: a file left behind by a later failure harms nothing.
    if (!storage::CreateFoldersBelow(creativeFolder_, std::to_string(projectId), &error) ||
        (!storage::IsRegularFileBelow(creativeFolder_, link) &&
         !storage::WriteFileAtomicBelow(creativeFolder_, link, bytes, &error))) {
        std::fprintf(stderr, "console: the creative %s could not be written: %s\n", link.c_str(), error.c_str());
        return "the creative file could not be stored";
    }
    if (!Exec("c_i_file", {file.sha256, std::string(MediaType(file.type)), Num(static_cast<long long>(bytes.size())),
                           Num(file.width), Num(file.height)})
             .ok())
        return "the creative file could not be recorded";
    return {};
}

// Creates a project from an uploaded record and its files. Everything that can be checked is
// checked first, then the files are stored, and only then does the transaction begin. A refusal
// during the checks therefore leaves neither files nor rows behind.
Refusal Store::CreateProject(const Person& by, const std::string& recordText,
                             const std::vector<std::pair<std::string, std::string>>& files, int32_t* projectId) {
    std::lock_guard lock(mutex_);
    if (!May(by, Action::CreateProject, by.accountId)) return "you may not create projects";
    std::vector<std::string> problems;
    SettingsRecord record = ReadSettingsRecord(recordText, problems);
    if (!problems.empty()) return Joined(problems);
    if (record.signature != AccountSignature(by.accountId).value_or(""))
        return "the record's UserSignature is not this account's signature";
    // Gives a clear reason in the usual case. Another connection may still take the id before the
    // insert below, whose own failure is then reported.
    if (ProjectAccount(record.projectId)) return "project " + std::to_string(record.projectId) + " exists already";

    // Every file the record names, checked as the kind it will be shown as.
    struct Upload {
        int adType;
        const std::string* bytes;
        CheckedFile file;
    };
    std::vector<Upload> uploads;
    std::set<std::string> named;
    // Finds an uploaded file by name and checks it once for each kind it will be shown as.
    // Problems are collected, so one answer covers all the files. The pointer refers into `files`,
    // which outlives the uploads list; with two files of one name the last is taken.
    auto take = [&](const std::string& name, std::initializer_list<int> kinds) {
        named.insert(name);
        const std::string* bytes = nullptr;
        for (const auto& [n, b] : files)
            if (n == name) bytes = &b;
        if (!bytes) {
            problems.push_back("the record names " + name + ", which was not uploaded beside it");
            return;
        }
        for (int kind : kinds) {
            std::string error;
            auto checked = CheckCreative(kind, name, *bytes, error);
            if (!checked) problems.push_back(error);
            else uploads.push_back({kind, bytes, *checked});
        }
    };
    if (!record.icon.empty()) take(record.icon, {1});
    for (const auto& n : record.interstitialImages) take(n, {2});
    // Each video is checked as kind 4 and as kind 7 and becomes two creatives. Both come from the
    // same bytes, so the second StoreCreative below finds the file already there.
    for (const auto& n : record.videos) take(n, {4, 7});
    for (const auto& [n, b] : files)
        if (!named.count(n)) problems.push_back("the file " + n.substr(0, 100) + " is not named by the record");
    if (!problems.empty()) return Joined(problems);

    Json state = EmptyProject(record.name);
    state["Platforms"] = Json::array({record.platform});
    state["Record"] = record.overrides;
    for (const auto& p : record.placements)
        state["Placements"].push_back({{"Placement", p.placement}, {"PlacementType", p.type}, {"Use", p.use}});
    for (const auto& t : record.promoTexts) state["PromoTexts"].push_back(t);
    for (const auto& u : uploads)
        state["Creatives"].push_back({{"AdType", u.adType}, {"FileLink", u.file.Link(record.projectId)}});
    // The new project is put into the view beside the published ones, so DraftProblems judges it
    // together with the rest of the account, as it does for a publish.
    AccountView view = View(by.accountId);
    view.projects[record.projectId] = state;
    problems = DraftProblems(view, record.projectId);
    if (!problems.empty()) return Joined(problems);

    // Stored before BEGIN, so the file rows are committed by themselves and remain when the
    // project's transaction is rolled back. WriteProject needs them to join each creative to its
    // digest.
    for (const auto& u : uploads)
        if (auto refused = StoreCreative(record.projectId, u.file, *u.bytes); !refused.empty()) return refused;
    auto rollback = [&](Refusal why) {
        db_.Run("ROLLBACK");
        return why;
    };
    if (!db_.Run("BEGIN").ok()) return "the database is not reachable";
    // The project row must exist before WriteProject, which refuses a project that Published
    // cannot find. The name is already right then, so the name update is skipped and the other
    // parts are compared with an empty project.
    if (!Exec("c_project_insert", {Num(record.projectId), Num(by.accountId), record.name}).ok())
        return rollback("project " + std::to_string(record.projectId) + " could not be created");
    std::string error;
    if (!WriteProject(record.projectId, state, &error)) return rollback(error);
    // The first change runs from an empty object to the full state. Thanks to it, the first draft
    // of the new project already has a change to use as its base.
    if (!Exec("c_change_insert", {Num(record.projectId), Num(by.id), by.login, Json::object().dump(), state.dump(), Param()})
             .ok())
        return rollback("the change could not be recorded");
    if (!db_.Run("COMMIT").ok()) return rollback("the project did not commit");
    // Written after the commit, so a failing note cannot undo the project; Exec prints the failure
    // and the creation still counts.
    Note(by.accountId, by.id, "created project", std::to_string(record.projectId) + " " + record.name);
    if (projectId) *projectId = record.projectId;
    return {};
}

// Adds a line to the console's event log. A person id of 0 or less is stored as no person, which
// the first-owner command uses. Nothing is returned, so callers cannot depend on the note having
// been stored.
void Store::Note(int64_t accountId, int64_t personId, const std::string& action, const std::string& detail) {
    std::lock_guard lock(mutex_);
    Exec("c_event", {Num(accountId), personId > 0 ? Param(Num(personId)) : Param(), action, detail.substr(0, 500)});
}

}  // namespace console
