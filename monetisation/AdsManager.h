#pragma once
// The one door through which the kit's screens and the game-play controller ask for ads:
// applies the project's switches and the placement records, checks that the mediation
// controller exists and has started, and forwards to it. Stateless; all static.
#include <string>

#include "kit/core/AdPlacements.h"
#include "kit/core/SharedEnums.h"

namespace Marlowood::Tessel {

class AdsManager {
public:
    // Guards: the controller exists; it has started (starting it when it has not).
    static bool IsCWAvailable();
    static bool IsCWInitialized();

    static void ShowAds(const Marlowood::Zelkora::AdPlacements& placementData);
    static void ShowAdvertisement(Marlowood::Shared::PlacementNames placementName);
    static void ShowHouseAdvertisement(Marlowood::Shared::PlacementNames placementName);
    static void ShowHouseAdvertisementConditional(Marlowood::Shared::PlacementNames placementName);

    static void ShowBanner(Marlowood::Shared::PlacementNames placementName);
    static void HideBanner();
    static bool IsRewardVideoAvailable();
    static void ShowRewardedVideo();

    static void ShowCrosspromoIcon();
    static void HideCrosspromoIcon();
    static void ShowCrosspromoVideo();
    static void HideCrosspromoVideo();
    static void ShowCrosspromoNativeAd();
    static void HideCrosspromoNativeAd();

    static void SceneLoadEvent(const std::string& CurrentScene);
    static void SceneLoadEvent(const std::string& CurrentScene, int LevelIndex);
    static void LevelStartEvent(int levelIndex);
    static void LevelCompletedEvent(int levelIndex);
    static void LevelFailedEvent(int levelIndex);

private:
    static bool Ready();
};

}  // namespace Marlowood::Tessel
