// The creative cache: which files a request needs, freshness, downloads and clean-up.
#include <filesystem>

#include "platform/engine/Log.h"
#include "platform/storage/FileTime.h"
#include "tests/crosspromo/CrossPromoTestSupport.h"

namespace crosspromotest {
namespace {

namespace fs = std::filesystem;

class Cache : public CrossPromoTest {
protected:
    void CacheAllOf(int project) {
        const std::string id = std::to_string(project);
        for (const char* f : {"icon.png", "interstitial_1.jpg", "interstitial_2.jpg", "video.mp4",
                              "interstitial_video.mp4"})
            CacheFile(id + "/" + f, id + "/" + f);
    }
    static void Request(MarloAds& s, AdTypes type) {
        switch (type) {
            case AdTypes::ICON: s.RequestIconAd(); break;
            case AdTypes::BANNER: s.RequestBanneAd(); break;
            case AdTypes::INTERSTITIAL: s.RequestInterstitialAd(); break;
            case AdTypes::INTERSTITIALVIDEO: s.RequestInterstitialVideoAd(); break;
            case AdTypes::VIDEO: s.RequestVideoAd(); break;
            case AdTypes::NATIVE: s.RequestNativeAd(); break;
            case AdTypes::NATIVEVIDEO: s.RequestNativeVideoAd(); break;
            default: break;
        }
    }
    static bool Ready(const MarloAds& s, AdTypes type) {
        switch (type) {
            case AdTypes::ICON: return s.isIconAdReady;
            case AdTypes::BANNER: return s.isBannerAdReady;
            case AdTypes::INTERSTITIAL: return s.isInterstitialAdReady;
            case AdTypes::INTERSTITIALVIDEO: return s.isInterstitialVideoAdReady;
            case AdTypes::VIDEO: return s.isVideoAdReady;
            case AdTypes::NATIVE: return s.isNativeAdReady;
            case AdTypes::NATIVEVIDEO: return s.isNativeVideoAdReady;
            default: return false;
        }
    }
    size_t Downloads() { return RequestsTo("/marloads/ads/").size(); }
};

const AdTypes kFormats[] = {AdTypes::ICON,  AdTypes::BANNER, AdTypes::INTERSTITIAL, AdTypes::INTERSTITIALVIDEO,
                            AdTypes::VIDEO, AdTypes::NATIVE, AdTypes::NATIVEVIDEO};

TEST_F(Cache, FreshFilesMakeTheFormatReadyBeforeTheRequestReturns) {
    StartBackend();
    CacheAllOf(1002);
    MarloAds* service = ServiceWith({Entry(1002, "Pebble Kart")});
    for (AdTypes type : kFormats) {
        SCOPED_TRACE(engine::EnumToString(type));
        int readyRaised = 0;
        auto id = MarloAds::OnVideoAdReady().Add([&] { ++readyRaised; });
        Request(*service, type);
        EXPECT_TRUE(Ready(*service, type));
        EXPECT_EQ(readyRaised, type == AdTypes::VIDEO ? 1 : 0);  // only the video format raises it
        MarloAds::OnVideoAdReady().Remove(id);
    }
    Settle();
    EXPECT_EQ(Downloads(), 0u);
}

TEST_F(Cache, MissingFilesAreDownloadedSideBySideAndThenCount) {
    StartBackend();
    MarloAds* service = ServiceWith({Entry(1002, "Pebble Kart")});
    service->RequestInterstitialVideoAd();
    EXPECT_FALSE(service->isInterstitialVideoAdReady);
    EXPECT_EQ(InFlight(), 3u);  // video, image and icon at once
    ASSERT_TRUE(Pump([&] { return service->isInterstitialVideoAdReady; }));
    EXPECT_EQ(service->interstitialVideoFilesCounter, 0);
    for (const char* f : {"1002/interstitial_video.mp4", "1002/interstitial_1.jpg", "1002/icon.png"}) {
        EXPECT_TRUE(fs::exists(DataPath(f))) << f;
        EXPECT_EQ(fs::file_size(DataPath(f)), fs::file_size(CatalogAd(f))) << f;
    }
    EXPECT_TRUE(engine::Log::CapturedContains("Coinwick: Ads download Complete."));
}

TEST_F(Cache, FreshnessEndsAtExactly168Hours) {
    using namespace std::chrono;
    struct Case {
        duration<double, std::ratio<3600>> age;
        bool downloaded;
    } cases[] = {{hours(0), false}, {hours(167) + minutes(59), false}, {hours(168), true}, {hours(400), true}};
    StartBackend();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.age.count());
        CacheFile("1002/icon.png", "1002/icon.png");
        auto created = storage::CreationTime(DataPath("1002/icon.png"));
        ASSERT_TRUE(created);
        MarloAds::Now() = [t = created->time, age = c.age] { return t + duration_cast<system_clock::duration>(age); };
        server->ClearRequests();
        MarloAds* service = ServiceWith({Entry(1002, "Pebble Kart")});
        service->RequestIconAd();
        EXPECT_EQ(service->isIconAdReady, !c.downloaded);
        Settle();
        EXPECT_TRUE(service->isIconAdReady);
        EXPECT_EQ(Downloads(), c.downloaded ? 1u : 0u);
        engine::Destroy(&service->gameObject());
        Step();
    }
    EXPECT_TRUE(MarloAds::IsFileFresh(167.999));
    EXPECT_FALSE(MarloAds::IsFileFresh(168.0));
}

