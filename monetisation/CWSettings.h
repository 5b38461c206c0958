#pragma once
// The monetisation kit's settings record: the mediation SDK's app keys per platform, the ids
// of the other outside services, the banner's size and position, the interstitial pacing
// interval, the cross-promotion format switches, and the addresses this kit reaches (the
// region service, the brands' privacy pages) and the attribution key. Authored as the
// resource "Marlowood/Tessel/CWSettings"; the ad-id fetch overwrites keys and banner values
// in memory at start. Nothing writes it back.
#include <string>
#include <vector>

#include "kit/core/ProjectMeta.h"
#include "kit/core/SharedEnums.h"
#include "monetisation/MediationRecords.h"
#include "platform/sdk/Mediation.h"

namespace Marlowood::Tessel {

class CWSettings {
public:
    static constexpr const char* AssetName = "CWSettings";
    static constexpr const char* AssetFolder = "Resources/Marlowood/Tessel";
    static constexpr const char* AssetExtension = ".asset";
    static constexpr const char* ResourcePath = "Marlowood/Tessel/CWSettings";

    bool EnablePlugin = false;
    std::string UserSignature;
    std::string BundleIdentifier;
    Marlowood::Shared::Brands Brand = Marlowood::Shared::Brands::Oakhollow;
    Marlowood::Shared::Platforms Platform = Marlowood::Shared::Platforms::Google;
    float AdDelay = 30.0f;
    std::string MEDKEY_Google;
    std::string MEDKEY_Amazon;
    std::string MEDKEY_Apple;
    AdmobAppIDs AdmobIDs_Google;
    AdmobAppIDs AdmobIDs_Amazon;
    AdmobAppIDs AdmobIDs_Apple;
    std::string Facebook_AppID;
    std::string FramePlay_GameID;
    std::string FramePlay_APIKey;
    GameAnalyticsKeys GameAnalyticsIDs_Google;
    GameAnalyticsKeys GameAnalyticsIDs_Amazon;
    GameAnalyticsKeys GameAnalyticsIDs_Apple;

private:
    AdIds Google_IDs;
    AdIds Amazon_IDs;
    AdIds Apple_IDs;
    BannerData banner_Google;
    BannerData banner_Apple;
    BannerData banner_Amazon;
    std::string error;
    std::vector<std::string> SKAdNetworkIDs;

public:
    BannerSizes BannerSize = BannerSizes::SMART;
    sdk::BannerPosition BannerPosition = sdk::BannerPosition::Bottom;
    bool enableIconAd = false;
    bool enableBannerAd = false;
    bool enableInterstitialAd = true;
    bool enableIntersitialVideoAd = true;
    bool enableVideoAd = true;
    bool enableNativeAd = true;
    bool enableNativeVideoAd = true;
    bool Logs = false;
    bool Validation = false;

    // Addresses and keys that are settings rather than code.
    std::string RegionServiceURL = "https://adservice.google.com";  // host of the EEA region check
    std::string PrivacyPolicyURL_Oakhollow;
    std::string PrivacyPolicyURL_Pebblecrest;
    std::string PrivacyPolicyURL_Mistvale;
    std::string PrivacyPolicyURL_Ferngate;
    std::string AttributionKey;  // 32 upper-case letters and digits

    // Loaded on first access; a missing or unreadable resource gives the defaults.
    static CWSettings& Instance();
    // Forgets the loaded record (a fresh start of the app).
    static void ResetInstance();

    static const std::string& GetSignature() { return Instance().UserSignature; }
    static Marlowood::Shared::Platforms GetPlatform() { return Instance().Platform; }
    static Marlowood::Shared::Brands GetBrand() { return Instance().Brand; }
    static float GetAdTimer() { return Instance().AdDelay; }
    static const std::string& GetMediationKey_Google() { return Instance().MEDKEY_Google; }
    static const std::string& GetMediationKey_Apple() { return Instance().MEDKEY_Apple; }
    static const std::string& GetFacebookKey() { return Instance().Facebook_AppID; }
    static bool GetLogs() { return Instance().Logs; }
    static bool GetValidation() { return Instance().Validation; }
    static sdk::BannerPosition GetBannerPosition() { return Instance().BannerPosition; }
    static bool EnableIconAd() { return Instance().enableIconAd; }
    static bool EnableBannerAd() { return Instance().enableBannerAd; }
    static bool EnableInterstitialAd() { return Instance().enableInterstitialAd; }
    static bool EnableIntersitialVideoAd() { return Instance().enableIntersitialVideoAd; }
    static bool EnableVideoAd() { return Instance().enableVideoAd; }
    static bool EnableNativeAd() { return Instance().enableNativeAd; }
    static bool EnableNativeVideoAd() { return Instance().enableNativeVideoAd; }
    static std::string GetAdmobAppID();
    static sdk::BannerSize GetBannerSize();
    static const std::string& GetRegionServiceURL() { return Instance().RegionServiceURL; }
    static std::string GetPrivacyPolicyURL(Marlowood::Shared::Brands brand);
    static const std::string& GetAttributionKey() { return Instance().AttributionKey; }

    static void SetBrand(Marlowood::Shared::Brands brand) { Instance().Brand = brand; }
    static void SetPlatform(Marlowood::Shared::Platforms platform) { Instance().Platform = platform; }
    static void OverrideMediationKeys(const std::vector<Marlowood::Shared::MediationData>& data);

    // The ad-id fetch's reply: replaces the back end's ids and banner values (what the reply
    // lacks becomes empty), then SetMediationIDs and SetBannerValues.
    static void SetMediationDataFromServer(const std::vector<BannerData>& bannerData, const std::vector<AdIdData>& adIdData);
    static void SetMediationIDs();
    static void SetBannerValues();

    // The back end's ids of one platform group as last received (for the ads and tests).
    static const AdIds& ServerIds(Marlowood::Shared::Platforms platform);

    static void Fields(engine::FieldList<CWSettings>& f);

private:
    // Every key the record holds, for masking in log lines.
    void RegisterSecrets() const;
};

}  // namespace Marlowood::Tessel

// The authored record names the banner edge as the SDK's documentation does.
namespace engine {
template <> struct EnumNames<sdk::BannerPosition> {
    static constexpr std::pair<sdk::BannerPosition, const char*> entries[] = {{sdk::BannerPosition::Top, "TOP"},
                                                                              {sdk::BannerPosition::Bottom, "BOTTOM"}};
};
}  // namespace engine
