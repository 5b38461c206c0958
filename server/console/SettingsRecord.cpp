/*
 * Turns the JSON text of a settings record into a SettingsRecord and lists what is wrong with it.
 * Text and Names fetch single values and lists, and the checks from Rules and Uploads judge them.
 * Apart from a text that is too long or no JSON object, a problem does not end the reading, so a
 * person sees all complaints in one go. The returned record may therefore be partly filled and is
 * to be used only when no problem was added.
 */
#include "server/console/SettingsRecord.h"

#include "server/console/Rules.h"
#include "server/console/Uploads.h"

namespace console {
namespace {

using Json = nlohmann::ordered_json;

constexpr size_t kRecordLimit = 256 * 1024;

// A key that is missing or null gives an empty text without a problem. Whether the field may be
// empty is left to the check the caller makes next, so a new required field needs such a check.
std::string Text(const Json& doc, const char* key, std::vector<std::string>& problems) {
    auto it = doc.find(key);
    if (it == doc.end() || it->is_null()) return {};
    if (!it->is_string()) {
        problems.push_back(std::string(key) + " is not text");
        return {};
    }
    return it->get<std::string>();
}

std::vector<std::string> Names(const Json& doc, const char* key, std::vector<std::string>& problems) {
    std::vector<std::string> names;
    auto it = doc.find(key);
    if (it == doc.end() || it->is_null()) return names;
    // The limit counts the entries as written, including the empty ones skipped below.
    if (!it->is_array() || it->size() > 20) {
        problems.push_back(std::string(key) + " is not a list of at most 20 file names");
        return names;
    }
    for (const auto& item : *it) {
        if (!item.is_string()) {
            problems.push_back(std::string(key) + " holds something other than a file name");
            continue;
        }
        std::string name = item.get<std::string>();
        if (name.empty()) continue;
        // A refused name is reported and left out, and the loop goes on to the names after it.
        if (auto p = FileNameProblem(name)) problems.push_back(std::string(key) + ": " + *p);
        else names.push_back(name);
    }
    return names;
}

}  // namespace

SettingsRecord ReadSettingsRecord(std::string_view text, std::vector<std::string>& problems) {
    SettingsRecord r;
    if (text.size() > kRecordLimit) {
        problems.push_back("a settings record is at most 256 KiB");
        return r;
    }
    // With exceptions switched off, a syntax error comes back as a discarded value, which the next
    // test turns into a problem.
    Json doc = Json::parse(text.begin(), text.end(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        problems.push_back("the settings record is not a JSON object");
        return r;
    }
    r.signature = Text(doc, "UserSignature", problems);
    if (auto p = SignatureProblem(r.signature)) problems.push_back("UserSignature: " + *p);
    auto id = doc.find("ProjectID");
    // The kind is tested before the number is read, as reading another kind would throw. The
    // limits are compared in 64 bits, before the cast to int32_t, so 2147483648 is refused and
    // does not wrap to a negative id.
    if (id == doc.end() || !id->is_number_integer() || id->get<int64_t>() < 1 || id->get<int64_t>() > 2147483647)
        problems.push_back("ProjectID: a project id is a number from 1 to 2147483647");
    else r.projectId = static_cast<int32_t>(id->get<int64_t>());
    r.name = Text(doc, "ProjectName", problems);
    if (auto p = ShownTextProblem("ProjectName", r.name, kNameLength)) problems.push_back(*p);
    r.bundleId = Text(doc, "BundleIdentifier", problems);
    if (auto p = BundleIdProblem(r.bundleId)) problems.push_back("BundleIdentifier: " + *p);
    r.appleId = Text(doc, "AppleID", problems);
    if (auto p = AppleIdProblem(r.appleId)) problems.push_back("AppleID: " + *p);
    r.platform = Text(doc, "Platform", problems);
    if (r.platform.empty()) r.platform = "Google";
    if (!KnownPlatform(r.platform)) problems.push_back("Platform: not one of Google, Apple, Amazon, UDP");

    r.icon = Text(doc, "Icon", problems);
    if (!r.icon.empty())
        if (auto p = FileNameProblem(r.icon)) problems.push_back("Icon: " + *p);
    r.interstitialImages = Names(doc, "InterstitialAds", problems);
    r.videos = Names(doc, "VideoAds", problems);
    for (const char* key : {"PromoText_1", "PromoText_2", "PromoText_3"}) {
        std::string line = Text(doc, key, problems);
        // Empty lines are dropped and the rest move up: with only PromoText_1 and PromoText_3
        // filled, promoTexts has two entries.
        if (line.empty()) continue;
        if (auto p = ShownTextProblem(key, line, kPromoLength)) problems.push_back(*p);
        else r.promoTexts.push_back(line);
    }

    // The switches under the names the project reply gives them.
    struct Switch {
        const char* record;
        const char* reply;
    };
    for (auto [record, reply] : {Switch{"EnableTestAds", "TestAds"}, Switch{"EnableAdvertisements", "ShowAds"},
                                 Switch{"EnableCrossPromo", "ShowCrossPromo"}, Switch{"EnableLogs", "EnableLog"}}) {
        auto it = doc.find(record);
        // A switch the record does not mention stays out of the overrides altogether, which is not
        // the same as false. Unlike a text field, a switch set to null counts as a problem.
        if (it == doc.end()) continue;
        if (!it->is_boolean()) problems.push_back(std::string(record) + " is not true or false");
        else r.overrides[reply] = it->get<bool>();
    }
    static const char* kCampaigns[] = {"LocalCampaign", "BrandCampaign", "CategoryCampaign", "UniversalCampaign"};
    for (auto [record, reply] : {Switch{"CampaignType", "CampaignType"}, Switch{"ReceiveUniversalAds", "CampaignOverride"}}) {
        auto it = doc.find(record);
        if (it == doc.end()) continue;
        bool found = false;
        for (int i = 0; i < 4; ++i)
            if (it->is_string() && *it == kCampaigns[i]) {
                // The reply carries the kind as its place in kCampaigns, so "CategoryCampaign" is
                // stored as 2. Changing the order of that list changes what is published.
                r.overrides[reply] = i;
                found = true;
            }
        if (!found) problems.push_back(std::string(record) + " is not a campaign kind");
    }

    if (auto it = doc.find("AdPlacement"); it != doc.end()) {
        if (!it->is_array() || it->size() > 50) {
            problems.push_back("AdPlacement is not a list of at most 50 placements");
        } else {
            for (const auto& p : *it) {
                // The object test comes first because value() throws on anything else. Fetching
                // with a null default lets a missing key fail the same kind test as a wrong value,
                // and after it the three reads below cannot miss.
                if (!p.is_object() || !p.value("PlacementName", Json()).is_string() ||
                    !p.value("PlacementType", Json()).is_string() || !p.value("Use", Json()).is_boolean()) {
                    problems.push_back("AdPlacement holds a record without PlacementName, PlacementType and Use");
                    continue;
                }
                PlacementRecord placement{p["PlacementName"], p["PlacementType"], p["Use"].get<bool>() ? 1 : 0};
                if (!KnownPlacement(placement.placement))
                    problems.push_back("AdPlacement: no placement is named " + placement.placement.substr(0, 40));
                else if (!KnownPlacementType(placement.type))
                    problems.push_back("AdPlacement: no placement type is named " + placement.type.substr(0, 40));
                else r.placements.push_back(placement);
            }
        }
    }
    return r;
}

}  // namespace console