TEST_F(Cache, FailedDownloadsLeaveTheFormatNotReady) {
    struct Case {
        const char* fault;
    } cases[] = {{"truncate"}, {"drop"}, {"status500"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        StartEngine();
        Marlowood::MarloAds::MarloAdsHost::Install(&host);
        Marlowood::Shared::SharedUtils::EnableLogs = true;
        engine::Log::StartCapture();
        StartBackend();
        server->SetFault("/marloads/ads/1002/icon.png", *backend::ParseFault(c.fault));
        MarloAds* service = ServiceWith({Entry(1002, "Pebble Kart")});
        service->RequestInterstitialAd();
        Settle();
        EXPECT_FALSE(service->isInterstitialAdReady);
        EXPECT_EQ(service->interstitialFilesCounter, 1);  // the image arrived, the icon did not
        EXPECT_FALSE(fs::exists(DataPath("1002/icon.png")));
        EXPECT_TRUE(engine::Log::CapturedContains("Coinwick: Ads download Failed."));
    }
}

TEST_F(Cache, LinksOutsideTheProjectsFolderAreNeverFetched) {
    StartBackend();
    const char* hostile[] = {"1003/icon.png", "../SavedGame.json", "1002/../../evil.png", "/tmp/evil.png",
                             "http://127.0.0.2/1002/icon.png"};
    for (const char* link : hostile) {
        SCOPED_TRACE(link);
        AdData entry = Entry(1002, "Pebble Kart");
        entry.iconFileLink = link;
        MarloAds* service = ServiceWith({entry});
        service->RequestIconAd();
        Settle();
        EXPECT_FALSE(service->isIconAdReady);
        EXPECT_EQ(Downloads(), 0u);
    }
    EXPECT_FALSE(fs::exists(dataDir.parent_path() / "evil.png"));
    EXPECT_FALSE(fs::exists(DataPath("SavedGame.json")));
    EXPECT_TRUE(engine::Log::CapturedContains("Ignoring creative link outside project 1002"));
}

TEST_F(Cache, MissingLinksStopTheRequest) {
    StartBackend();
    AdData noIcon = Entry(1002, "Pebble Kart");
    noIcon.iconFileLink.reset();
    AdData emptyImage = Entry(1003, "Mistvale Puzzle");
    emptyImage.interstitialFileLink = {""};
    AdData noImages = Entry(1004, "Fern Runner");
    noImages.interstitialFileLink.clear();
    MarloAds* service = ServiceWith({noIcon});
    service->RequestIconAd();
    MarloAds* second = ServiceWith({emptyImage});
    second->RequestInterstitialAd();
    MarloAds* third = ServiceWith({noImages});
    third->InterstitialVideoAds = {0};  // it has a video but no image to go with it
    third->RequestInterstitialVideoAd();
    Settle();
    EXPECT_FALSE(service->isIconAdReady);
    EXPECT_FALSE(second->isInterstitialAdReady);
    EXPECT_FALSE(third->isInterstitialVideoAdReady);
    EXPECT_EQ(Downloads(), 0u);
}

TEST_F(Cache, UnwritableCacheFileIsNotCounted) {
    StartBackend();
    testsupport::WriteText(dataDir / "1002", "a file where the project folder should be");
    MarloAds* service = ServiceWith({Entry(1002, "Pebble Kart")});
    service->RequestIconAd();
    Settle();
    EXPECT_FALSE(service->isIconAdReady);
    EXPECT_EQ(service->iconFilesCounter, 0);
    EXPECT_TRUE(engine::Log::CapturedContains("Ads download Failed."));
}

TEST_F(Cache, CreativeCountersAreSharedAndWrap) {
    CacheAllOf(1002);
    MarloAds* service = ServiceWith({Entry(1002, "Pebble Kart")});
    AdData& e = service->adData[0];
    service->RequestInterstitialAd();
    EXPECT_EQ(e.interstitialFileCounter, 0);
    service->RequestNativeAd();  // the same image counter moves on
    EXPECT_EQ(e.interstitialFileCounter, 1);
    service->RequestInterstitialVideoAd();  // moves both its counters
    EXPECT_EQ(e.interstitialFileCounter, 0);
    EXPECT_EQ(e.interstitialVideoCounter, 0);
    service->RequestNativeVideoAd();  // a single video keeps its counter at 0
    EXPECT_EQ(e.interstitialVideoCounter, 0);
    for (int i = 0; i < 3; ++i) service->RequestVideoAd();
    EXPECT_EQ(e.videoFileCounter, 0);
}

TEST_F(Cache, CleanUpDeletesOnlyFoldersOfProjectsNoLongerPromoted) {
    MarloAds* service = ServiceWith({Entry(1002, "Pebble Kart"), Entry(1003, "Mistvale Puzzle")});
    for (const char* folder : {"1002", "1003", "999", "-5", "2147483648", "12a", "cache", "0"})
        fs::create_directories(dataDir / folder / "sub");
    testsupport::WriteText(dataDir / "999" / "icon.png", "x");
    testsupport::WriteText(dataDir / "SavedGame.json", "{\"Coins\":5}");
    testsupport::WriteText(dataDir / "777", "a file with an integer name");
    service->CleanExtraAds();
    for (const char* kept : {"1002", "1003", "2147483648", "12a", "cache", "SavedGame.json", "777"})
        EXPECT_TRUE(fs::exists(dataDir / kept)) << kept;
    for (const char* gone : {"999", "-5", "0"}) EXPECT_FALSE(fs::exists(dataDir / gone)) << gone;
}

TEST_F(Cache, TemplatesFollowTheScreenOrientation) {
    MarloAds* service = AddService();
    service->CacheAdPrefabs();
    EXPECT_EQ(service->IconAdPrefab.path, "Marlowood/Tessel/MarloAds/Prefabs/Landscape/IconAd");
    engine::Screen::SetSize(720, 1280);
    service->CacheAdPrefabs();
    const engine::Prefab* all[] = {&service->IconAdPrefab,   &service->BannerAdPrefab,
                                   &service->InterstitialAdPrefab, &service->InterstitialVideoAdPrefab,
                                   &service->NativeAdPrefab, &service->NativeVideoAdPrefab,
                                   &service->VideoAdPrefab};
    for (const engine::Prefab* p : all) {
        EXPECT_TRUE(*p) << p->path;
        EXPECT_NE(p->path.find("/Portrait/"), std::string::npos) << p->path;
    }
}

}  // namespace
}  // namespace crosspromotest
