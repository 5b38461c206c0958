// The order in which each format rotates through the promoted projects.
#include "crosspromo/MarloAds.h"
#include "crosspromo/MarloUtils.h"

namespace Marlowood::MarloAds {

// Bundles pointers to the members that hold one format's rotation, so callers change the service's
// own state through the result. A type without a rotation gives nullopt.
std::optional<MarloAds::FormatState> MarloAds::Format(AdTypes adType) {
    switch (adType) {
        case AdTypes::ICON:
            return FormatState{&IconAds, &currentIcon, &isIconAdReady, &iconFilesCounter};
        case AdTypes::BANNER:
            return FormatState{&BannerAds, &currentBanner, &isBannerAdReady, &bannerFilesCounter};
        case AdTypes::INTERSTITIAL:
            return FormatState{&InterstitialAds, &currentInterstitial, &isInterstitialAdReady, &interstitialFilesCounter};
        case AdTypes::INTERSTITIALVIDEO:
            return FormatState{&InterstitialVideoAds, &currentInterstitialVideo, &isInterstitialVideoAdReady,
                               &interstitialVideoFilesCounter};
        case AdTypes::VIDEO:
            return FormatState{&VideoAds, &currentVideo, &isVideoAdReady, &videoFilesCounter};
        case AdTypes::NATIVE:
            return FormatState{&NativeAds, &currentNative, &isNativeAdReady, &nativeFilesCounter};
        case AdTypes::NATIVEVIDEO:
            return FormatState{&NativeVideoAds, &currentNativeVideo, &isNativeVideoAdReady, &nativeVideoFilesCounter};
        default:
            return std::nullopt;
    }
}

// Raises the seed before each list, so every list is shuffled with its own: from 10, IconAds gets
// 11, BannerAds 12 and NativeVideoAds 17.
void MarloAds::ShuffleAdCounters() {
    for (auto* list : {&IconAds, &BannerAds, &InterstitialAds, &InterstitialVideoAds, &VideoAds, &NativeAds, &NativeVideoAds}) {
        seedValue += 1;
        MarloUtils::Shuffle(*list, seedValue);
    }
}

// Begins a newly shuffled round at the end of the list: with three entries, 2 becomes 3, which is
// out of range, so the list is reshuffled and the counter returns to 0. An empty list also ends at
// 0, which CurrentEntry rejects.
void MarloAds::SetNextAdCounter(AdTypes adType) {
    auto format = Format(adType);
    if (!format) return;
    int32_t& current = *format->current;
    current += 1;
    if (current < static_cast<int32_t>(format->list->size())) return;
    seedValue += 1;
    MarloUtils::Shuffle(*format->list, seedValue);
    current = 0;
}

// Looks up in two steps: with the list {2, 0, 1} and counter 1, the value 0 picks adData[0]. The
// pointer leads into adData and becomes invalid when that vector reallocates.
AdData* MarloAds::CurrentEntry(AdTypes adType) {
    auto format = Format(adType);
    if (!format) return nullptr;
    const int32_t current = *format->current;
    if (current < 0 || current >= static_cast<int32_t>(format->list->size())) return nullptr;
    const int32_t position = (*format->list)[static_cast<size_t>(current)];
    if (position < 0 || position >= static_cast<int32_t>(adData.size())) return nullptr;
    return &adData[static_cast<size_t>(position)];
}

}  // namespace Marlowood::MarloAds
