/*
 * Renders the reply texts of a whole catalogue up front, then answers form posts mostly by looking
 * them up. Build indexes projects by id, collects their signatures and stores each project's texts
 * behind shared pointers, so a later table can take over those of unchanged projects. Answer picks
 * a method by path; that method checks the fields in a fixed order and hands out a stored text
 * without copying it. Only the creatives reply is put together per request, from records rendered
 * beforehand.
 */
#include "server/replies/Replies.h"

#include <algorithm>

namespace backend {
namespace {

// A name's position here is also the index into every project's `platforms`, and the loops below
// count to 4, so a change to this list has to reach them too.
constexpr const char* kPlatforms[4] = {"Google", "Apple", "Amazon", "UDP"};

int PlatformIndex(const std::string& name) {
    for (int i = 0; i < 4; ++i)
        if (name == kPlatforms[i]) return i;
    return -1;
}

std::shared_ptr<const std::string> Shared(std::string text) { return std::make_shared<const std::string>(std::move(text)); }

// Refusals go out through here as well, with status 200: the caller tells them from data by their
// wording, not by the status.
Reply Text(std::string body) { return {200, Shared(std::move(body))}; }
Reply Text(const std::shared_ptr<const std::string>& body) { return {200, body}; }

// The platform field, checked; -1 with `reply` set when it is missing or unknown.
int CheckPlatform(const FieldSet& f, Reply& reply) {
    const std::string* platform = f.Find("Platform");
    int index = platform ? PlatformIndex(*platform) : -1;
    if (index < 0) reply = Text("Invalid Platform: " + (platform ? *platform : std::string("missing")));
    return index;
}

}  // namespace

// Has to name the same paths as the comparisons in Answer; one listed only here would count as a
// post path and still get the 404.
const std::vector<std::string>& Replies::PostPaths() {
    static const std::vector<std::string> paths = {"/zelk/fetchproject.php", "/zelk/fetchadplacements.php",
                                                   "/cw/fetchServerAdIds.php", "/marloads/scripts/fetchcpproject.php",
                                                   "/marloads/scripts/fetchcpadurl.php"};
    return paths;
}

Replies::Replies(const Catalog& catalog) { Build(catalog, nullptr, nullptr); }

// `previous` is needed only during construction, since reused replies are shared, not referenced.
// A project's cross-promo text also draws on the platforms and promo lines of the games it
// promotes, and on `projectIdMember`, so `changed` has to name the promoting projects too when
// those change, or they keep their old text.
Replies::Replies(const Catalog& catalog, const Replies& previous, const std::set<int>& changed) {
    Build(catalog, &previous, &changed);
}

std::shared_ptr<const Replies::ProjectReplies> Replies::BuildProject(
    const Catalog& catalog, const Project& p, const std::vector<std::size_t>& creatives,
    const std::unordered_map<int, std::vector<const PromoLine*>>& lines) {
    auto r = std::make_shared<ProjectReplies>();
    r->id = p.id;
    r->signature = p.signature;
    r->record = Shared(p.record.dump());
    Json wrapper = Json::object();
    auto placed = catalog.placements.find(p.id);
    wrapper["Data"] = placed == catalog.placements.end() ? Json::array() : placed->second;
    r->placements = Shared(wrapper.dump());
    // Two JSON documents parted by a newline: banners first, then ad ids. A project with an entry
    // but empty lists still gets both documents; only one without an entry gets the plain text.
    if (auto ids = catalog.adIds.find(p.id); ids != catalog.adIds.end())
        r->adIds = Shared(Json{{"Data", ids->second.banners}}.dump() + "\n" + Json{{"Data", ids->second.adIds}}.dump());
    else r->adIds = Shared("No Data");
    for (int k = 0; k < 4; ++k) {
        const std::string platform = kPlatforms[k];
        PlatformReplies& on = r->platforms[k];
        on.published = p.PublishedOn(platform);
        if (auto promoted = catalog.promotions.find(p.id); promoted != catalog.promotions.end()) {
            Json ids = Json::array(), texts = Json::array();
            for (int other : promoted->second) {
                const Project* o = catalog.FindProject(other);
                // A promoted game that is unknown or not on this platform drops out together with
                // its promo lines. If a project promotes 7 and 9, and 9 is only on Apple, the
                // Google text lists 7 alone.
                if (!o || !o->PublishedOn(platform)) continue;
                ids.push_back({{catalog.projectIdMember, other}});
                if (auto l = lines.find(other); l != lines.end())
                    for (const PromoLine* line : l->second)
                        texts.push_back({{"Project", other}, {"PromoMessage", line->message}});
            }
            on.crossPromoProjects = Shared(Json{{"Data", ids}}.dump() + "\n" + Json{{"Data", texts}}.dump());
        } else {
            on.crossPromoProjects = Shared("No Promo Message Synced");
        }
        auto link = p.storeLinks.find(platform);
        // The second half of a creative record: the link as a JSON string, then the brace that
        // closes the object. Without a store link it is an empty string, so the member is still
        // there.
        on.downloadLink = Json(link == p.storeLinks.end() ? std::string() : link->second).dump() + "}";
    }
    // The same bytes as the whole record dumped: members in this order, no spaces.
    const std::string name = "{\"Name\":" + Json(p.name).dump() + ",\"Project\":";
    r->creatives.reserve(creatives.size());
    for (std::size_t index : creatives) {
        const Creative& c = catalog.creatives[index];
        // Left open after "DownloadLink": so that one stored copy serves all four platforms;
        // FetchCrossPromoCreatives appends the platform's `downloadLink` to finish it.
        r->creatives.push_back(name + std::to_string(c.project) + ",\"AdType\":" + std::to_string(c.adType) +
                               ",\"FileLink\":" + Json(c.fileLink).dump() + ",\"DownloadLink\":");
    }
    return r;
}

void Replies::Build(const Catalog& catalog, const Replies* previous, const std::set<int>* changed) {
    projects_.resize(catalog.projects.size());
    for (std::size_t i = 0; i < catalog.projects.size(); ++i) {
        const Project& p = catalog.projects[i];
        // emplace keeps the first place of a repeated id, so lookups by id reach the first
        // project, as Catalog::FindProject does.
        byId_.emplace(p.id, i);
        signatures_.insert(p.signature);
    }
    // Which projects are built again: all, or those changed and those the old table lacks.
    std::vector<char> rebuild(catalog.projects.size(), 1);
    if (previous && changed)
        for (std::size_t i = 0; i < catalog.projects.size(); ++i) {
            int id = catalog.projects[i].id;
            if (byId_.at(id) != i || changed->count(id)) continue;  // a second project of an id is built
            const ProjectReplies* old = previous->Find(id);
            if (!old) continue;
            // Shares the old texts instead of rendering them again. The first creative's place is
            // not taken over: it shifts when other projects gain or lose creatives, so the pass
            // below works it out afresh.
            projects_[i].replies = previous->projects_[previous->byId_.at(id)].replies;
            rebuild[i] = 0;
        }
    // One pass over the creatives: each project's first place, the lists of those rebuilt.
    std::unordered_map<int, std::vector<std::size_t>> creatives;
    for (std::size_t i = 0; i < catalog.creatives.size(); ++i) {
        int project = catalog.creatives[i].project;
        auto owner = byId_.find(project);
        if (owner == byId_.end()) {
            const Creative& c = catalog.creatives[i];
            Json record = {
                {"Name", ""}, {"Project", c.project}, {"AdType", c.adType}, {"FileLink", c.fileLink}, {"DownloadLink", ""}};
            // There is no project to take a name or store link from, so the record is the same on
            // each platform and is stored complete, with its place for sorting later.
            orphans_[project].emplace_back(i, record.dump());
            continue;
        }
        Entry& entry = projects_[owner->second];
        // SIZE_MAX means no creative met yet. This runs for reused projects too, while the index
        // list below is only needed where texts are rendered again.
        if (entry.firstCreative == SIZE_MAX) entry.firstCreative = i;
        if (rebuild[owner->second]) creatives[project].push_back(i);
    }
    std::unordered_map<int, std::vector<const PromoLine*>> lines;
    // These pointers go into the catalogue's own lines and are used only until Build returns.
    for (const auto& line : catalog.promoLines) lines[line.project].push_back(&line);
    static const std::vector<std::size_t> none;
    for (std::size_t i = 0; i < catalog.projects.size(); ++i) {
        if (!rebuild[i]) continue;
        const Project& p = catalog.projects[i];
        // Creatives were gathered by id, so only the project that `byId_` points to gets them; a
        // second one of the same id gets the empty list.
        auto list = byId_.at(p.id) == i ? creatives.find(p.id) : creatives.end();
        projects_[i].replies = BuildProject(catalog, p, list == creatives.end() ? none : list->second, lines);
    }
    consent_ = {200, Shared(Json{{"is_request_in_eea_or_unknown", catalog.inEEA}}.dump()), "application/json"};
}

bool Replies::IsPostPath(std::string_view path) const {
    const auto& paths = PostPaths();
    return std::find(paths.begin(), paths.end(), path) != paths.end();
}

Reply Replies::Answer(std::string_view path, const FormFields& fields) const {
    // Holds pointers into `fields` rather than copies, so it must not outlive this call.
    FieldSet f(fields);
    if (path == "/zelk/fetchproject.php") return FetchProject(f);
    if (path == "/zelk/fetchadplacements.php") return FetchPlacements(f);
    if (path == "/cw/fetchServerAdIds.php") return FetchAdIds(f);
    if (path == "/marloads/scripts/fetchcpproject.php") return FetchCrossPromoProjects(f);
    if (path == "/marloads/scripts/fetchcpadurl.php") return FetchCrossPromoCreatives(f);
    return {404, Shared("no such route")};
}

// The pointer belongs to this table's shared replies, so it is valid as long as the table is.
const Replies::ProjectReplies* Replies::Find(int id) const {
    auto it = byId_.find(id);
    return it == byId_.end() ? nullptr : projects_[it->second].replies.get();
}

// Checks the project id and signature the way every project request does. On failure `reply`
// holds the error text the request's caller recognises.
const Replies::ProjectReplies* Replies::CheckProject(const FieldSet& f, Reply& reply, const char* unknownText,
                                                     const char* signatureText) const {
    // The checks run from missing fields to id to signature, and the first failure decides the
    // text. An id that is no number and one not in the catalogue get the same answer, with the
    // text echoed as sent. On success `reply` is left alone.
    const std::string* idText = f.Find("ProjectId");
    const std::string* signature = f.Find("Signature");
    if (!idText || !signature) {
        reply = Text(std::string("Invalid request: ") + (!idText ? "ProjectId" : "Signature") + " missing");
        return nullptr;
    }
    auto id = ParseInt(*idText);
    const ProjectReplies* project = id ? Find(*id) : nullptr;
    if (!project) {
        reply = Text(std::string(unknownText) + *idText);
        return nullptr;
    }
    if (project->signature != *signature) {
        reply = Text(std::string(signatureText) + *idText);
        return nullptr;
    }
    return project;
}

Reply Replies::FetchProject(const FieldSet& f) const {
    Reply reply;
    const ProjectReplies* project = CheckProject(f, reply, "Sorry, no project with id ", "Signature mismatch for project ");
    if (!project) return reply;
    int platform = CheckPlatform(f, reply);
    if (platform < 0) return reply;
    // Only its presence is required; the value does not change the answer.
    if (!f.Find("Version")) return Text("Invalid request: Version missing");
    if (!project->platforms[platform].published)
        return Text("Sorry, project " + std::to_string(project->id) + " is not published on " + kPlatforms[platform]);
    return Text(project->record);
}

Reply Replies::FetchPlacements(const FieldSet& f) const {
    // The caller skips the word "failed" here (a placement is named LevelFailed), so every
    // error text carries another error word.
    Reply reply;
    const ProjectReplies* project = CheckProject(f, reply, "Sorry, no project with id ", "Signature mismatch for project ");
    if (!project) return reply;
    // The placements are the same for each platform, yet a missing or unknown one is still
    // refused.
    if (CheckPlatform(f, reply) < 0) return reply;
    return Text(project->placements);
}

Reply Replies::FetchAdIds(const FieldSet& f) const {
    // This caller looks for "Failed" and "Invalid" exactly as written, and "No Data".
    Reply reply;
    // Both texts start with "Invalid" because this caller would not recognise the "Sorry" wording
    // the other requests use.
    const ProjectReplies* project = CheckProject(f, reply, "Invalid ProjectId: ", "Invalid Signature for project ");
    if (!project) return reply;
    if (CheckPlatform(f, reply) < 0) return reply;
    return Text(project->adIds);
}

Reply Replies::FetchCrossPromoProjects(const FieldSet& f) const {
    Reply reply;
    const ProjectReplies* project = CheckProject(f, reply, "Sorry, no project with id ", "Signature mismatch for project ");
    if (!project) return reply;
    int platform = CheckPlatform(f, reply);
    if (platform < 0) return reply;
    if (!f.Find("Brand") || !f.Find("Category")) return Text("Invalid request: Brand and Category expected");
    return Text(project->platforms[platform].crossPromoProjects);
}

Reply Replies::FetchCrossPromoCreatives(const FieldSet& f) const {
    const std::string* signature = f.Find("Signature");
    // This request names a numbered list of projects instead of one ProjectId, so CheckProject
    // does not fit; the signature is looked up among those of all projects in the catalogue.
    if (!signature || !signatures_.count(*signature)) return Text("Invalid Signature");
    Reply reply;
    int platform = CheckPlatform(f, reply);
    if (platform < 0) return reply;
    const std::string* countText = f.Find("Count");
    auto count = countText ? ParseInt(*countText) : std::nullopt;
    if (!count || *count < 0) return Text("Invalid Count");
    std::unordered_set<int> ids;
    // Ids are numbered from 1 without gaps. The first missing one ends the loop, so a huge Count
    // costs no more rounds than the fields actually sent, plus one.
    for (int i = 1; i <= *count; ++i) {
        const std::string* idText = f.Find("ProjectId" + std::to_string(i));
        auto id = idText ? ParseInt(*idText) : std::nullopt;
        if (!id) return Text("Invalid ProjectId" + std::to_string(i));
        // A set, so a project named twice has its records sent once.
        ids.insert(*id);
    }
    // With Count 2, ProjectId1 and ProjectId2 must be there and ProjectId3 must not.
    if (f.Find("ProjectId" + std::to_string(*count + 1))) return Text("Count mismatch");
    // Every named project's records: the projects by their first creative's place in the
    // catalogue, each one's records in catalogue order (the catalogue's order itself when,
    // as in every catalogue folder and import, a project's creatives lie together).
    struct Named {
        std::size_t place;
        const ProjectReplies* project;                                    // or
        const std::vector<std::pair<std::size_t, std::string>>* orphans;  // creatives of no project
    };
    std::vector<Named> order;
    for (int id : ids) {
        if (auto at = byId_.find(id); at != byId_.end()) {
            const Entry& e = projects_[at->second];
            // A project without creatives has no place to sort by and adds nothing. An id found
            // neither here nor among the orphans is passed over without an error.
            if (!e.replies->creatives.empty()) order.push_back({e.firstCreative, e.replies.get(), nullptr});
        } else if (auto o = orphans_.find(id); o != orphans_.end()) {
            // Build appended these in catalogue order, so the front one holds the lowest place.
            order.push_back({o->second.front().first, nullptr, &o->second});
        }
    }
    // The set yields ids in no particular order; sorting makes the reply the same each time. Ties
    // cannot occur, since a creative's place belongs to one project id.
    std::sort(order.begin(), order.end(), [](const Named& a, const Named& b) { return a.place < b.place; });
    std::string body = "{\"Data\":[";
    bool first = true;
    for (const Named& n : order) {
        if (n.project) {
            const std::string& link = n.project->platforms[platform].downloadLink;
            for (const std::string& record : n.project->creatives) {
                // `first` is shared by both branches, so the comma is right between a project's
                // records and orphans as well.
                if (!first) body += ',';
                first = false;
                body += record;
                // Completes the record: the stored half ends at "DownloadLink": and this adds the
                // quoted link and the closing brace.
                body += link;
            }
        } else {
            for (const auto& [place, record] : *n.orphans) {
                if (!first) body += ',';
                first = false;
                body += record;
            }
        }
    }
    body += "]}";
    return Text(std::move(body));
}

}  // namespace backend
