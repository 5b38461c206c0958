/*
 * Holds the one in-memory settings record and merges the back end's reply into it. Instance()
 * loads the authored resource on first use, and the static accessors go through it. A reply runs
 * through SetMediationDataFromServer, which stores the raw ids per platform, then SetMediationIDs,
 * which trims them into the live keys and passes some on to the analytics and social SDKs, and
 * last SetBannerValues, which picks the banner of the current platform. Whenever keys change,
 * RegisterSecrets runs again so that log masking knows the new values.
 */
#include "monetisation/CWSettings.h"

#include <memory>

#include "kit/core/SharedUtils.h"
#include "platform/engine/core/Application.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/core/Reflection.h"
#include "platform/engine/core/Resources.h"
#include "platform/sdk/Analytics.h"
#include "platform/sdk/SocialSettings.h"

namespace Marlowood::Tessel {

using Shared::Brands;
using Shared::Platforms;
using Shared::SharedUtils;

namespace {

// Owns the record. Being a function-local static, the pointer is constructed on first use and so
// does not depend on the initialisation order of other globals.
std::unique_ptr<CWSettings>& Loaded() {
    static std::unique_ptr<CWSettings> instance;
    return instance;
}

// Strips white space from both ends and keeps it inside. For " ab " first is 1 and last is 2, so
// substr(1, 2) gives "ab"; text that is empty or all white space gives an empty string.
std::string Trimmed(const std::string& text) {
    const char* space = " \t\r\n\v\f";
    const size_t first = text.find_first_not_of(space);
    if (first == std::string::npos) return {};
    const size_t last = text.find_last_not_of(space);
    return text.substr(first, last - first + 1);
}

}  // namespace

// Maps a network name from the reply to the member that stores its key. The match is exact and
// case-sensitive; an unknown name gives null, which the caller must test. The pointer refers into
// this object, so it lives no longer than the object does.
std::string* AdIds::FieldNamed(const std::string& network) {
    if (network == "ISKey") return &ISKey;
    if (network == "AdmobAppId") return &AdmobAppId;
    if (network == "FBAppId") return &FBAppId;
    if (network == "GAGameKey") return &GAGameKey;
    if (network == "GASecretKey") return &GASecretKey;
    if (network == "FPGameId") return &FPGameId;
    if (network == "FPAPIKey") return &FPAPIKey;
    return nullptr;
}

// These strings are the member names looked up in the authored resource, so renaming one cuts it
// off from the stored value. The server id groups and server banners are not listed: they are
// filled at run time only.
void CWSettings::Fields(engine::FieldList<CWSettings>& f) {
    f.Add("EnablePlugin", &CWSettings::EnablePlugin)
        .Add("UserSignature", &CWSettings::UserSignature)
        .Add("BundleIdentifier", &CWSettings::BundleIdentifier)
        .Add("Brand", &CWSettings::Brand)
        .Add("Platform", &CWSettings::Platform)
        .Add("AdDelay", &CWSettings::AdDelay)
        .Add("MEDKEY_Google", &CWSettings::MEDKEY_Google)
        .Add("MEDKEY_Amazon", &CWSettings::MEDKEY_Amazon)
        .Add("MEDKEY_Apple", &CWSettings::MEDKEY_Apple)
        .Add("AdmobIDs_Google", &CWSettings::AdmobIDs_Google)
        .Add("AdmobIDs_Amazon", &CWSettings::AdmobIDs_Amazon)
        .Add("AdmobIDs_Apple", &CWSettings::AdmobIDs_Apple)
        .Add("Facebook_AppID", &CWSettings::Facebook_AppID)
        .Add("FramePlay_GameID", &CWSettings::FramePlay_GameID)
        .Add("FramePlay_APIKey", &CWSettings::FramePlay_APIKey)
        .Add("GameAnalyticsIDs_Google", &CWSettings::GameAnalyticsIDs_Google)
        .Add("GameAnalyticsIDs_Amazon", &CWSettings::GameAnalyticsIDs_Amazon)
        .Add("GameAnalyticsIDs_Apple", &CWSettings::GameAnalyticsIDs_Apple)
        .Add("SKAdNetworkIDs", &CWSettings::SKAdNetworkIDs)
        .Add("BannerSize", &CWSettings::BannerSize)
        .Add("BannerPosition", &CWSettings::BannerPosition)
        .Add("enableIconAd", &CWSettings::enableIconAd)
        .Add("enableBannerAd", &CWSettings::enableBannerAd)
        .Add("enableInterstitialAd", &CWSettings::enableInterstitialAd)
        .Add("enableIntersitialVideoAd", &CWSettings::enableIntersitialVideoAd)
        .Add("enableVideoAd", &CWSettings::enableVideoAd)
        .Add("enableNativeAd", &CWSettings::enableNativeAd)
        .Add("enableNativeVideoAd", &CWSettings::enableNativeVideoAd)
        .Add("Logs", &CWSettings::Logs)
        .Add("Validation", &CWSettings::Validation)
        .Add("RegionServiceURL", &CWSettings::RegionServiceURL)
        .Add("PrivacyPolicyURL_Oakhollow", &CWSettings::PrivacyPolicyURL_Oakhollow)
        .Add("PrivacyPolicyURL_Pebblecrest", &CWSettings::PrivacyPolicyURL_Pebblecrest)
        .Add("PrivacyPolicyURL_Mistvale", &CWSettings::PrivacyPolicyURL_Mistvale)
        .Add("PrivacyPolicyURL_Ferngate", &CWSettings::PrivacyPolicyURL_Ferngate)
        .Add("AttributionKey", &CWSettings::AttributionKey);
}

CWSettings& CWSettings::Instance() {
    auto& instance = Loaded();
    if (!instance) {
        auto record = std::make_unique<CWSettings>();
        // Member by member: one bad value must not cost every key and switch.
        if (!engine::Resources::LoadRecordByMember(ResourcePath, *record, "Mediation settings")) {
            engine::Log::Warning(std::string("Mediation settings \"") + ResourcePath +
                                 "\" missing or unreadable; using the defaults");
            // Starts again from a new record, so that nothing a failed load may have filled in
            // mixes with the defaults.
            record = std::make_unique<CWSettings>();
        }
        instance = std::move(record);
        instance->RegisterSecrets();
    }
    return *instance;
}

// Destroys the record, so references from the getters or ServerIds must not be used afterwards.
// The next access loads the resource again, without any keys or banner values received from the
// back end.
void CWSettings::ResetInstance() { Loaded().reset(); }

void CWSettings::RegisterSecrets() const {
    for (const std::string* key :
         {&UserSignature, &MEDKEY_Google, &MEDKEY_Amazon, &MEDKEY_Apple, &FramePlay_APIKey, &GameAnalyticsIDs_Google.SecretKey,
          &GameAnalyticsIDs_Amazon.SecretKey, &GameAnalyticsIDs_Apple.SecretKey, &AttributionKey})
        SharedUtils::RegisterSecret(*key);
}

// Amazon builds get the Google app id, and UDP gets an empty string.
std::string CWSettings::GetAdmobAppID() {
    switch (GetPlatform()) {
        case Platforms::Google:
        case Platforms::Amazon:
            return Instance().AdmobIDs_Google.AppID;
        case Platforms::Apple:
            return Instance().AdmobIDs_Apple.AppID;
        case Platforms::UDP:
            break;
    }
    return {};
}

sdk::BannerSize CWSettings::GetBannerSize() {
    switch (Instance().BannerSize) {
        case BannerSizes::LARGE:
            return sdk::BannerSize::Large;
        case BannerSizes::RECTANGLE:
            return sdk::BannerSize::Rectangle;
        case BannerSizes::BANNER:
            return sdk::BannerSize::Banner;
        case BannerSizes::SMART:
            return sdk::BannerSize::Smart;
    }
    // Reached when the stored number matches no enumerator, which can happen because
    // SetBannerValues casts the back end's number; such a value counts as Smart.
    return sdk::BannerSize::Smart;
}

// Looks up the brand passed in, not the record's own Brand. An empty result can mean either an
// unlisted brand or a page that was not authored.
std::string CWSettings::GetPrivacyPolicyURL(Brands brand) {
    const CWSettings& s = Instance();
    switch (brand) {
        case Brands::Oakhollow:
            return s.PrivacyPolicyURL_Oakhollow;
        case Brands::Pebblecrest:
            return s.PrivacyPolicyURL_Pebblecrest;
        case Brands::Mistvale:
            return s.PrivacyPolicyURL_Mistvale;
        case Brands::Ferngate:
            return s.PrivacyPolicyURL_Ferngate;
    }
    return {};
}

// Replaces only the platforms named in data; the last entry for a platform wins and other names
// are ignored. Keys are stored untrimmed, and the server id groups stay as they are, so a later
// SetMediationIDs overwrites these values.
void CWSettings::OverrideMediationKeys(const std::vector<Shared::MediationData>& data) {
    CWSettings& s = Instance();
    for (const auto& entry : data) {
        if (entry.Platform == "Google") s.MEDKEY_Google = entry.MediationKey;
        else if (entry.Platform == "Amazon") s.MEDKEY_Amazon = entry.MediationKey;
        else if (entry.Platform == "Apple") s.MEDKEY_Apple = entry.MediationKey;
    }
    s.RegisterSecrets();
}

void CWSettings::SetMediationDataFromServer(const std::vector<BannerData>& bannerData, const std::vector<AdIdData>& adIdData) {
    CWSettings& s = Instance();
    // Cleared before the loop so that a platform absent from this reply does not keep the banner
    // of an earlier one; the id groups below are cleared for the same reason.
    s.banner_Google = BannerData{};
    s.banner_Apple = BannerData{};
    s.banner_Amazon = BannerData{};
    for (const auto& entry : bannerData) {
        if (entry.Platform == "Google") s.banner_Google = entry;
        else if (entry.Platform == "Apple") s.banner_Apple = entry;
        else if (entry.Platform == "Amazon") s.banner_Amazon = entry;
    }
    s.Google_IDs = AdIds("", "", "", "", "", "", "");
    s.Amazon_IDs = AdIds("", "", "", "", "", "", "");
    s.Apple_IDs = AdIds("", "", "", "", "", "", "");
    for (const auto& entry : adIdData) {
        AdIds* target = nullptr;
        // UDP has no group of its own and shares Amazon's. If the reply holds both for the same
        // network, the later entry wins.
        if (entry.Platform == "Google") target = &s.Google_IDs;
        else if (entry.Platform == "Apple") target = &s.Apple_IDs;
        else if (entry.Platform == "Amazon" || entry.Platform == "UDP") target = &s.Amazon_IDs;
        if (!target) continue;
        if (std::string* field = target->FieldNamed(entry.Network)) *field = entry.AdKey;
    }
    SetMediationIDs();
}

// Overwrites the mediation, AdMob and analytics keys even where the server ids are blank, so an
// authored key does not survive an empty one. Only the Facebook and FramePlay values keep their
// old content in that case.
void CWSettings::SetMediationIDs() {
    CWSettings& s = Instance();
    const AdIds* groups[] = {&s.Google_IDs, &s.Amazon_IDs, &s.Apple_IDs};
    s.MEDKEY_Google = Trimmed(s.Google_IDs.ISKey);
    s.MEDKEY_Amazon = Trimmed(s.Amazon_IDs.ISKey);
    s.MEDKEY_Apple = Trimmed(s.Apple_IDs.ISKey);
    s.AdmobIDs_Google = AdmobAppIDs(Trimmed(s.Google_IDs.AdmobAppId));
    s.AdmobIDs_Amazon = AdmobAppIDs(Trimmed(s.Amazon_IDs.AdmobAppId));
    s.AdmobIDs_Apple = AdmobAppIDs(Trimmed(s.Apple_IDs.AdmobAppId));
    // The last non-blank id wins in the order Google, Amazon, Apple: with "1" from Google and "2"
    // from Apple the result is "2". If all three are blank the existing id stays.
    for (const AdIds* ids : groups)
        if (std::string id = Trimmed(ids->FBAppId); !id.empty()) s.Facebook_AppID = id;
    // The id and the API key are taken from the same group, so they stay a matching pair even if
    // that group's key is blank.
    for (const AdIds* ids : groups) {
        if (std::string id = Trimmed(ids->FPGameId); !id.empty()) {
            s.FramePlay_GameID = id;
            s.FramePlay_APIKey = Trimmed(ids->FPAPIKey);
        }
    }
    s.GameAnalyticsIDs_Google = GameAnalyticsKeys(Trimmed(s.Google_IDs.GAGameKey), Trimmed(s.Google_IDs.GASecretKey));
    s.GameAnalyticsIDs_Amazon = GameAnalyticsKeys(Trimmed(s.Amazon_IDs.GAGameKey), Trimmed(s.Amazon_IDs.GASecretKey));
    s.GameAnalyticsIDs_Apple = GameAnalyticsKeys(Trimmed(s.Apple_IDs.GAGameKey), Trimmed(s.Apple_IDs.GASecretKey));
    // Comes after the last key assignment and before the keys go to the SDKs, so the new values
    // are registered for masking by then.
    s.RegisterSecrets();

    // The analytics SDK's own settings: first platform Google, second Apple.
    sdk::Analytics& analytics = sdk::Analytics::Instance();
    analytics.SetPlatformKeys(0, s.GameAnalyticsIDs_Google.GameKey, s.GameAnalyticsIDs_Google.SecretKey);
    analytics.SetPlatformKeys(1, s.GameAnalyticsIDs_Apple.GameKey, s.GameAnalyticsIDs_Apple.SecretKey);

    // The social SDK's settings: its first app label and id.
    sdk::SocialSettings& social = sdk::SocialSettings::Instance();
    social.SetAppLabel(0, engine::Application::productName());
    social.SetAppId(0, s.Facebook_AppID);

    SetBannerValues();
}

// Depends on Platform, so it has to run again if SetPlatform is called after the reply. UDP
// returns early and keeps the current size and position, as no source is chosen for it.
void CWSettings::SetBannerValues() {
    CWSettings& s = Instance();
    const BannerData* source = nullptr;
    switch (s.Platform) {
        case Platforms::Google:
            source = &s.banner_Google;
            break;
        case Platforms::Amazon:
            source = &s.banner_Amazon;
            break;
        case Platforms::Apple:
            source = &s.banner_Apple;
            break;
        case Platforms::UDP:
            return;
    }
    s.BannerSize = static_cast<BannerSizes>(source->BannerSize);
    s.BannerPosition = static_cast<sdk::BannerPosition>(source->BannerPosition);
}

// Returns the ids as received, before trimming, with UDP reading Amazon's group. The reference
// points into the live record, so the next reply changes what it shows.
const AdIds& CWSettings::ServerIds(Platforms platform) {
    CWSettings& s = Instance();
    switch (platform) {
        case Platforms::Apple:
            return s.Apple_IDs;
        case Platforms::Amazon:
        case Platforms::UDP:
            return s.Amazon_IDs;
        case Platforms::Google:
            break;
    }
    return s.Google_IDs;
}

}  // namespace Marlowood::Tessel
