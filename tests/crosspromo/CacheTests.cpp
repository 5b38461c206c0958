// The creative cache: which files a request needs, freshness, downloads and clean-up.
#include <algorithm>
#include <chrono>
#include <filesystem>

#include "platform/engine/core/Log.h"
#include "platform/storage/FileTime.h"
#include "platform/storage/Files.h"
#include "tests/crosspromo/CrossPromoFixture.h"

namespace crosspromotest {
namespace {

namespace fs = std::filesystem;

// Maps an ad format to its own request, ready flag and show call, so that one test body can run
// over several formats. The helpers are static and take the service, because many tests make more
// than one.
class Cache : public CrossPromoTest {
protected:
    static void Request(MarloAds& s, AdTypes type) {
        switch (type) {
            case AdTypes::ICON:
                s.RequestIconAd();
                break;
            case AdTypes::BANNER:
                s.RequestBanneAd();
                break;
            case AdTypes::INTERSTITIAL:
                s.RequestInterstitialAd();
                break;
            case AdTypes::INTERSTITIALVIDEO:
                s.RequestInterstitialVideoAd();
                break;
            case AdTypes::VIDEO:
                s.RequestVideoAd();
                break;
            case AdTypes::NATIVE:
                s.RequestNativeAd();
                break;
            case AdTypes::NATIVEVIDEO:
                s.RequestNativeVideoAd();
                break;
            default:
                break;
        }
    }
    static bool Ready(const MarloAds& s, AdTypes type) {
        switch (type) {
            case AdTypes::ICON:
                return s.isIconAdReady;
            case AdTypes::BANNER:
                return s.isBannerAdReady;
            case AdTypes::INTERSTITIAL:
                return s.isInterstitialAdReady;
            case AdTypes::INTERSTITIALVIDEO:
                return s.isInterstitialVideoAdReady;
            case AdTypes::VIDEO:
                return s.isVideoAdReady;
            case AdTypes::NATIVE:
                return s.isNativeAdReady;
            case AdTypes::NATIVEVIDEO:
                return s.isNativeVideoAdReady;
            default:
                // A value outside the seven formats counts as not ready, matching Request and
                // Show, which do nothing for it.
                return false;
        }
    }
    static void Show(MarloAds& s, AdTypes type) {
        switch (type) {
            case AdTypes::ICON:
                s.ShowIconAd();
                break;
            case AdTypes::BANNER:
                s.ShowBannerAd();
                break;
            case AdTypes::INTERSTITIAL:
                s.ShowInterstitialAd();
                break;
            case AdTypes::INTERSTITIALVIDEO:
                s.ShowInterstitialVideoAd();
                break;
            case AdTypes::VIDEO:
                s.ShowVideoAd();
                break;
            case AdTypes::NATIVE:
                s.ShowNativeAd();
                break;
            case AdTypes::NATIVEVIDEO:
                s.ShowNativeVideoAd();
                break;
            default:
                break;
        }
    }
    // Counts by the creatives' path, so requests to other endpoints do not disturb the expected
    // numbers.
    size_t Downloads() { return RequestsTo("/marloads/ads/").size(); }
    // Dates every file below the project folder `age` back.
    void Age(const std::string& project, std::chrono::hours age) {
        // Only regular files are dated back; the folders keep their own times.
        for (const auto& f : fs::recursive_directory_iterator(dataDir / project))
            if (f.is_regular_file()) fs::last_write_time(f.path(), fs::file_time_type::clock::now() - age);
    }
};

const AdTypes kFormats[] = {AdTypes::ICON,  AdTypes::BANNER, AdTypes::INTERSTITIAL, AdTypes::INTERSTITIALVIDEO,
                            AdTypes::VIDEO, AdTypes::NATIVE, AdTypes::NATIVEVIDEO};

// With all files cached and fresh, readiness is checked straight after the request, with no engine
// step between: a caller may request and show in the same frame.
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
        // The handler refers to this round's readyRaised, so it must be gone before that variable
        // is.
        MarloAds::OnVideoAdReady().Remove(id);
    }
    // Lets any download started by mistake reach the server before the count, which would
    // otherwise pass too early.
    Settle();
    EXPECT_EQ(Downloads(), 0u);
}

