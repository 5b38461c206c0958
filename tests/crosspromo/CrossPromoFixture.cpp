/*
 * Builds catalogue entries, the cached files behind them and a service that already holds both, so
 * tests can request and show ads without a back end. Entry writes links such as 1002/icon.png, and
 * CacheAllOf puts files at those same relative paths, so the two must change together.
 */
#include "tests/crosspromo/CrossPromoFixture.h"

#include "platform/engine/core/Engine.h"
#include "platform/web/WebService.h"

namespace crosspromotest {

size_t CrossPromoTest::InFlight() { return E().Service<web::WebService>().client().inFlight(); }

void CrossPromoTest::CacheAllOf(int project, int catalogProject) {
    for (const char* f : {"icon.png", "interstitial_1.jpg", "interstitial_2.jpg", "video.mp4", "interstitial_video.mp4"})
        CacheFile(std::to_string(project) + "/" + f, std::to_string(catalogProject) + "/" + f);
}

AdData CrossPromoTest::Entry(int project, std::string name) {
    const std::string id = std::to_string(project);
    AdData e;
    e.project = project;
    e.name = name;
    e.promoMessage = std::vector<std::string>{"Play " + name + " now!"};
    e.downloadLink = "https://play.google.com/store/apps/details?id=com.marlowood." + id;
    e.iconFileLink = id + "/icon.png";
    e.interstitialFileLink = {id + "/interstitial_1.jpg", id + "/interstitial_2.jpg"};
    e.videoFileLink = {id + "/video.mp4"};
    e.interstitialVideoLink = {id + "/interstitial_video.mp4"};
    return e;
}

// Fills in by hand the state a finished start would leave. No format is ready yet: a test still
// has to call the Request methods.
MarloAds* CrossPromoTest::ServiceWith(std::vector<AdData> entries) {
    MarloAds* service = AddService();
    service->CacheAdPrefabs();
    service->projects = std::vector<int32_t>{};
    for (size_t i = 0; i < entries.size(); ++i) {
        // The rotation lists hold indexes into adData, not project ids: the second entry is stored
        // as 1 even when its project is 1003.
        const auto position = static_cast<int32_t>(i);
        const AdData& e = entries[i];
        service->projects->push_back(e.project);
        if (e.iconFileLink && !e.iconFileLink->empty()) {
            service->IconAds.push_back(position);
            service->BannerAds.push_back(position);
        }
        if (!e.interstitialFileLink.empty()) {
            service->InterstitialAds.push_back(position);
            service->NativeAds.push_back(position);
        }
        if (!e.videoFileLink.empty()) service->VideoAds.push_back(position);
        if (!e.interstitialVideoLink.empty()) {
            service->InterstitialVideoAds.push_back(position);
            service->NativeVideoAds.push_back(position);
        }
    }
    // Moved last, because the loop reads the entries by reference.
    service->adData = std::move(entries);
    service->isInitialized = true;
    return service;
}

}  // namespace crosspromotest
