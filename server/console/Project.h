#pragma once
// A project as the console edits it: one JSON document per project holding everything the
// game's five start-up replies are built from, the checks a draft of it must pass, the
// replies themselves (the preview), and the readable difference and inverse of a change.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "server/console/Rules.h"

namespace console {

using Json = nlohmann::ordered_json;

// {"Name", "Platforms":[...], "StoreLinks":{platform: link}, "Record":{...},
//  "Placements":[{"Placement","PlacementType","Use"}],
//  "Mediation": null | {"Banners":[{"Platform","BannerSize","BannerPosition"}],
//                       "AdIds":[{"Platform","Network","AdKey"}]},
//  "Promotes": null | [project ids], "PromoTexts":[...], "Creatives":[{"AdType","FileLink"}]}
Json EmptyProject(const std::string& name);

// The same state with every record's members in the order the replies send them (the
// database's JSON keeps its own order of members).
Json Canonical(const Json& state);

// One account's projects by id (the published ones, or with a draft in place of one).
struct AccountView {
    std::string signature;
    std::map<int32_t, Json> projects;
    std::string projectIdMember = "Id";  // the promoted list's member name
};

struct Replies {
    std::string project, placements, adIds, promoProjects, promoCreatives;
    std::vector<std::pair<Reply, const std::string*>> All() const;
};

// Exactly what a game of `projectId` on `platform` receives, as the back end builds it.
Replies BuildReplies(const AccountView& account, int32_t projectId, const std::string& platform);

// Every reason the account's `projectId` may not be published as `account` holds it: the
// project's own fields, then the replies of every game that would show any of it.
std::vector<std::string> DraftProblems(const AccountView& account, int32_t projectId);

// The change from `before` to `after` as lines a person reads ("Promo texts: added ...").
std::vector<std::string> Difference(const Json& before, const Json& after);

// The state that undoes a change (before -> after) on top of `current`: each part the change
// touched goes back to its `before`, unless a later change touched it too (then `conflict`
// names it and nothing is undone).
Json Inverse(const Json& before, const Json& after, const Json& current, std::string& conflict);

}  // namespace console