// Follows one request from an empty cache to a ready format: not ready at first, three downloads
// started together, then the flag set once all three files are written.
TEST_F(Cache, MissingFilesAreDownloadedSideBySideAndThenCount) {
    StartBackend();
    MarloAds* service = ServiceWith({Entry(1002, "Pebble Kart")});
    service->RequestInterstitialVideoAd();
    EXPECT_FALSE(service->isInterstitialVideoAdReady);
    EXPECT_EQ(InFlight(), 3u);  // video, image and icon at once
    ASSERT_TRUE(Pump([&] { return service->isInterstitialVideoAdReady; }));
    // The counter goes up with files that have arrived and is back at 0 once the format is
    // complete.
    EXPECT_EQ(service->interstitialVideoFilesCounter, 0);
    for (const char* f : {"1002/interstitial_video.mp4", "1002/interstitial_1.jpg", "1002/icon.png"}) {
        EXPECT_TRUE(fs::exists(DataPath(f))) << f;
        // Comparing sizes with the catalogue's own files rules out a file that exists but was cut
        // short.
        EXPECT_EQ(fs::file_size(DataPath(f)), fs::file_size(CatalogAd(f))) << f;
    }
    EXPECT_TRUE(engine::Log::CapturedContains("Coinwick: Ads download Complete."));
}

// Moves the service's clock instead of the file, since the age is measured from the creation time.
// 167 h 59 min is about 167.983 hours and still fresh; exactly 168 is stale, so the limit itself
// is excluded.
TEST_F(Cache, FreshnessEndsAtExactly168Hours) {
    using namespace std::chrono;
    struct Case {
        // Hours held as a double, so that a case can carry minutes without rounding to a whole
        // hour.
        duration<double, std::ratio<3600>> age;
        bool downloaded;
    } cases[] = {{hours(0), false}, {hours(167) + minutes(59), false}, {hours(168), true}, {hours(400), true}};
    StartBackend();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.age.count());
        CacheFile("1002/icon.png", "1002/icon.png");
        // Read back from the file system in each round, because rewriting an existing file need
        // not give it a new creation time.
        auto created = storage::CreationTime(DataPath("1002/icon.png"));
        ASSERT_TRUE(created);
        MarloAds::Now() = [t = created->time, age = c.age] { return t + duration_cast<system_clock::duration>(age); };
        server->ClearRequests();
        MarloAds* service = ServiceWith({Entry(1002, "Pebble Kart")});
        service->RequestIconAd();
        // Checked before anything is pumped: only a file counted as fresh can make the format
        // ready here. After Settle both kinds of case are ready, and the download count tells them
        // apart.
        EXPECT_EQ(service->isIconAdReady, !c.downloaded);
        Settle();
        EXPECT_TRUE(service->isIconAdReady);
        EXPECT_EQ(Downloads(), c.downloaded ? 1u : 0u);
        // Removes this round's service, so that the next one starts without its state.
        engine::Destroy(&service->sceneObject());
        Step();
    }
    EXPECT_TRUE(MarloAds::IsFileFresh(167.999));
    EXPECT_FALSE(MarloAds::IsFileFresh(168.0));
}

