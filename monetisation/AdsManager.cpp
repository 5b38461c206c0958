/*
 * Gates ad requests and game events, then hands them to the Tessel controller. Ready() is the gate
 * for everything but the rewarded-video query: it needs an instance that has started, and
 * otherwise drops the call, so nothing is queued for later. ShowAds adds the project and placement
 * switches and picks one of three routes: network, cross-promotion, or a counted mix of both.
 * Calling a route directly skips those two switches. The mix relies on a counter in the save data,
 * the one piece of lasting state used here.
 */
#include "monetisation/AdsManager.h"

#include "kit/core/Saturating.h"
#include "kit/core/SaveData.h"
#include "kit/core/SharedUtils.h"
#include "kit/core/ZelkSettings.h"
#include "kit/core/Zelk_SaveSystem.h"
#include "monetisation/Tessel.h"

namespace Marlowood::Tessel {

using Shared::PlacementNames;
using Shared::PlacementTypes;
using Shared::SharedUtils;
using Zelkora::ZelkSettings;

namespace {
std::string NameOf(PlacementNames placement) { return engine::EnumToString(placement); }
}  // namespace

bool AdsManager::IsCWAvailable() {
    if (Tessel::Instance()) return true;
    SharedUtils::ShowWarning_Zelk("Tessel Instance Not Available !");
    return false;
}

// Calls Initialize on a controller that exists but has not started, yet still returns false: the
// current request is dropped, and a later one gets through once IsInitialized is set. Until then
// each call warns and calls Initialize again.
bool AdsManager::IsCWInitialized() {
    Tessel* tessel = Tessel::Instance();
    if (tessel && tessel->IsInitialized) return true;
    SharedUtils::ShowWarning_Zelk("Tessel Instance Not Initialized !");
    if (tessel) tessel->Initialize();
    return false;
}

bool AdsManager::Ready() { return IsCWAvailable() && IsCWInitialized(); }

void AdsManager::ShowAds(const Zelkora::AdPlacements& placementData) {
    if (!ZelkSettings::IsAdvertisementsEnabled()) {
        SharedUtils::ShowWarning_Zelk("Ads are turned off for this Project !");
        return;
    }
    if (!placementData.Use) {
        SharedUtils::ShowMessage_Zelk("Ads are turned off for this Placement !");
        return;
    }
    switch (placementData.PlacementType) {
        case PlacementTypes::Network:
            ShowAdvertisement(placementData.PlacementName);
            break;
        case PlacementTypes::CrossPromo:
            ShowHouseAdvertisement(placementData.PlacementName);
            break;
        case PlacementTypes::Both:
            ShowHouseAdvertisementConditional(placementData.PlacementName);
            break;
    }
}

// The placement name goes into the log line only; the controller is not told which placement
// asked.
void AdsManager::ShowAdvertisement(PlacementNames placementName) {
    if (!Ready()) return;
    SharedUtils::ShowMessage_Zelk("Show Advertisement Called ----------> Placement Name : " + NameOf(placementName));
    Tessel::Instance()->ShowInterstitial();
}

// With cross-promotion switched off this returns without showing anything. The network fallback
// covers only the case where ShowCrosspromoInterstitial returns false.
void AdsManager::ShowHouseAdvertisement(PlacementNames placementName) {
    if (!ZelkSettings::IsCrossPromoEnabled() || !Ready()) return;
    if (!Tessel::Instance()->ShowCrosspromoInterstitial()) {
        ShowAdvertisement(placementName);
        return;
    }
    // Reached only when the cross-promotion call returned true; the network fallback leaves
    // earlier and does not touch the banner.
    HideBanner();
    SharedUtils::ShowMessage_Zelk("Show CrossPromo Called ----------> Placement Name : " + NameOf(placementName));
}

void AdsManager::ShowHouseAdvertisementConditional(PlacementNames placementName) {
    if (!ZelkSettings::IsCrossPromoEnabled()) {
        ShowAdvertisement(placementName);
        return;
    }
    if (!Ready()) return;
    auto save = Zelkora::SaveData::Instance;
    if (!save) {
        // The game manager loads the save before any screen asks; without it there is no
        // counter to advance, so the turn goes to the network.
        SharedUtils::ShowWarning_Zelk("Save data not loaded; conditional placement falls back to the network");
        ShowAdvertisement(placementName);
        return;
    }
    const int32_t c = save->MarloAdsConditionalCounter;
    // Starting from 0: a house ad at 0, the network at 1 to 4, a house ad at 5, the network at 6,
    // then back to 1. From there the cycle runs 1 to 6, with one house turn in six.
    if (c % 5 == 0) ShowHouseAdvertisement(placementName);
    else ShowAdvertisement(placementName);
    // The turn counts whether or not an ad appeared. The next test looks at the old value c, so 6
    // becomes 1 rather than 7; the saturating add keeps even the largest int32_t from overflowing
    // before that reset.
    save->MarloAdsConditionalCounter = Shared::SaturatingAdd(c, 1);
    if (c > 5) save->MarloAdsConditionalCounter = 1;
    Zelkora::Zelk_SaveSystem::SaveProgress();
}

void AdsManager::ShowBanner(PlacementNames placementName) {
    if (!Ready()) return;
    SharedUtils::ShowMessage_Zelk("Show Banner Called ----------> Placement Name : " + NameOf(placementName));
    Tessel::Instance()->ShowBanner();
}

void AdsManager::HideBanner() {
    if (!Ready()) return;
    SharedUtils::ShowMessage_Zelk("Hide Banner Called ---------->");
    Tessel::Instance()->HideBanner();
}

// Bypasses Ready(), so polling this neither logs a warning nor calls Initialize; a missing
// controller simply counts as no video.
bool AdsManager::IsRewardVideoAvailable() {
    Tessel* tessel = Tessel::Instance();
    return tessel && tessel->IsRewardedVideoAvailable();
}

void AdsManager::ShowRewardedVideo() {
    if (!Ready()) return;
    SharedUtils::ShowMessage_Zelk("Rewarded Video Called ----------> Generic");
    Tessel::Instance()->ShowRewardedVideo();
}

// Ready() is tested before the switch, so this call can start the controller even with
// cross-promotion off; the native ad pair tests the switch first and then does not.
void AdsManager::ShowCrosspromoIcon() {
    if (!Ready() || !ZelkSettings::IsCrossPromoEnabled()) return;
    SharedUtils::ShowMessage_Zelk("Show Crosspromo Icon Called ---------->");
    Tessel::Instance()->ShowCrosspromoIcon();
}

void AdsManager::HideCrosspromoIcon() {
    if (!Ready() || !ZelkSettings::IsCrossPromoEnabled()) return;
    SharedUtils::ShowMessage_Zelk("Hide Crosspromo Icon Called ---------->");
    Tessel::Instance()->HideCrosspromoIcon();
}

void AdsManager::ShowCrosspromoVideo() {
    if (!Ready() || !ZelkSettings::IsCrossPromoEnabled()) return;
    SharedUtils::ShowMessage_Zelk("Show Crosspromo Video Called ---------->");
    Tessel::Instance()->ShowCrosspromoVideo();
}

void AdsManager::HideCrosspromoVideo() {
    if (!Ready() || !ZelkSettings::IsCrossPromoEnabled()) return;
    SharedUtils::ShowMessage_Zelk("Hide Crosspromo Video Called ---------->");
    Tessel::Instance()->HideCrosspromoVideo();
}

void AdsManager::ShowCrosspromoNativeAd() {
    if (!ZelkSettings::IsCrossPromoEnabled() || !Ready()) return;
    SharedUtils::ShowMessage_Zelk("Show Crosspromo NativeAd Called ---------->");
    Tessel::Instance()->ShowCrosspromoNativeAd();
}

void AdsManager::HideCrosspromoNativeAd() {
    if (!ZelkSettings::IsCrossPromoEnabled() || !Ready()) return;
    SharedUtils::ShowMessage_Zelk("Hide Crosspromo NativeAd Called ---------->");
    Tessel::Instance()->HideCrosspromoNativeAd();
}

void AdsManager::SceneLoadEvent(const std::string& CurrentScene) {
    if (Ready()) Tessel::Instance()->SceneLoadEvent(CurrentScene);
}

void AdsManager::SceneLoadEvent(const std::string& CurrentScene, int LevelIndex) {
    if (Ready()) Tessel::Instance()->SceneLoadEvent(CurrentScene, LevelIndex);
}

void AdsManager::LevelStartEvent(int levelIndex) {
    if (Ready()) Tessel::Instance()->LevelStartEvent(levelIndex);
}

void AdsManager::LevelCompletedEvent(int levelIndex) {
    if (Ready()) Tessel::Instance()->LevelWinEvent(levelIndex);
}

void AdsManager::LevelFailedEvent(int levelIndex) {
    if (Ready()) Tessel::Instance()->LevelFailedEvent(levelIndex);
}

}  // namespace Marlowood::Tessel
