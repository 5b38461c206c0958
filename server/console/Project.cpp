/*
 * Checks a draft of a project, builds the five replies a game gets from it, and compares or
 * reverts states of the project's JSON. DraftProblems runs FieldProblems over the project's own
 * fields and, only when that finds nothing, builds replies with BuildReplies and passes them to
 * ReplyProblem. Difference and Inverse walk two or three states part by part along kParts. Part
 * reads an absent member as null, so the functions that go through it need no separate case for
 * one. States are taken by const reference and results returned by value, so no call alters the
 * caller's account.
 */
#include "server/console/Project.h"

#include <algorithm>
#include <set>

namespace console {
namespace {

// Shared by the placements, the promoted games and the creatives; the promo texts have a lower
// limit of their own in FieldProblems.
constexpr size_t kListLimit = 100;

// The complete set of top-level members. FieldProblems refuses a name that is not here, and
// Difference and Inverse look at nothing else, so a new part has to be added here as well as to
// EmptyProject and Canonical.
const char* const kParts[] = {"Name",      "Platforms", "StoreLinks", "Record",   "Placements",
                              "Mediation", "Promotes",  "PromoTexts", "Creatives"};

// Turns a member name into the wording a person sees, so "Record" is shown as "Settings". A name
// without a title is returned as it is, so a part added only to kParts still gets a readable line.
std::string PartTitle(const std::string& part) {
    static const std::map<std::string, std::string> titles = {
        {"Name", "Name"},         {"Platforms", "Platforms"},      {"StoreLinks", "Store links"},
        {"Record", "Settings"},   {"Placements", "Ad placements"}, {"Mediation", "Mediation ids"},
        {"Promotes", "Promotes"}, {"PromoTexts", "Promo texts"},   {"Creatives", "Creatives"}};
    auto it = titles.find(part);
    return it == titles.end() ? part : it->second;
}

// A list that is null or no array holds nothing, and an element that is no string simply compares
// unequal, so this may be asked before the fields are checked.
bool Has(const Json& list, const std::string& value) {
    return list.is_array() && std::find(list.begin(), list.end(), value) != list.end();
}

// Returns a reference, either into `project` or to one shared null, so `project` must outlive the
// result. find() on a JSON value that is no object returns end(), which makes a null or wrongly
// typed parent read as null too.
const Json& Part(const Json& project, const char* key) {
    static const Json none;
    auto it = project.find(key);
    return it == project.end() ? none : *it;
}

bool PublishedOn(const Json& project, const std::string& platform) { return Has(Part(project, "Platforms"), platform); }

// The checks of one project's own fields.
void FieldProblems(int32_t id, const Json& p, const AccountView& account, std::vector<std::string>& out) {
    // Rules return an empty Problem when all is well. Collecting the others instead of stopping at
    // the first lets the person mend a whole draft in one go.
    auto add = [&](const Problem& problem) {
        if (problem) out.push_back(*problem);
    };
    // The one early return: without an object none of the parts below could be read, and each
    // would add a misleading line of its own.
    if (!p.is_object()) {
        out.push_back("the project is not a JSON object");
        return;
    }
    // An unknown part would otherwise go unnoticed, since the differences and replies read only
    // known names. The name is cut to 40 bytes to keep the message short.
    for (const auto& [key, value] : p.items())
        if (std::find_if(std::begin(kParts), std::end(kParts), [&](const char* k) { return key == k; }) == std::end(kParts))
            out.push_back("a project has no part named " + key.substr(0, 40));
    const Json& name = Part(p, "Name");
    if (!name.is_string()) out.push_back("the name is not text");
    else add(ShownTextProblem("the name", name.get<std::string>(), kNameLength));

    const Json& platforms = Part(p, "Platforms");
    // Only known platforms get as far as the insert, so ["Google","Google"] gives "listed twice"
    // while an unknown name gives its own message each time.
    std::set<std::string> seen;
    if (!platforms.is_array() || platforms.empty()) out.push_back("a project is published on at least one platform");
    else
        for (const auto& x : platforms)
            if (!x.is_string() || !KnownPlatform(x.get<std::string>()))
                out.push_back("the platforms are Google, Apple, Amazon and UDP");
            else if (!seen.insert(x.get<std::string>()).second) out.push_back("a platform is listed twice");

    // Store links may be absent or null: BuildReplies then sends an empty DownloadLink.
    const Json& links = Part(p, "StoreLinks");
    if (!links.is_null() && !links.is_object()) out.push_back("the store links are not a list by platform");
    else if (links.is_object())
        for (const auto& [platform, link] : links.items()) {
            if (!KnownPlatform(platform)) out.push_back("a store link is for no known platform");
            else if (!link.is_string()) out.push_back("the " + platform + " store link is not text");
            else add(StoreLinkProblem(link.get<std::string>()));
        }

    const Json& record = Part(p, "Record");
    if (!record.is_object()) out.push_back("the settings are not a JSON object");
    else
        for (const auto& [key, value] : record.items()) {
            // The two groups are the whole set of settings a record may hold; a key in neither
            // ends in the last branch, which names the six that are read.
            bool flag = key == "TestAds" || key == "ShowAds" || key == "ShowCrossPromo" || key == "EnableLog";
            bool campaign = key == "CampaignType" || key == "CampaignOverride";
            // The type is tested before get<int>(), which throws on text. A campaign kind of 2
            // passes, while 4, "2" and 2.0 are refused.
            if (flag && !value.is_boolean()) out.push_back("the setting " + key + " is true or false");
            else if (campaign && (!value.is_number_integer() || value.get<int>() < 0 || value.get<int>() > 3))
                out.push_back("the setting " + key + " is a campaign kind from 0 to 3");
            else if (!flag && !campaign)
                out.push_back("the game reads no setting named " + key.substr(0, 40) +
                              " (it reads TestAds, ShowAds, ShowCrossPromo, EnableLog, CampaignType, CampaignOverride)");
        }

    const Json& placements = Part(p, "Placements");
    if (!placements.is_array() || placements.size() > kListLimit) out.push_back("the ad placements are not a list");
    else
        for (const auto& pl : placements) {
            // value() with a null default makes a missing member fail the type test just as a
            // wrong one does. It throws on anything but an object, so is_object() must come first.
            if (!pl.is_object() || !pl.value("Placement", Json()).is_string() || !pl.value("PlacementType", Json()).is_string() ||
                !pl.value("Use", Json()).is_number_integer()) {
                out.push_back("an ad placement has a Placement, a PlacementType and a Use");
                // The checks below index `pl` directly, and operator[] on a const object needs the
                // member to exist, so a malformed item must not reach them.
                continue;
            }
            if (!KnownPlacement(pl["Placement"].get<std::string>()))
                out.push_back("the game knows no placement named " + pl["Placement"].get<std::string>().substr(0, 40));
            if (!KnownPlacementType(pl["PlacementType"].get<std::string>()))
                out.push_back("a placement type is Network, CrossPromo or Both");
            if (pl["Use"] != 0 && pl["Use"] != 1) out.push_back("a placement's Use is 0 or 1");
        }

    // Null stands for a game without mediation. Once there is an object, both lists must be
    // present, even if empty, because the ad ids reply sends one line for each.
    const Json& mediation = Part(p, "Mediation");
    if (!mediation.is_null()) {
        if (!mediation.is_object() || !Part(mediation, "Banners").is_array() || !Part(mediation, "AdIds").is_array()) {
            out.push_back("the mediation ids are banners and ad ids");
        } else {
            for (const auto& b : mediation["Banners"])
                if (!b.is_object() || !b.value("Platform", Json()).is_string() ||
                    !KnownPlatform(b["Platform"].get<std::string>()) || !b.value("BannerSize", Json()).is_number_integer() ||
                    !b.value("BannerPosition", Json()).is_number_integer())
                    out.push_back("a banner has a known Platform, a BannerSize and a BannerPosition");
            for (const auto& a : mediation["AdIds"]) {
                if (!a.is_object() || !a.value("Platform", Json()).is_string() ||
                    !KnownPlatform(a["Platform"].get<std::string>()) || !a.value("Network", Json()).is_string() ||
                    !a.value("AdKey", Json()).is_string()) {
                    out.push_back("an ad id has a known Platform, a Network and an AdKey");
                    continue;
                }
                // Only length, encoding and control characters are judged here. An error word
                // inside a network's name or a key is found later, when DraftProblems checks the
                // finished ad ids reply.
                add(TextProblem("a network's name", a["Network"].get<std::string>(), 40));
                add(TextProblem("an ad key", a["AdKey"].get<std::string>(), 200));
            }
        }
    }

    const Json& promotes = Part(p, "Promotes");
    if (!promotes.is_null()) {
        // Catches an id listed twice, which would send that game's lines and creatives twice. It
        // is tested apart from the checks before it, so one entry can give two messages.
        std::set<int32_t> ids;
        if (!promotes.is_array() || promotes.size() > kListLimit) out.push_back("the promoted games are not a list");
        else
            for (const auto& other : promotes) {
                if (!other.is_number_integer()) {
                    out.push_back("a promoted game is named by its project id");
                    continue;
                }
                int32_t o = other.get<int32_t>();
                if (o == id) out.push_back("a game does not promote itself");
                else if (!account.projects.count(o))
                    out.push_back("project " + std::to_string(o) + " is not one of the account's games");
                if (!ids.insert(o).second) out.push_back("project " + std::to_string(o) + " is promoted twice");
            }
    }

    // Unlike Mediation and Promotes, this list may not be null: a project without promo texts
    // holds an empty array.
    const Json& texts = Part(p, "PromoTexts");
    if (!texts.is_array() || texts.size() > 20) out.push_back("the promo texts are a list of at most 20 lines");
    else
        for (const auto& t : texts)
            if (!t.is_string()) out.push_back("a promo text is text");
            else add(ShownTextProblem("the promo text", t.get<std::string>(), kPromoLength));

    const Json& creatives = Part(p, "Creatives");
    if (!creatives.is_array() || creatives.size() > kListLimit) out.push_back("the creatives are a list");
    else
        for (const auto& c : creatives) {
            if (!c.is_object() || !c.value("AdType", Json()).is_number_integer() || !c.value("FileLink", Json()).is_string()) {
                out.push_back("a creative has an AdType and a FileLink");
                continue;
            }
            if (!KnownAdType(c["AdType"].get<int>()))
                out.push_back("the game shows creatives of kinds 1, 2, 4 and 7, not " + std::to_string(c["AdType"].get<int>()));
            // The link has to lie under this project's own id, so a creative copied from another
            // project is refused until its path is changed.
            add(CreativeLinkProblem(id, c["FileLink"].get<std::string>()));
        }
}

}  // namespace

// A starting state that passes the field checks as soon as its name does. Mediation and Promotes
// begin as null and not as [], because BuildReplies answers null with the texts "No Data" and "No
// Promo Message Synced" but an empty Promotes list with two empty Data lines.
Json EmptyProject(const std::string& name) {
    return Json{{"Name", name},
                {"Platforms", Json::array({"Google"})},
                {"StoreLinks", Json::object()},
                {"Record", Json::object()},
                {"Placements", Json::array()},
                {"Mediation", nullptr},
                {"Promotes", nullptr},
                {"PromoTexts", Json::array()},
                {"Creatives", Json::array()}};
}

// Order matters twice: dump() writes ordered_json members in insertion order, and == on
// ordered_json takes two objects with the same members in another order as different. States given
// to Difference or Inverse should therefore have the same order. The order of array items is data
// and stays as it is.
Json Canonical(const Json& state) {
    if (!state.is_object()) return state;
    // Puts the named keys first, in the given order, then the remaining ones in the order they
    // had, so no member is lost. With {"ShowAds":true,"TestAds":false} the result is
    // {"TestAds":false,"ShowAds":true}. A value that is no object passes through for FieldProblems
    // to report.
    auto ordered = [](const Json& record, std::initializer_list<const char*> keys) {
        if (!record.is_object()) return record;
        Json out = Json::object();
        for (const char* k : keys)
            if (record.contains(k)) out[k] = record[k];
        for (const auto& [k, v] : record.items())
            if (!out.contains(k)) out[k] = v;
        return out;
    };
    auto each = [&](Json& list, std::initializer_list<const char*> keys) {
        if (list.is_array())
            for (auto& item : list) item = ordered(item, keys);
    };
    Json out = ordered(
        state, {"Name", "Platforms", "StoreLinks", "Record", "Placements", "Mediation", "Promotes", "PromoTexts", "Creatives"});
    // contains() is asked first because operator[] on a non-const object would add a null member
    // for a part the state does not have.
    if (out.contains("StoreLinks")) out["StoreLinks"] = ordered(out["StoreLinks"], {"Google", "Apple", "Amazon", "UDP"});
    if (out.contains("Record"))
        out["Record"] =
            ordered(out["Record"], {"TestAds", "ShowAds", "ShowCrossPromo", "EnableLog", "CampaignType", "CampaignOverride"});
    if (out.contains("Placements")) each(out["Placements"], {"Placement", "PlacementType", "Use"});
    if (out.contains("Creatives")) each(out["Creatives"], {"AdType", "FileLink"});
    if (out.contains("Mediation") && out["Mediation"].is_object()) {
        out["Mediation"] = ordered(out["Mediation"], {"Banners", "AdIds"});
        each(out["Mediation"]["Banners"], {"Platform", "BannerSize", "BannerPosition"});
        each(out["Mediation"]["AdIds"], {"Platform", "Network", "AdKey"});
    }
    return out;
}

// The pointers lead into this object's own strings, so the Replies must stay alive, and in place,
// while the list is used.
std::vector<std::pair<Reply, const std::string*>> Replies::All() const {
    return {{Reply::Project, &project},
            {Reply::Placements, &placements},
            {Reply::AdIds, &adIds},
            {Reply::PromoProjects, &promoProjects},
            {Reply::PromoCreatives, &promoCreatives}};
}

// Builds the texts without judging them; ReplyProblem does that afterwards. Refusals are plain
// sentences and not JSON, and data replies are compact JSON, one document to a line.
Replies BuildReplies(const AccountView& account, int32_t projectId, const std::string& platform) {
    Replies r;
    auto it = account.projects.find(projectId);
    // For an unknown id four of the replies are refusals holding "Sorry" or "Invalid", words that
    // ReplyProblem looks for. The creatives reply is an empty Data list instead.
    if (it == account.projects.end()) {
        r.project = r.placements = r.promoProjects = "Sorry, no project with id " + std::to_string(projectId);
        r.adIds = "Invalid ProjectId: " + std::to_string(projectId);
        r.promoCreatives = "{\"Data\":[]}";
        return r;
    }
    const Json& p = it->second;
    // Only the project reply depends on the game's own platforms; the other four are built in
    // either case.
    if (!PublishedOn(p, platform)) r.project = "Sorry, project " + std::to_string(projectId) + " is not published on " + platform;
    else r.project = Part(p, "Record").dump();
    r.placements = Json{{"Data", Part(p, "Placements").is_array() ? Part(p, "Placements") : Json::array()}}.dump();
    const Json& mediation = Part(p, "Mediation");
    // Two documents joined by a line break, the banners first and the ad ids second, so their
    // order carries the meaning.
    if (!mediation.is_object()) r.adIds = "No Data";
    else r.adIds = Json{{"Data", Part(mediation, "Banners")}}.dump() + "\n" + Json{{"Data", Part(mediation, "AdIds")}}.dump();

    const Json& promotes = Part(p, "Promotes");
    std::vector<int32_t> promoted;
    // Null gives the fixed text; an empty array goes on to the other branch and gives two lines
    // with empty Data lists.
    if (!promotes.is_array()) {
        r.promoProjects = "No Promo Message Synced";
    } else {
        Json ids = Json::array(), lines = Json::array();
        for (const auto& o : promotes) {
            // Promoted games that are not in the account or not published on this platform are
            // passed over in silence. For [12, 15] with 15 only on Apple, a Google reply names 12
            // alone.
            if (!o.is_number_integer()) continue;
            auto other = account.projects.find(o.get<int32_t>());
            if (other == account.projects.end() || !PublishedOn(other->second, platform)) continue;
            // Remembered so that the creatives below cover exactly the games named in this reply,
            // in the same order.
            promoted.push_back(other->first);
            // The member's name comes from the account; with the default "Id", project 12 is sent
            // as {"Id":12}.
            ids.push_back({{account.projectIdMember, other->first}});
            for (const auto& line : Part(other->second, "PromoTexts"))
                lines.push_back({{"Project", other->first}, {"PromoMessage", line}});
        }
        r.promoProjects = Json{{"Data", ids}}.dump() + "\n" + Json{{"Data", lines}}.dump();
    }
    // What the game asks next: the creatives of the projects the first reply named.
    Json records = Json::array();
    // at() finds each id, as they were taken from this same map above. A game with three creatives
    // gives three records that repeat its name and store link.
    for (int32_t o : promoted) {
        const Json& other = account.projects.at(o);
        const Json& links = Part(other, "StoreLinks");
        // Without a link for this platform the record still goes out, with an empty DownloadLink.
        std::string link = links.is_object() ? links.value(platform, std::string()) : std::string();
        for (const auto& c : Part(other, "Creatives"))
            records.push_back({{"Name", Part(other, "Name")},
                               {"Project", o},
                               {"AdType", c.value("AdType", 0)},
                               {"FileLink", c.value("FileLink", std::string())},
                               {"DownloadLink", link}});
    }
    r.promoCreatives = Json{{"Data", records}}.dump();
    return r;
}

// `account` must already hold the draft in place of the published project, since both the fields
// and the replies are read from it. An empty result means that it may be published.
std::vector<std::string> DraftProblems(const AccountView& account, int32_t projectId) {
    std::vector<std::string> out;
    auto it = account.projects.find(projectId);
    if (it == account.projects.end()) return {"no project " + std::to_string(projectId) + " in this account"};
    FieldProblems(projectId, it->second, account, out);
    // Building replies presumes well-formed fields, so they are built only once the field checks
    // find nothing.
    if (!out.empty()) return out;
    // Its own replies, and those of every game that promotes it (its name, lines and
    // creatives travel in theirs), on each platform they are published on.
    std::set<std::string> seen;
    for (const auto& [id, p] : account.projects) {
        const Json& promotes = Part(p, "Promotes");
        // If game 5 promotes project 12, a draft of 12 is also judged by the replies of 5: a long
        // list of creatives in 12 could push that game's reply over the size limit.
        bool promotesIt =
            id == projectId || (promotes.is_array() && std::find(promotes.begin(), promotes.end(), projectId) != promotes.end());
        // Only the platforms a game is published on are tried. For another one BuildReplies
        // answers with "Sorry", which ReplyProblem would report as an error word.
        if (!promotesIt || !Part(p, "Platforms").is_array()) continue;
        for (const auto& platform : Part(p, "Platforms")) {
            if (!platform.is_string()) continue;
            Replies replies = BuildReplies(account, id, platform.get<std::string>());
            for (auto [kind, body] : replies.All()) {
                auto problem = ReplyProblem(kind, *body);
                if (!problem) continue;
                std::string line =
                    "as game " + std::to_string(id) + " on " + platform.get<std::string>() + " receives it, " + *problem;
                // The line names game, platform and path, so a repeat can come only from a
                // platform listed twice in a game; it is then shown once.
                if (seen.insert(line).second) out.push_back(line);
            }
        }
    }
    return out;
}

// Compares whole parts first and goes into detail only where both sides are arrays or both are
// objects. Equal states give an empty list.
std::vector<std::string> Difference(const Json& before, const Json& after) {
    std::vector<std::string> lines;
    auto shown = [](const Json& v) { return v.is_null() ? std::string("none") : v.dump(); };
    for (const char* part : kParts) {
        const Json& b = Part(before, part);
        const Json& a = Part(after, part);
        if (b == a) continue;
        std::string title = PartTitle(part);
        if (b.is_array() && a.is_array()) {
            // Items that went and came, by value; the order matters only when nothing else changed.
            std::vector<Json> gone, came;
            // From ["a","b"] to ["b","c"] this finds "a" gone and "c" come. An item changed in one
            // member is a different value, so it appears once as removed and once as added.
            for (const auto& x : b)
                if (std::find(a.begin(), a.end(), x) == a.end()) gone.push_back(x);
            for (const auto& x : a)
                if (std::find(b.begin(), b.end(), x) == b.end()) came.push_back(x);
            for (const auto& x : gone) lines.push_back(title + ": removed " + shown(x));
            for (const auto& x : came) lines.push_back(title + ": added " + shown(x));
            if (gone.empty() && came.empty()) lines.push_back(title + ": reordered to " + shown(a));
        } else if (b.is_object() && a.is_object()) {
            // One level deep: {"TestAds":true} to {"TestAds":false,"ShowAds":true} gives
            // "Settings: TestAds true -> false" and "Settings: ShowAds set to true". In Mediation
            // a changed banner therefore shows both whole lists.
            for (const auto& [key, value] : b.items())
                if (!a.contains(key)) lines.push_back(title + ": " + key + " " + shown(value) + " removed");
            for (const auto& [key, value] : a.items()) {
                if (!b.contains(key)) lines.push_back(title + ": " + key + " set to " + shown(value));
                else if (b[key] != value) lines.push_back(title + ": " + key + " " + shown(b[key]) + " -> " + shown(value));
            }
        } else {
            // Reached by plain values such as the name and by a part that changes its type, as
            // when Mediation goes from null to an object: "Mediation ids: none -> {...}".
            lines.push_back(title + ": " + shown(b) + " -> " + shown(a));
        }
    }
    return lines;
}

// Works on a copy, so a conflict in a later part also drops the parts already put back. `conflict`
// is written only on failure; the caller should pass it empty and test it afterwards.
Json Inverse(const Json& before, const Json& after, const Json& current, std::string& conflict) {
    Json result = current;
    for (const char* part : kParts) {
        if (Part(before, part) == Part(after, part)) continue;
        // The part is the smallest unit. If the change set TestAds and a later one set ShowAds,
        // both lie in Record, so the undo is refused; a later change to the name alone would not
        // stand in its way.
        if (Part(current, part) != Part(after, part)) {
            conflict = PartTitle(part) + " changed again since; undo the later change first";
            return current;
        }
        // A part absent from `before` is set to null rather than erased, which Part reads as the
        // same.
        result[part] = Part(before, part);
    }
    return result;
}

}  // namespace console
