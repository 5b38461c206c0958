#include "server/replies/Replies.h"

#include <algorithm>

namespace backend {
namespace {

constexpr const char* kPlatforms[4] = {"Google", "Apple", "Amazon", "UDP"};

int PlatformIndex(const std::string& name) {
    for (int i = 0; i < 4; ++i)
        if (name == kPlatforms[i]) return i;
    return -1;
}

std::shared_ptr<const std::string> Shared(std::string text) { return std::make_shared<const std::string>(std::move(text)); }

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

const std::vector<std::string>& Replies::PostPaths() {
    static const std::vector<std::string> paths = {"/zelk/fetchproject.php", "/zelk/fetchadplacements.php",
                                                   "/cw/fetchServerAdIds.php", "/marloads/scripts/fetchcpproject.php",
                                                   "/marloads/scripts/fetchcpadurl.php"};
    return paths;
}

Replies::Replies(const Catalog& catalog) {
    projects_.resize(catalog.projects.size());
    for (std::size_t i = 0; i < catalog.projects.size(); ++i) {
        const Project& p = catalog.projects[i];
        byId_.emplace(p.id, i);
        signatures_.insert(p.signature);
    }
    // Promo lines and creatives by project, each list in the catalogue's order.
    std::unordered_map<int, std::vector<const PromoLine*>> lines;
    for (const auto& line : catalog.promoLines) lines[line.project].push_back(&line);
    std::unordered_map<int, std::vector<std::size_t>> creatives;
    for (std::size_t i = 0; i < catalog.creatives.size(); ++i) creatives[catalog.creatives[i].project].push_back(i);

    for (std::size_t i = 0; i < catalog.projects.size(); ++i) {
        const Project& p = catalog.projects[i];
        ProjectReplies& r = projects_[i];
        r.id = p.id;
        r.signature = p.signature;
        r.record = Shared(p.record.dump());
        Json wrapper = Json::object();
        auto placed = catalog.placements.find(p.id);
        wrapper["Data"] = placed == catalog.placements.end() ? Json::array() : placed->second;
        r.placements = Shared(wrapper.dump());
        if (auto ids = catalog.adIds.find(p.id); ids != catalog.adIds.end())
            r.adIds = Shared(Json{{"Data", ids->second.banners}}.dump() + "\n" + Json{{"Data", ids->second.adIds}}.dump());
        else r.adIds = Shared("No Data");
        for (int k = 0; k < 4; ++k) {
            const std::string platform = kPlatforms[k];
            PlatformReplies& on = r.platforms[k];
            on.published = p.PublishedOn(platform);
            if (auto promoted = catalog.promotions.find(p.id); promoted != catalog.promotions.end()) {
                Json ids = Json::array(), texts = Json::array();
                for (int other : promoted->second) {
                    const Project* o = catalog.FindProject(other);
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
        }
    }
    // A creative record names its project's store page; a creative of a project the catalogue
    // does not hold is still listed, with no name or page.
    for (const auto& [project, indices] : creatives) {
        auto owner = byId_.find(project);
        if (owner == byId_.end()) {
            for (std::size_t index : indices) {
                const Creative& c = catalog.creatives[index];
                Json record = {
                    {"Name", ""}, {"Project", c.project}, {"AdType", c.adType}, {"FileLink", c.fileLink}, {"DownloadLink", ""}};
                orphans_[project].emplace_back(index, record.dump());
            }
            continue;
        }
        const Project* p = &catalog.projects[owner->second];
        ProjectReplies& r = projects_[owner->second];
        for (int k = 0; k < 4; ++k) {
            std::string link;
            if (auto l = p->storeLinks.find(kPlatforms[k]); l != p->storeLinks.end()) link = l->second;
            for (std::size_t index : indices) {
                const Creative& c = catalog.creatives[index];
                Json record = {{"Name", p->name},
                               {"Project", c.project},
                               {"AdType", c.adType},
                               {"FileLink", c.fileLink},
                               {"DownloadLink", link}};
                r.platforms[k].creatives.emplace_back(index, record.dump());
            }
        }
    }
    consent_ = {200, Shared(Json{{"is_request_in_eea_or_unknown", catalog.inEEA}}.dump()), "application/json"};
}

bool Replies::IsPostPath(std::string_view path) const {
    const auto& paths = PostPaths();
    return std::find(paths.begin(), paths.end(), path) != paths.end();
}

Reply Replies::Answer(std::string_view path, const FormFields& fields) const {
    FieldSet f(fields);
    if (path == "/zelk/fetchproject.php") return FetchProject(f);
    if (path == "/zelk/fetchadplacements.php") return FetchPlacements(f);
    if (path == "/cw/fetchServerAdIds.php") return FetchAdIds(f);
    if (path == "/marloads/scripts/fetchcpproject.php") return FetchCrossPromoProjects(f);
    if (path == "/marloads/scripts/fetchcpadurl.php") return FetchCrossPromoCreatives(f);
    return {404, Shared("no such route")};
}

const Replies::ProjectReplies* Replies::Find(int id) const {
    auto it = byId_.find(id);
    return it == byId_.end() ? nullptr : &projects_[it->second];
}

// Checks the project id and signature the way every project request does. On failure `reply`
// holds the error text the request's caller recognises.
const Replies::ProjectReplies* Replies::CheckProject(const FieldSet& f, Reply& reply, const char* unknownText,
                                                     const char* signatureText) const {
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
    if (CheckPlatform(f, reply) < 0) return reply;
    return Text(project->placements);
}

Reply Replies::FetchAdIds(const FieldSet& f) const {
    // This caller looks for "Failed" and "Invalid" exactly as written, and "No Data".
    Reply reply;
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
    if (!signature || !signatures_.count(*signature)) return Text("Invalid Signature");
    Reply reply;
    int platform = CheckPlatform(f, reply);
    if (platform < 0) return reply;
    const std::string* countText = f.Find("Count");
    auto count = countText ? ParseInt(*countText) : std::nullopt;
    if (!count || *count < 0) return Text("Invalid Count");
    std::unordered_set<int> ids;
    for (int i = 1; i <= *count; ++i) {
        const std::string* idText = f.Find("ProjectId" + std::to_string(i));
        auto id = idText ? ParseInt(*idText) : std::nullopt;
        if (!id) return Text("Invalid ProjectId" + std::to_string(i));
        ids.insert(*id);
    }
    if (f.Find("ProjectId" + std::to_string(*count + 1))) return Text("Count mismatch");
    // The records of every named project, in the catalogue's order.
    std::vector<const std::pair<std::size_t, std::string>*> records;
    for (int id : ids) {
        const std::vector<std::pair<std::size_t, std::string>>* list = nullptr;
        if (const ProjectReplies* p = Find(id)) list = &p->platforms[platform].creatives;
        else if (auto o = orphans_.find(id); o != orphans_.end()) list = &o->second;
        if (list)
            for (const auto& record : *list) records.push_back(&record);
    }
    std::sort(records.begin(), records.end(), [](auto* a, auto* b) { return a->first < b->first; });
    std::string body = "{\"Data\":[";
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (i) body += ',';
        body += records[i]->second;
    }
    body += "]}";
    return Text(std::move(body));
}

}  // namespace backend
