/*
 * Keeps the one settings record, loads it on first use and lets the project sync replace parts of
 * it in memory. The getters and overrides all go through Instance, so whichever runs first
 * triggers the load. SharedUtils holds only a copy of some members: a change made here reaches its
 * readers when OverrideSharedData is called again.
 */
#include "kit/core/ZelkSettings.h"

#include <memory>

#include "kit/core/SharedUtils.h"
#include "platform/engine/core/Application.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/core/Resources.h"

namespace Marlowood::Zelkora {

namespace {
// The function-local static is built at the first call, so the slot is ready even if another
// file's static initialiser asks for the settings early.
std::unique_ptr<ZelkSettings>& Slot() {
    static std::unique_ptr<ZelkSettings> instance;
    return instance;
}

// Every member that reads is taken; one that does not keeps its default and is named once in
// the log, so one bad placement name does not cost the project id, signature and switches.
std::unique_ptr<ZelkSettings> LoadSettings() {
    auto settings = std::make_unique<ZelkSettings>();
    // A missing resource is not an error: the defaults stand.
    if (engine::Resources::Resolve(ZelkSettings::ResourcePath).empty()) return settings;
    if (!engine::Resources::LoadRecordByMember(ZelkSettings::ResourcePath, *settings, "ZelkSettings")) {
        engine::Log::Warning(std::string("ZelkSettings: the resource ") + ZelkSettings::ResourcePath +
                             " is not a settings record; using the defaults");
        // A new object instead of `settings`, so nothing that the refused load may have written
        // into it survives.
        return std::make_unique<ZelkSettings>();
    }
    return settings;
}
}  // namespace

// LoadSettings returns an object on each of its paths, so the dereference never meets a null. The
// reference is good only until ResetInstance.
ZelkSettings& ZelkSettings::Instance() {
    auto& slot = Slot();
    if (!slot) slot = LoadSettings();
    return *slot;
}

bool ZelkSettings::HasInstance() { return Slot() != nullptr; }

// Destroys the record together with all in-memory overrides; references obtained from Instance or
// from the string getters dangle afterwards.
void ZelkSettings::ResetInstance() { Slot().reset(); }

// Goes by the record's own Platform, which can be UDP. A link that was never filled in still comes
// back as a value, the text "Not Fetched", so having a value does not prove there is an address.
std::optional<std::string> ZelkSettings::GetMoreGamesURL() {
    const ZelkSettings& s = Instance();
    switch (s.Platform) {
        case Shared::Platforms::Google:
            return s.MoreGames_Google;
        case Shared::Platforms::Apple:
            return s.MoreGames_Apple;
        case Shared::Platforms::Amazon:
            return s.MoreGames_Amazon;
        case Shared::Platforms::UDP:
            break;
    }
    return std::nullopt;
}

std::string ZelkSettings::GetRateUsURL() {
    const ZelkSettings& s = Instance();
    switch (s.Platform) {
        case Shared::Platforms::Google:
            return s.RateUs_Google;
        case Shared::Platforms::Apple:
            return s.RateUs_Apple;
        case Shared::Platforms::Amazon:
            return s.RateUs_Amazon;
        case Shared::Platforms::UDP:
            break;
    }
    // A fixed text and not an address; unlike GetMoreGamesURL, this getter has no empty result to
    // test for.
    return "UPD RateUs";
}

std::optional<AdPlacements> ZelkSettings::GetPlacementByName(Shared::PlacementNames placementName) {
    for (const AdPlacements& p : Instance().AdPlacement)
        if (p.PlacementName == placementName) return p;
    return std::nullopt;
}

// Changes the record alone: SharedUtils keeps the earlier EnableLogs and TestAds until
// OverrideSharedData runs. The last argument lands in ReceiveUniversalAds_.
void ZelkSettings::OverrideProjectSettings(bool enableTestAds, bool enableAdvertismenets, bool enableCrosspromo, bool enableLogs,
                                           CampaignType campaignType, CampaignType campaignOverride) {
    ZelkSettings& s = Instance();
    s.EnableTestAds = enableTestAds;
    s.EnableAdvertisements = enableAdvertismenets;
    s.EnableCrossPromo = enableCrosspromo;
    s.EnableLogs = enableLogs;
    s.CampaignType_ = campaignType;
    s.ReceiveUniversalAds_ = campaignOverride;
}

// Replaces the whole list and merges nothing: after a list of three, exactly three placements
// exist, and after an empty one none do.
void ZelkSettings::OverridePlacements(std::vector<AdPlacements> placements) { Instance().AdPlacement = std::move(placements); }

void ZelkSettings::OverrideSharedData() {
    using Shared::SharedUtils;
    const ZelkSettings& s = Instance();
    SharedUtils::ProjectID = s.ProjectID;
    SharedUtils::Signature = s.UserSignature;
    SharedUtils::EnableLogs = s.EnableLogs;
    SharedUtils::TestAds = s.EnableTestAds;
    SharedUtils::Brand = s.Brand;
    // Only the copy turns UDP into Google. The record keeps UDP, so GetPlatform, GetMoreGamesURL
    // and GetRateUsURL still see it.
    SharedUtils::Platform = s.Platform == Shared::Platforms::UDP ? Shared::Platforms::Google : s.Platform;
    SharedUtils::Category = s.Category;
}

// The Google and Amazon links use the running app's identifier, not the record's BundleIdentifier.
// AppleID is appended directly after "id", so "123" gives "id123" and it must not carry that
// prefix itself.
void ZelkSettings::SetRateUsURLs() {
    ZelkSettings& s = Instance();
    const std::string& id = engine::Application::identifier();
    s.RateUs_Google = "https://play.google.com/store/apps/details?id=" + id;
    s.RateUs_Amazon = "https://www.amazon.com/gp/mas/dl/android?p=" + id;
    s.RateUs_Apple = "https://apps.apple.com/us/app/id" + s.AppleID;
}

void ZelkSettings::Fields(engine::FieldList<ZelkSettings>& f) {
    using S = ZelkSettings;
    // The texts name the members in the authored record. They match the C++ names except for
    // CampaignType and ReceiveUniversalAds, whose fields end in an underscore.
    f.Add("UserSignature", &S::UserSignature)
        .Add("ProjectID", &S::ProjectID)
        .Add("ProjectName", &S::ProjectName)
        .Add("CompanyName", &S::CompanyName)
        .Add("BundleIdentifier", &S::BundleIdentifier)
        .Add("AppleID", &S::AppleID)
        .Add("ProjectVersion", &S::ProjectVersion)
        .Add("Brand", &S::Brand)
        .Add("Category", &S::Category)
        .Add("Platform", &S::Platform)
        .Add("Icon", &S::Icon)
        .Add("EnableAdvertisements", &S::EnableAdvertisements)
        .Add("EnableTestAds", &S::EnableTestAds)
        .Add("EnableCrossPromo", &S::EnableCrossPromo)
        .Add("CampaignType", &S::CampaignType_)
        .Add("ReceiveUniversalAds", &S::ReceiveUniversalAds_)
        .Add("EnableLogs", &S::EnableLogs)
        .Add("RateUs_Google", &S::RateUs_Google)
        .Add("RateUs_Amazon", &S::RateUs_Amazon)
        .Add("RateUs_Apple", &S::RateUs_Apple)
        .Add("MoreGames_Google", &S::MoreGames_Google)
        .Add("MoreGames_Amazon", &S::MoreGames_Amazon)
        .Add("MoreGames_Apple", &S::MoreGames_Apple)
        .Add("SocialMedia_Facebook", &S::SocialMedia_Facebook)
        .Add("SocialMedia_Instagram", &S::SocialMedia_Instagram)
        .Add("SocialMedia_Youtube", &S::SocialMedia_Youtube)
        .Add("PromoText_1", &S::PromoText_1)
        .Add("PromoText_2", &S::PromoText_2)
        .Add("PromoText_3", &S::PromoText_3)
        .Add("InterstitialAds", &S::InterstitialAds)
        .Add("VideoAds", &S::VideoAds)
        .Add("FadeTransition", &S::FadeTransition)
        .Add("DefaultTimeScale", &S::DefaultTimeScale)
        .Add("PauseTimeScale", &S::PauseTimeScale)
        .Add("LockLevels", &S::LockLevels)
        .Add("PlayableLevels", &S::PlayableLevels)
        .Add("LockPlayers", &S::LockPlayers)
        .Add("TotalPlayers", &S::TotalPlayers)
        .Add("AdPlacement", &S::AdPlacement)
        .Add("BackendURL", &S::BackendURL);
}

}  // namespace Marlowood::Zelkora
