#pragma once
// What the back end knows: projects, placements, ad ids, promoted games, promo lines and
// creatives. The development back end reads it from a folder of JSON files, the production one
// from its database; both answer from it through the same replies.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace backend {

using Json = nlohmann::ordered_json;

struct Project {
    int id = 0;
    std::string name;
    std::string signature;
    std::vector<std::string> platforms;             // store platforms it is published on
    Json record;                                    // the project record sent by fetchproject
    std::map<std::string, std::string> storeLinks;  // platform name -> store page
    bool PublishedOn(const std::string& platform) const;
};

struct AdIdSet {
    Json banners = Json::array();  // BannerData records
    Json adIds = Json::array();    // AdIdData records
};

struct PromoLine {
    int project = 0;
    std::string message;
};

struct Creative {
    int project = 0;
    int adType = 0;
    std::string fileLink;  // below the creative folder; its first segment is the project id
};

struct Catalog {
    std::vector<Project> projects;
    std::map<int, Json> placements;  // project id -> AdPlacementsServer records
    std::map<int, AdIdSet> adIds;
    std::map<int, std::vector<int>> promotions;  // project id -> the games it promotes
    std::vector<PromoLine> promoLines;
    std::vector<Creative> creatives;
    bool inEEA = false;                  // answer of the consent region endpoint
    std::string projectIdMember = "Id";  // member name of the promoted-game list
    std::string adsFolder;               // where the creative files lie

    const Project* FindProject(int id) const;
    bool KnowsSignature(const std::string& signature) const;

    // Reads DIR/*.json and takes DIR/ads as the creative folder. A missing file means an
    // empty table; a broken one fails the load with a message naming it.
    static std::optional<Catalog> Load(const std::string& folder, std::string* error);
};

// A creative path that stays inside the creative folder: relative, no empty, "." or ".."
// segment, no backslash or NUL.
bool IsSafeRelativePath(const std::string& path);

}  // namespace backend
