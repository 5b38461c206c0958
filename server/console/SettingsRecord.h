#pragma once
// A game's project settings record (the JSON its settings asset holds), read for what a new
// project on the server takes from it, with the record's own checks.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace console {

struct PlacementRecord {
    std::string placement;  // a placement name the kit knows
    std::string type;       // Network, CrossPromo or Both
    int use = 0;
};

struct SettingsRecord {
    std::string signature;
    int32_t projectId = 0;
    std::string name;
    std::string bundleId;
    std::string appleId;
    std::string platform;  // the store platform the record is built for
    std::string icon;      // file names, uploaded beside the record
    std::vector<std::string> interstitialImages;
    std::vector<std::string> videos;
    std::vector<std::string> promoTexts;  // PromoText_1..3 that are not empty
    // What "/zelk/fetchproject.php" returns for it: the record's switches under the reply's names.
    nlohmann::ordered_json overrides = nlohmann::ordered_json::object();
    std::vector<PlacementRecord> placements;
    std::vector<std::string> storeLinks;  // RateUs_Google, _Apple, _Amazon as given
};

// Reads and checks a record; every problem found is listed (empty: accepted).
SettingsRecord ReadSettingsRecord(std::string_view text, std::vector<std::string>& problems);

}  // namespace console