// Three ways for a transfer to go wrong, all with the same outcome: no ready flag, no icon file
// and a logged failure.
TEST_F(Cache, FailedDownloadsLeaveTheFormatNotReady) {
    struct Case {
        const char* fault;
    } cases[] = {{"truncate"}, {"drop"}, {"status500"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        // Each case starts the engine again, and the host, the log switch and the capture are set
        // up anew after it.
        StartEngine();
        Marlowood::MarloAds::MarloAdsHost::Install(&host);
        Marlowood::Shared::SharedUtils::EnableLogs = true;
        engine::Log::StartCapture();
        StartBackend();
        // Only the icon is disturbed. The interstitial needs an image as well, which arrives
        // normally, so the counter stops at 1 of 2.
        server->SetFault("/marloads/ads/1002/icon.png", *backend::ParseFault(c.fault));
        MarloAds* service = ServiceWith({Entry(1002, "Pebble Kart")});
        service->RequestInterstitialAd();
        Settle();
        EXPECT_FALSE(service->isInterstitialAdReady);
        EXPECT_EQ(service->interstitialFilesCounter, 1);  // the image arrived, the icon did not
        // A partial file left here could pass for a fresh one at the next request.
        EXPECT_FALSE(fs::exists(DataPath("1002/icon.png")));
        EXPECT_TRUE(engine::Log::CapturedContains("Coinwick: Ads download Failed."));
    }
}

// Each creative has the cap its kind needs on a phone: a reply beyond it is refused with the
// limit named, and the format stays not ready.
TEST_F(Cache, CreativesBeyondTheirKindsCapAreRefused) {
    // The third row matters most: one byte over the image cap is fine for a video, which shows
    // that the limit follows the creative's kind and is not one limit for all.
    struct Case {
        AdTypes type;
        const char* path;
        size_t bytes;
        bool ready;
        size_t cap;
    } cases[] = {
        {AdTypes::ICON, "/marloads/ads/1002/icon.png", MarloAds::MaxImageBytes + 1, false, MarloAds::MaxImageBytes},
        {AdTypes::VIDEO, "/marloads/ads/1002/video.mp4", MarloAds::MaxVideoBytes + 1, false, MarloAds::MaxVideoBytes},
        {AdTypes::VIDEO, "/marloads/ads/1002/video.mp4", MarloAds::MaxImageBytes + 1, true, MarloAds::MaxVideoBytes},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path + std::string(" ") + std::to_string(c.bytes));
        StartEngine();
        Marlowood::MarloAds::MarloAdsHost::Install(&host);
        Marlowood::Shared::SharedUtils::EnableLogs = true;
        engine::Log::StartCapture();
        StartBackend();
        server->SetFault(c.path, backend::Fault{backend::FaultKind::Oversize, 0, c.bytes});
        MarloAds* service = ServiceWith({Entry(1002, "Pebble Kart")});
        Request(*service, c.type);
        Settle();
        EXPECT_EQ(Ready(*service, c.type), c.ready);
        // Compares two truths: the message must appear when the reply is refused and must be
        // absent when it is accepted.
        EXPECT_EQ(engine::Log::CapturedContains("Reply larger than the limit of " + std::to_string(c.cap) + " bytes"), !c.ready);
    }
}

// Downloads in flight hold their replies in memory: together they keep within a budget. One
// that would take them past it waits for room instead of failing, so a first start with
// several large videos still makes every format ready.
TEST_F(Cache, DownloadsBeyondTheirMemoryBudgetWaitTheirTurn) {
    // Runs once with the length announced and once without, since a download of unknown length has
    // to be held to the same budget.
    for (bool chunked : {false, true}) {
        SCOPED_TRACE(chunked ? "length not announced" : "length announced");
        // The first round leaves its videos cached; without this the second would find them fresh
        // and download nothing.
        fs::remove_all(dataDir / "1002");
        StartEngine();
        Marlowood::MarloAds::MarloAdsHost::Install(&host);
        Marlowood::Shared::SharedUtils::EnableLogs = true;
        engine::Log::StartCapture();
        StartBackend();
        // Videos just within their cap: three at once are more than the budget.
        for (const char* path : {"/marloads/ads/1002/video.mp4", "/marloads/ads/1002/interstitial_video.mp4"})
            server->SetFault(path, backend::Fault{backend::FaultKind::Oversize, 0, MarloAds::MaxVideoBytes - 1, chunked});
        MarloAds* service = ServiceWith({Entry(1002, "Pebble Kart")});
        for (AdTypes type : {AdTypes::INTERSTITIALVIDEO, AdTypes::VIDEO, AdTypes::NATIVEVIDEO}) Request(*service, type);
        // Checked before any pumping, while the requests have only just been made: at least one
        // download must already be waiting.
        EXPECT_GE(service->QueuedDownloads(), 1u);
        size_t most = 0;
        EXPECT_TRUE(Pump(
            [&] {
                // The peak is sampled each time the pump asks whether it is done, so it is the
                // highest value seen between steps.
                most = std::max(most, service->DownloadBudget().held);
                return service->isVideoAdReady && service->isInterstitialVideoAdReady && service->isNativeVideoAdReady;
            },
            30));
        EXPECT_LE(most, MarloAds::MaxDownloadBytesHeld);
        // The lower bound shows that the budget really counts bytes; a figure stuck at 0 would
        // pass the upper bound too.
        EXPECT_GE(most, MarloAds::MaxVideoBytes / 2);
        Settle();
        EXPECT_EQ(service->DownloadBudget().held, 0u);  // released with each download
        EXPECT_EQ(service->QueuedDownloads(), 0u);
        EXPECT_FALSE(engine::Log::CapturedContains("Ads download Failed."));
    }
}

