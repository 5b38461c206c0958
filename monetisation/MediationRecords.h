#pragma once
// The back end's ad-id records and the small records the mediation settings keep per platform.
#include <cstdint>
#include <string>
#include <utility>

#include "platform/engine/core/Reflection.h"

namespace Marlowood::Tessel {

// Banner values of one platform as the back end sends them.
struct BannerData {
    std::string Platform;        // a Platforms name
    int32_t BannerSize = 0;      // a BannerSizes value
    int32_t BannerPosition = 0;  // 1 top, 2 bottom

    static void Fields(engine::FieldList<BannerData>& f) {
        f.Add("Platform", &BannerData::Platform)
            .Add("BannerSize", &BannerData::BannerSize)
            .Add("BannerPosition", &BannerData::BannerPosition);
    }
};

// One id of one platform: `Network` names the AdIds field that receives `AdKey`.
struct AdIdData {
    std::string Platform;
    std::string Network;
    std::string AdKey;

    static void Fields(engine::FieldList<AdIdData>& f) {
        f.Add("Platform", &AdIdData::Platform).Add("Network", &AdIdData::Network).Add("AdKey", &AdIdData::AdKey);
    }
};

// Every id the back end holds for one platform group.
struct AdIds {
    std::string ISKey;
    std::string AdmobAppId;
    std::string FBAppId;
    std::string GAGameKey;
    std::string GASecretKey;
    std::string FPGameId;
    std::string FPAPIKey;

    AdIds() = default;
    AdIds(std::string isKey, std::string admobAppId, std::string fbAppId, std::string gaGameKey, std::string gaSecretKey,
          std::string fpGameId, std::string fpApiKey)
        : ISKey(std::move(isKey)),
          AdmobAppId(std::move(admobAppId)),
          FBAppId(std::move(fbAppId)),
          GAGameKey(std::move(gaGameKey)),
          GASecretKey(std::move(gaSecretKey)),
          FPGameId(std::move(fpGameId)),
          FPAPIKey(std::move(fpApiKey)) {}

    // The field a `Network` name selects; null for names that select none.
    std::string* FieldNamed(const std::string& network);
};

// App id of the ad network used through mediation.
struct AdmobAppIDs {
    std::string AppID;

    AdmobAppIDs() = default;
    explicit AdmobAppIDs(std::string appId) : AppID(std::move(appId)) {}
    static void Fields(engine::FieldList<AdmobAppIDs>& f) { f.Add("AppID", &AdmobAppIDs::AppID); }
};

// Game key and secret key of the analytics SDK.
struct GameAnalyticsKeys {
    std::string GameKey;
    std::string SecretKey;

    GameAnalyticsKeys() = default;
    GameAnalyticsKeys(std::string gameKey, std::string secretKey)
        : GameKey(std::move(gameKey)), SecretKey(std::move(secretKey)) {}
    static void Fields(engine::FieldList<GameAnalyticsKeys>& f) {
        f.Add("GameKey", &GameAnalyticsKeys::GameKey).Add("SecretKey", &GameAnalyticsKeys::SecretKey);
    }
};

enum class BannerSizes : int32_t { LARGE = 1, RECTANGLE = 2, BANNER = 3, SMART = 4 };

}  // namespace Marlowood::Tessel

namespace engine {
template <> struct EnumNames<Marlowood::Tessel::BannerSizes> {
    using E = Marlowood::Tessel::BannerSizes;
    static constexpr std::pair<E, const char*> entries[] = {
        {E::LARGE, "LARGE"}, {E::RECTANGLE, "RECTANGLE"}, {E::BANNER, "BANNER"}, {E::SMART, "SMART"}};
};
}  // namespace engine
