#pragma once
// The game kit's project settings: one shared record, loaded from the authored resource
// "Marlowood/Zelkora/ZelkSettings" at the first access (defaults when it is missing) and
// partly overwritten in memory by the project sync at start. Never written back.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kit/core/AdPlacements.h"
#include "kit/core/SharedEnums.h"
#include "kit/core/ZelkEnums.h"
#include "platform/engine/core/Reflection.h"

namespace Marlowood::Zelkora {

class ZelkSettings {
public:
    static constexpr const char* AssetName = "ZelkSettings";
    static constexpr const char* AssetFolder = "Resources/Marlowood/Zelkora";
    static constexpr const char* AssetExtension = ".asset";
    static constexpr const char* ResourcePath = "Marlowood/Zelkora/ZelkSettings";
    static constexpr const char* DefaultBackendURL = "http://127.0.0.1:8765";

    std::string UserSignature;  // sent as "Signature"; never logged
    int32_t ProjectID = 0;      // -1: not assigned, the project sync stays offline
    std::string ProjectName;
    std::string CompanyName;
    std::string BundleIdentifier;
    std::string AppleID;
    std::string ProjectVersion;
    Shared::Brands Brand = Shared::Brands::Oakhollow;
    Shared::ProjectCategory Category = Shared::ProjectCategory::Action;
    Shared::Platforms Platform = Shared::Platforms::Google;
    std::string Icon;  // resource path of this game's icon; promotional material only
    bool EnableAdvertisements = false;
    bool EnableTestAds = false;
    bool EnableCrossPromo = false;
    bool EnableLogs = false;
    std::string RateUs_Google = "Not Fetched";
    std::string RateUs_Amazon = "Not Fetched";
    std::string RateUs_Apple = "Not Fetched";
    std::string MoreGames_Google = "Not Fetched";
    std::string MoreGames_Amazon = "Not Fetched";
    std::string MoreGames_Apple = "Not Fetched";
    std::string SocialMedia_Facebook = "Not Fetched";
    std::string SocialMedia_Instagram = "Not Fetched";
    std::string SocialMedia_Youtube = "Not Fetched";
    std::string PromoText_1;
    std::string PromoText_2;
    std::string PromoText_3;
    std::vector<std::string> InterstitialAds;  // resource paths; promotional material only
    std::vector<std::string> VideoAds;         // resource paths; promotional material only
    bool FadeTransition = true;
    float DefaultTimeScale = 1.0f;
    float PauseTimeScale = 0.01f;
    bool LockLevels = true;
    int32_t PlayableLevels = 10;
    bool LockPlayers = true;
    int32_t TotalPlayers = 3;
    std::vector<AdPlacements> AdPlacement;
    // Scheme and host of the maker's back end; the game's --backend option replaces it.
    std::string BackendURL = DefaultBackendURL;

    // The shared record; loads the resource at the first access, defaults when it is
    // missing or is not a settings record.
    static ZelkSettings& Instance();
    // Whether the record has been loaded (does not load it).
    static bool HasInstance();

    static const std::string& GetSignature() { return Instance().UserSignature; }
    static int32_t GetProjectID() { return Instance().ProjectID; }
    static Shared::Platforms GetPlatform() { return Instance().Platform; }
    static Shared::Brands GetBrand() { return Instance().Brand; }
    static bool IsAdvertisementsEnabled() { return Instance().EnableAdvertisements; }
    static bool IsCrossPromoEnabled() { return Instance().EnableCrossPromo; }
    static bool EnableFadeTransition() { return Instance().FadeTransition; }
    static float GetDefaultTimeScale() { return Instance().DefaultTimeScale; }
    static float GetPauseTimeScale() { return Instance().PauseTimeScale; }
    static int32_t GetPlayableLevels() { return Instance().PlayableLevels; }
    static bool GetLockLevels() { return Instance().LockLevels; }
    static int32_t GetTotalPlayers() { return Instance().TotalPlayers; }
    static bool GetLockPlayers() { return Instance().LockPlayers; }
    static const std::string& GetFacebookURL() { return Instance().SocialMedia_Facebook; }
    static const std::string& GetInstagramURL() { return Instance().SocialMedia_Instagram; }
    static const std::string& GetYoutubeURL() { return Instance().SocialMedia_Youtube; }
    static void SetTotalPlayers(int32_t count) { Instance().TotalPlayers = count; }

    // By platform; UDP has none.
    static std::optional<std::string> GetMoreGamesURL();
    // By platform; UDP gives "UPD RateUs".
    static std::string GetRateUsURL();
    // A copy of the first record in list order with that name; callers keep it, so a later
    // replacement of the list does not change it.
    static std::optional<AdPlacements> GetPlacementByName(Shared::PlacementNames placementName);

    static void OverrideProjectSettings(bool enableTestAds, bool enableAdvertismenets, bool enableCrosspromo, bool enableLogs,
                                        CampaignType campaignType, CampaignType campaignOverride);
    static void OverridePlacements(std::vector<AdPlacements> placements);
    // Copies the identity and switches into SharedUtils' shared configuration (UDP as Google).
    static void OverrideSharedData();
    // Authoring-time: fills the three rate-us links from the app identifier and AppleID.
    static void SetRateUsURLs();
    // The back end's base address; the game sets it from its command line.
    static void SetBackendURL(std::string url) { Instance().BackendURL = std::move(url); }

    CampaignType GetCampaignType() const { return CampaignType_; }
    CampaignType GetReceiveUniversalAds() const { return ReceiveUniversalAds_; }

    static void Fields(engine::FieldList<ZelkSettings>& f);
    // Forgets the loaded record; the next access loads it again (a fresh start of the app).
    static void ResetInstance();

private:
    CampaignType CampaignType_ = CampaignType::LocalCampaign;
    CampaignType ReceiveUniversalAds_ = CampaignType::UniversalCampaign;
};

}  // namespace Marlowood::Zelkora