// The cache has a total budget: past it, the creatives of the projects written longest ago
// go first, and the project just fetched stays.
TEST_F(Cache, TheCacheKeepsWithinItsBudgetOldestProjectsFirst) {
    using namespace std::chrono_literals;
    StartBackend();
    CacheBytes("1003/video.mp4", "");
    // This file leaves 1000 bytes of the budget and 1004's icon takes 4 of them, so an icon of
    // more than 996 bytes for 1002 takes the total over. Removing 1003 alone frees enough, which
    // is why 1004 must survive.
    fs::resize_file(DataPath("1003/video.mp4"), MarloAds::MaxCacheBytes - 1000);  // sparse: no real disk
    fs::last_write_time(DataPath("1003/video.mp4"), fs::file_time_type::clock::now() - 48h);
    CacheBytes("1004/icon.png", "icon");
    fs::last_write_time(DataPath("1004/icon.png"), fs::file_time_type::clock::now() - 24h);
    MarloAds* service = ServiceWith({Entry(1002, "Pebble Kart")});
    service->RequestIconAd();
    Settle();
    EXPECT_TRUE(service->isIconAdReady);
    EXPECT_TRUE(fs::exists(DataPath("1002/icon.png")));
    EXPECT_FALSE(fs::exists(DataPath("1003")));
    EXPECT_TRUE(fs::exists(DataPath("1004/icon.png")));
    EXPECT_TRUE(engine::Log::CapturedContains("removed the creatives of project 1003"));
}

// What a format shows or waits on, and where a download is writing, is never removed to keep
// the cache within its budget, even when the cache then stays over it.
TEST_F(Cache, TheBudgetNeverRemovesWhatAFormatOrADownloadUses) {
    using namespace std::chrono_literals;
    StartBackend();
    // A current entry: the video format is ready on project 1003, the oldest and largest.
    CacheAllOf(1003);
    fs::resize_file(DataPath("1003/video.mp4"), MarloAds::MaxCacheBytes - 1000);  // sparse: no real disk
    Age("1003", 72h);
    // By age alone 1004 (96 h) and 1003 (72 h) would both go before this folder (48 h). It is the
    // one removed because no format or download uses it.
    CacheBytes("1005/icon.png", "unused");
    Age("1005", 48h);
    // The order gives the indexes used below: 0 is 1003, 1 is 1002 and 2 is 1004. Project 1005 is
    // left out, so nothing can ask for it.
    MarloAds* service = ServiceWith({Entry(1003, "Moss Valley"), Entry(1002, "Pebble Kart"), Entry(1004, "Fern Runner")});
    service->RequestVideoAd();
    ASSERT_TRUE(service->isVideoAdReady);
    // A download in flight: the banner asks for 1004, whose icon is slow to come, and has
    // moved on to 1002 when 1002's icon is written and the cache is measured.
    CacheBytes("1004/old.png", "old");
    Age("1004", 96h);
    // The delay keeps 1004's icon in flight while 1002's completes, so the clean-up runs with a
    // download still due to write into 1004's folder.
    server->SetFault("/marloads/ads/1004/icon.png", *backend::ParseFault("delay:1500"));
    // Indexes into the entries: the first banner request takes 1004, the second 1002.
    service->BannerAds = {2, 1};
    service->RequestBanneAd();
    service->RequestBanneAd();
    Settle();
    EXPECT_TRUE(engine::Log::CapturedContains("removed the creatives of project 1005"));
    EXPECT_FALSE(fs::exists(DataPath("1005")));
    // The late icon finds its folder still there; had the clean-up taken 1004, this download would
    // be at risk.
    EXPECT_TRUE(fs::exists(DataPath("1004/icon.png")));
    EXPECT_FALSE(engine::Log::CapturedContains("Ads download Failed."));
    EXPECT_TRUE(fs::exists(DataPath("1003/video.mp4")));
    EXPECT_TRUE(service->isVideoAdReady);
    // Readiness is only a flag, so the show proves that the video file can still be used: the ad
    // appears and no show is left waiting.
    service->ShowVideoAd();
    EXPECT_TRUE(service->videoPrefab);
    EXPECT_FALSE(service->HasPendingVideoShow());
}

