#include "app/GameTypes.h"

#include "crosspromo/CrossPromoTypes.h"
#include "game/world/WorldTypes.h"
#include "kit/core/SharedUtils.h"
#include "monetisation/CWSettings.h"
#include "platform/sdk/SdkOverlayPresenter.h"
#include "platform/sdk/SdkService.h"

namespace app {

namespace {
constexpr double kRewardedVideoSeconds = 4.0;
}

engine::EngineConfig EngineConfigFor(const Options& options) {
    engine::EngineConfig config;
    config.assetsDir = options.assetsDir;
    config.persistentDataFolder = options.dataDir;
    config.seed = options.seed;
    config.screenWidth = options.portrait ? 720 : 1280;
    config.screenHeight = options.portrait ? 1280 : 720;
    return config;
}

void RegisterGameTypes() {
    RegisterWorldTypes();  // and every game and kit layer below it
    RegisterCrossPromoTypes();
}

void ConfigureGame(const Options& options) {
    // The stand-in SDKs' ads and dialogs appear on screen and answer the player's taps.
    sdk::SdkOverlayPresenter::Install();
    // Its rewarded video plays a few seconds, then grants the reward and waits to be closed.
    sdk::SdkService::Current().mediation().SetRewardedVideoSeconds(kRewardedVideoSeconds);
    if (options.backend.empty()) return;
    // The development back end also answers the consent region check.
    Marlowood::Shared::SharedUtils::SetBackendURL(options.backend);
    Marlowood::Tessel::CWSettings::Instance().RegionServiceURL = options.backend;
}

}  // namespace app