// Files of a ready format that went from the cache all the same (removed from outside): its
// show fetches them anew instead of leaving the format "ready" with nothing to show for the
// rest of the run, and a waiting video show completes once they are back.
TEST_F(Cache, AReadyFormatWhoseFilesWentFetchesThemAnew) {
    StartBackend();
    for (AdTypes type : kFormats) {
        SCOPED_TRACE(engine::EnumToString(type));
        // Every round begins with a full, newly written folder, whatever the last format
        // downloaded or left out.
        fs::remove_all(dataDir / "1002");
        CacheAllOf(1002);
        MarloAds* service = ServiceWith({Entry(1002, "Pebble Kart")});
        Request(*service, type);
        ASSERT_TRUE(Ready(*service, type));
        // Removed only after the flag is set, so the service believes in files that are gone when
        // Show is called.
        fs::remove_all(dataDir / "1002");
        // From here on the count holds only what the show itself fetches.
        server->ClearRequests();
        Show(*service, type);
        Settle();
        EXPECT_GE(Downloads(), 1u);
        EXPECT_TRUE(Ready(*service, type));
        // The video format does not need the icon, so its absence is accepted for that format
        // alone.
        EXPECT_TRUE(fs::exists(DataPath("1002/icon.png")) || type == AdTypes::VIDEO);
        if (type == AdTypes::VIDEO) {
            EXPECT_TRUE(service->videoPrefab);
            EXPECT_FALSE(service->HasPendingVideoShow());
        }
        service->DestroyAd(type);
        engine::Destroy(&service->sceneObject());
        Step();
    }
}

// Links placed in the cache beforehand: a link standing for a project's folder is refused, not
// followed out of the data folder; a linked "fresh" creative does not count as cached and is
// replaced by the download. The links' targets stay untouched.
TEST_F(Cache, LinksPlacedInTheCacheAreNeitherFollowedNorCounted) {
    StartBackend();
    const fs::path outside = testsupport::MakeTempDir("cache-outside");
    testsupport::WriteText(outside / "icon.png", "outside");
    fs::create_directory_symlink(outside, dataDir / "1002");
    fs::create_directories(dataDir / "1003");
    fs::create_symlink(outside / "icon.png", dataDir / "1003" / "icon.png");

    // First the linked folder: the request must stop with a logged refusal, and the format stays
    // not ready even after everything has settled.
    MarloAds* linkedFolder = ServiceWith({Entry(1002, "Pebble Kart")});
    linkedFolder->RequestIconAd();
    Settle();
    EXPECT_FALSE(linkedFolder->isIconAdReady);
    EXPECT_TRUE(engine::Log::CapturedContains("is a link or no folder; refused"));
    engine::Destroy(&linkedFolder->sceneObject());
    Step();

    MarloAds* linkedFile = ServiceWith({Entry(1003, "Moss Valley")});
    linkedFile->RequestIconAd();
    // Asked before Settle, because a link taken for a cached file would make the format ready at
    // once.
    EXPECT_FALSE(linkedFile->isIconAdReady);  // not counted as a fresh file
    Settle();
    EXPECT_TRUE(linkedFile->isIconAdReady);
    // The download must replace the link itself; writing through it would leave the link in place
    // and change the file outside.
    EXPECT_FALSE(fs::is_symlink(dataDir / "1003" / "icon.png"));
    EXPECT_EQ(fs::file_size(dataDir / "1003" / "icon.png"), fs::file_size(CatalogAd("1003/icon.png")));

    // One entry means that nothing was added through the linked folder, and the text below that
    // icon.png was not overwritten.
    EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1);
    EXPECT_EQ(storage::ReadFile((outside / "icon.png").string()), "outside");
    fs::remove_all(outside);
}

// A creative's link must stay within its own project's folder. The rows try another project's
// folder, a step up, a step up hidden behind the right folder name, an absolute path and a full
// address on another host.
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
        // The requests are not cleared between rounds, so 0 here covers all links tried so far.
        EXPECT_EQ(Downloads(), 0u);
    }
    // From the data folder, 1002/../../evil.png leads to its parent, and ../SavedGame.json read
    // from 1002's folder leads to the game's save, so these are the places to look.
    EXPECT_FALSE(fs::exists(dataDir.parent_path() / "evil.png"));
    EXPECT_FALSE(fs::exists(DataPath("SavedGame.json")));
    EXPECT_TRUE(engine::Log::CapturedContains("Ignoring creative link outside project 1002"));
}

// Covers three ways for a link to be missing: no value, an empty text and an empty list. None may
// lead to a download, not even of the other files that the format needs.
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
    // Set by hand so that the request has an entry to pick and stops at the missing image, not at
    // an empty list.
    third->InterstitialVideoAds = {0};  // it has a video but no image to go with it
    third->RequestInterstitialVideoAd();
    Settle();
    EXPECT_FALSE(service->isIconAdReady);
    EXPECT_FALSE(second->isInterstitialAdReady);
    EXPECT_FALSE(third->isInterstitialVideoAdReady);
    EXPECT_EQ(Downloads(), 0u);
}

// A plain file holds the name of the project's folder, so the folder cannot be made and the icon
// has nowhere to go. A download that arrives but cannot be stored counts as failed.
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

// Formats that use the same kind of file share one counter in the entry, so asking for one format
// moves the other on. Over the three requests that use an image it reads 0, 1 and 0 again,
// wrapping at the end of the list.
TEST_F(Cache, CreativeCountersAreSharedAndWrap) {
    CacheAllOf(1002);
    MarloAds* service = ServiceWith({Entry(1002, "Pebble Kart")});
    // A reference into the service's own list, so the counters read below are the live ones.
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

// A folder goes only if its whole name is an int that is not a promoted project. 999, -5 and 0
// qualify; 12a and cache are no numbers, and 2147483648 is one past the largest 32-bit int, so
// they stay.
TEST_F(Cache, CleanUpDeletesOnlyFoldersOfProjectsNoLongerPromoted) {
    MarloAds* service = ServiceWith({Entry(1002, "Pebble Kart"), Entry(1003, "Mistvale Puzzle")});
    for (const char* folder : {"1002", "1003", "999", "-5", "2147483648", "12a", "cache", "0"})
        fs::create_directories(dataDir / folder / "sub");
    // Gives a doomed folder a file besides its subfolder, so the removal has to cover contents
    // too.
    testsupport::WriteText(dataDir / "999" / "icon.png", "x");
    testsupport::WriteText(dataDir / "SavedGame.json", "{\"Coins\":5}");
    // An integer name is not enough: 777 is a file, and only folders are removed.
    testsupport::WriteText(dataDir / "777", "a file with an integer name");
    service->CleanExtraAds();
    for (const char* kept : {"1002", "1003", "2147483648", "12a", "cache", "SavedGame.json", "777"})
        EXPECT_TRUE(fs::exists(dataDir / kept)) << kept;
    for (const char* gone : {"999", "-5", "0"}) EXPECT_FALSE(fs::exists(dataDir / gone)) << gone;
}

// The template paths are chosen when CacheAdPrefabs runs, so it is called again after the screen
// changes. 720 by 1280 is taller than wide and must give the Portrait set.
TEST_F(Cache, TemplatesFollowTheScreenOrientation) {
    MarloAds* service = AddService();
    service->CacheAdPrefabs();
    EXPECT_EQ(service->IconAdPrefab.path, "Marlowood/Tessel/MarloAds/Prefabs/Landscape/IconAd");
    engine::Screen::SetSize(720, 1280);
    service->CacheAdPrefabs();
    const engine::Template* all[] = {&service->IconAdPrefab,         &service->BannerAdPrefab,
                                     &service->InterstitialAdPrefab, &service->InterstitialVideoAdPrefab,
                                     &service->NativeAdPrefab,       &service->NativeVideoAdPrefab,
                                     &service->VideoAdPrefab};
    for (const engine::Template* p : all) {
        // The template itself must be found as well, since a right-looking path could still lead
        // to nothing.
        EXPECT_TRUE(*p) << p->path;
        EXPECT_NE(p->path.find("/Portrait/"), std::string::npos) << p->path;
    }
}

}  // namespace
}  // namespace crosspromotest
