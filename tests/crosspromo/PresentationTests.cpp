// Showing and removing cross-promotion ads.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "crosspromo/MarloAdsBanner.h"
#include "crosspromo/MarloAdsIcon.h"
#include "crosspromo/MarloAdsInterstitial.h"
#include "crosspromo/MarloAdsInterstitialVideo.h"
#include "crosspromo/MarloAdsNative.h"
#include "crosspromo/MarloAdsNativeVideo.h"
#include "crosspromo/MarloAdsVideo.h"
#include "platform/engine/core/Engine.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/core/SceneManager.h"
#include "platform/engine/media/Texture.h"
#include "tests/crosspromo/CrossPromoFixture.h"

namespace crosspromotest {
namespace {

using namespace Marlowood::MarloAds;
namespace fs = std::filesystem;

// Drives the cross-promotion service's request, show and destroy calls against real files in the
// cache folder, then checks what came of them. A request picks a project and makes its format
// ready, a show builds or refills a view and moves the rotation on, and a destroy removes views
// and textures. Tests read the outcome from the service's own fields, from the views still alive
// in the engine, from the captured log and from the reports the recording host received. Files
// therefore have to be laid down before the request that should find them.
class Presentation : public CrossPromoTest {
protected:
    // Two projects, every creative cached, every format requested once (so ready).
    MarloAds* ReadyService() {
        // Both projects get the bytes of 1002's creatives, so tests built on this service tell the
        // projects apart by name or file path, not by picture.
        CacheAllOf(1002);
        CacheAllOf(1003, 1002);
        MarloAds* s = ServiceWith({Entry(1002, "Pebble Kart"), Entry(1003, "Mistvale Puzzle")});
        s->RequestIconAd();
        s->RequestBanneAd();
        s->RequestInterstitialAd();
        s->RequestInterstitialVideoAd();
        s->RequestVideoAd();
        s->RequestNativeAd();
        s->RequestNativeVideoAd();
        return s;
    }
    // A view destroyed earlier in the same frame can still be found by the engine until the next
    // step, so objects already marked for destruction are left out of the count.
    template <class View> size_t Live() {
        size_t n = 0;
        for (auto* v : engine::FindAll<View>(true)) n += v->sceneObject().isDestroying() ? 0 : 1;
        return n;
    }
    static bool Destroyed(const std::shared_ptr<engine::Texture2D>& t) { return t && t->isDestroyed(); }
};

TEST_F(Presentation, RefusesWithTheFormatsWarningWhenDisabledOrNotReady) {
    struct Case {
        AdTypes format;
        std::function<void(MarloAds&)> show;
        const char* warning;
    } cases[] = {
        {AdTypes::ICON, [](MarloAds& s) { s.ShowIconAd(); }, "Icon Ad either not enabled or not ready!"},
        {AdTypes::BANNER, [](MarloAds& s) { s.ShowBannerAd(); }, "Banner Ad either not enabled or not ready!"},
        {AdTypes::INTERSTITIAL, [](MarloAds& s) { EXPECT_FALSE(s.ShowInterstitialAd()); },
         "Interstitial Ad either not enabled or not ready!"},
        {AdTypes::INTERSTITIALVIDEO, [](MarloAds& s) { EXPECT_FALSE(s.ShowInterstitialVideoAd()); },
         "Interstitial Video Ad either not enabled or not ready!"},
        {AdTypes::NATIVE, [](MarloAds& s) { EXPECT_FALSE(s.ShowNativeAd()); }, "Native Ad either not enabled or not ready!"},
        {AdTypes::NATIVE, [](MarloAds& s) { EXPECT_FALSE(s.ShowNativeAdWithPosition(10, 10)); },
         "Native Video Ad either not enabled or not ready!"},
        {AdTypes::NATIVEVIDEO, [](MarloAds& s) { EXPECT_FALSE(s.ShowNativeVideoAd()); },
         "Native Video Ad either not enabled or not ready!"},
        {AdTypes::VIDEO, [](MarloAds& s) { s.ShowVideoAd(); }, "Video Ad either not enabled or not ready!"},
        {AdTypes::VIDEO, [](MarloAds& s) { s.ShowVideoWithPosition(1, 2); }, "Video Ad not enabled !"},
    };
    // Two passes over the nine cases, 18 runs. The disabled pass first makes everything ready, so
    // the switched-off format is the only reason to refuse; the other leaves formats enabled but
    // requests nothing.
    for (bool disabled : {true, false}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.warning) + (disabled ? " (disabled)" : " (not ready)"));
            // A new engine for each run keeps views and waiting shows of one case out of the next.
            // The host and the log switch are then set up again as SetUp does.
            StartEngine();
            Marlowood::MarloAds::MarloAdsHost::Install(&host);
            Marlowood::Shared::SharedUtils::EnableLogs = true;
            engine::Log::StartCapture();
            RecordingHost fresh;
            // Assigning a default host brings back formats that an earlier run disabled and
            // empties the report lists, while the installed pointer stays valid because the object
            // itself stays in place.
            host = fresh;
            MarloAds* service = disabled ? ReadyService() : ServiceWith({Entry(1002, "Pebble Kart")});
            if (disabled) host.Disable(c.format);
            c.show(*service);
            // Only the two video cases of the not-ready pass come here; their own warning text
            // applies to the disabled pass alone.
            if (c.format == AdTypes::VIDEO && !disabled) {
                // An enabled video that is not ready waits instead.
                EXPECT_TRUE(engine::Log::CapturedContains("Coinwick: Video Ad not ready yet!"));
                EXPECT_TRUE(service->HasPendingVideoShow());
            } else {
                EXPECT_TRUE(engine::Log::CapturedContains(std::string("Coinwick: ") + c.warning));
            }
            EXPECT_TRUE(host.displayed.empty());
        }
    }
}

// The host's answer alone decides here, as no time is measured. A refusal must not use up
// readiness: the same service shows both kinds as soon as the gate opens, with no new request in
// between.
TEST_F(Presentation, InterstitialKindsWaitForThePacingGate) {
    MarloAds* service = ReadyService();
    host.canShowAd = false;
    EXPECT_FALSE(service->ShowInterstitialAd());
    EXPECT_FALSE(service->ShowInterstitialVideoAd());
    EXPECT_EQ(Live<MarloAdsInterstitial>() + Live<MarloAdsInterstitialVideo>(), 0u);
    size_t messages = 0;
    // The comparison adds 1 for each matching line, so the total shows that each of the two
    // refused calls logged the message once.
    for (const auto& line : engine::Log::Captured())
        messages += line.text == "Coinwick: Cannot show interstitial before 30 seconds !";
    EXPECT_EQ(messages, 2u);
    host.canShowAd = true;
    EXPECT_TRUE(service->ShowInterstitialAd());
    EXPECT_TRUE(service->ShowInterstitialVideoAd());
    EXPECT_EQ(Live<MarloAdsInterstitial>(), 1u);
    EXPECT_EQ(Live<MarloAdsInterstitialVideo>(), 1u);
}

TEST_F(Presentation, ShowingTheIconTwiceReusesItsViewWithTheNextProject) {
    MarloAds* service = ReadyService();
    service->ShowIconAd();
    MarloAdsIcon* view = service->iconAdPrefab.Get();
    ASSERT_TRUE(view);
    // Copied by value, because the second show writes the next project's name into this same view.
    const std::string firstName = view->appName;
    EXPECT_EQ(view->Components.Icon->texture, service->icon);
    ASSERT_TRUE(service->icon);
    EXPECT_EQ(service->icon->width(), 128);
    service->ShowIconAd();  // the request after the first show fetched the other project
    EXPECT_EQ(service->iconAdPrefab.Get(), view);
    EXPECT_EQ(Live<MarloAdsIcon>(), 1u);
    EXPECT_NE(view->appName, firstName);
    ASSERT_EQ(host.displayed.size(), 2u);
    EXPECT_EQ(host.displayed[0].type, AdTypes::ICON);
    EXPECT_EQ(host.displayed[1].appName, view->appName);
}

// Unlike the icon, a second interstitial does not replace the first: both stay alive and the
// service's reference points to the newer one. As the first still exists, comparing the two
// addresses is meaningful.
TEST_F(Presentation, InterstitialsGetANewViewOnEveryShow) {
    MarloAds* service = ReadyService();
    ASSERT_TRUE(service->ShowInterstitialAd());
    auto* first = service->interstitialAdPrefab.Get();
    ASSERT_TRUE(service->ShowInterstitialAd());
    EXPECT_NE(service->interstitialAdPrefab.Get(), first);
    EXPECT_EQ(Live<MarloAdsInterstitial>(), 2u);
}

// A ready format whose file went ends its show without a view or a log line, and moves on to
// the next creatives rather than staying "ready" with nothing to show.
TEST_F(Presentation, MissingCacheFileEndsTheShowSilentlyAndAsksForTheNextCreatives) {
    MarloAds* service = ReadyService();
    service->ShowBannerAd();
    ASSERT_TRUE(service->bannerIcon);
    // This shared pointer keeps the texture object around after the service lets go of its own, so
    // the destroyed flag can still be read below.
    auto shownIcon = service->bannerIcon;
    const int before = service->currentBanner;
    // The first show already moved the banner on, so the file removed belongs to the project that
    // the next show would present, not to the one on screen.
    fs::remove(DataPath(std::to_string(service->CurrentEntry(AdTypes::BANNER)->project) + "/icon.png"));
    // Capture begins after the successful show, so the empty log checked below speaks for the
    // failed show alone.
    engine::Log::StartCapture();
    service->ShowBannerAd();
    EXPECT_NE(service->currentBanner, before);  // a new request
    EXPECT_EQ(service->bannerIcon, nullptr);    // destroyed before the file check
    EXPECT_TRUE(shownIcon->isDestroyed());
    EXPECT_TRUE(engine::Log::Captured().empty());
    // The one report is from the first show; the failed one adds none.
    EXPECT_EQ(host.displayed.size(), 1u);
}

TEST_F(Presentation, InterstitialMissingAFileAsksForTheNextCreatives) {
    for (AdTypes kind : {AdTypes::INTERSTITIAL, AdTypes::INTERSTITIALVIDEO}) {
        SCOPED_TRACE(engine::EnumToString(kind));
        MarloAds* service = ReadyService();
        const bool video = kind == AdTypes::INTERSTITIALVIDEO;
        const int32_t before = video ? service->currentInterstitialVideo : service->currentInterstitial;
        // One missing file is enough to stop the show, even though the picture or video of the
        // same project is still cached.
        fs::remove(DataPath(std::to_string(service->CurrentEntry(kind)->project) + "/icon.png"));
        EXPECT_FALSE(video ? service->ShowInterstitialVideoAd() : service->ShowInterstitialAd());
        EXPECT_EQ(Live<MarloAdsInterstitial>() + Live<MarloAdsInterstitialVideo>(), 0u);
        // The format moved on to the next project; its creatives are fetched again.
        EXPECT_NE(video ? service->currentInterstitialVideo : service->currentInterstitial, before);
        // The step carries out the destruction before the next round adds its own service.
        // ReadyService then lays the removed icon down again, so the second kind starts with
        // complete files.
        engine::Destroy(&service->sceneObject());
        Step();
    }
}

// Readiness is decided at request time, but the image's file name is worked out again at show time
// from a counter that native requests also move. Here the interstitial became ready with the first
// image, the counter then moves to the second, and the show fails on a file that is not there.
TEST_F(Presentation, ANativeRequestMovesTheImageTheInterstitialWillLookFor) {
    CacheFile("1002/icon.png", "1002/icon.png");
    CacheFile("1002/interstitial_1.jpg", "1002/interstitial_1.jpg");  // the second image is not cached
    MarloAds* service = ServiceWith({Entry(1002, "Pebble Kart")});
    StartBackend();
    // With creative downloads answered by an error, the second image cannot arrive while the test
    // settles, so the show really does meet a missing file.
    server->SetFault("/marloads/ads/*", *backend::ParseFault("status500"));
    service->RequestInterstitialAd();
    ASSERT_TRUE(service->isInterstitialAdReady);
    service->RequestNativeAd();  // moves the shared image counter to the second image
    Settle();
    EXPECT_FALSE(service->ShowInterstitialAd());
    EXPECT_EQ(Live<MarloAdsInterstitial>(), 0u);
    EXPECT_TRUE(host.displayed.empty());
}

TEST_F(Presentation, DestroyAdRemovesEveryViewOfTheKindAndFreesItsTextures) {
    MarloAds* service = ReadyService();
    ASSERT_TRUE(service->ShowNativeAd());
    ASSERT_TRUE(service->ShowNativeVideoAd());
    auto* nativeVideo = service->nativeVideoAdPrefab.Get();
    ASSERT_TRUE(nativeVideo);
    // The native video displays the native format's icon rather than one of its own, which is why
    // removing only the native ad affects it. Holding the pointer here allows the check after the
    // service has dropped it.
    auto sharedIcon = service->nativeIcon;
    EXPECT_EQ(nativeVideo->Components.Icon->texture, sharedIcon);
    service->DestroyAd(AdTypes::NATIVE);
    Step();
    EXPECT_EQ(Live<MarloAdsNative>(), 0u);
    EXPECT_EQ(Live<MarloAdsNativeVideo>(), 1u);
    EXPECT_EQ(service->nativeIcon, nullptr);
    EXPECT_EQ(service->nativeAdImage, nullptr);
    EXPECT_TRUE(sharedIcon->isDestroyed());  // the native video on screen loses its icon too
    EXPECT_TRUE(service->isNativeAdReady);   // readiness and rotation are untouched

    service->ShowIconAd();
    service->ShowVideoAd();
    ASSERT_TRUE(service->videoPrefab);
    // Taken before the destroy calls, since the view and its player can no longer be asked
    // afterwards.
    auto target = service->videoPrefab->player->targetTexture;
    service->DestroyAd(AdTypes::ICON);
    service->DestroyAd(AdTypes::VIDEO);
    // None of the seven views belongs to this type, so the call has nothing to remove and only has
    // to return.
    service->DestroyAd(AdTypes::REWARDED);
    ASSERT_TRUE(target);
    EXPECT_FALSE(target->IsCreated());  // the render target is released before removal
    Step();
    EXPECT_EQ(Live<MarloAdsIcon>(), 0u);
    EXPECT_EQ(Live<MarloAdsVideo>(), 0u);
    EXPECT_EQ(service->icon, nullptr);
    service->ShowIconAd();  // a removed kept view is rebuilt from its template
    EXPECT_EQ(Live<MarloAdsIcon>(), 1u);
}

// A show that comes too early is remembered without its coordinates. When the request finds the
// file, the waiting show runs inside that same call, so the view exists on return, unplaced, with
// one report for it.
TEST_F(Presentation, RefusedPositionedVideoIsCompletedUnplaced) {
    MarloAds* service = ServiceWith({Entry(1002, "Pebble Kart")});
    service->ShowVideoWithPosition(300, 200);
    EXPECT_TRUE(service->HasPendingVideoShow());
    EXPECT_EQ(Live<MarloAdsVideo>(), 0u);
    CacheFile("1002/video.mp4", "1002/video.mp4");
    service->RequestVideoAd();  // fresh: ready at once, and the waiting show runs
    ASSERT_TRUE(service->videoPrefab);
    EXPECT_FALSE(service->videoPrefab->withPosition);
    EXPECT_FALSE(service->HasPendingVideoShow());
    ASSERT_EQ(host.displayed.size(), 1u);
    EXPECT_EQ(host.displayed[0], (RecordingHost::Report{AdTypes::VIDEO, "Pebble Kart"}));
}

TEST_F(Presentation, OnlyTheMainMenuKeepsAPendingVideo) {
    MarloAds* service = ServiceWith({Entry(1002, "Pebble Kart")});
    // Loading the scene further down would otherwise take the service's object with it.
    engine::KeepAcrossScenes(service->sceneObject());
    // A start subscribes to scene changes; with no project id it sends nothing.
    Marlowood::Shared::SharedUtils::ProjectID = -1;
    // ServiceWith leaves the service initialised, so the flag is lowered to let the start run
    // again, then raised by hand because no reply will come to do it.
    service->isInitialized = false;
    service->Initialize();
    service->isInitialized = true;
    service->ShowVideoAd();
    ASSERT_TRUE(service->HasPendingVideoShow());
    // Called directly with the menu as the second scene, the one being entered; the waiting show
    // has to survive this. The load below takes the real route through the subscription and must
    // drop it.
    service->OnSceneChanged(engine::Scene{"Splash", 1}, engine::Scene{"MainMenu", 2});
    EXPECT_TRUE(service->HasPendingVideoShow());
    engine::SceneManager::LoadScene("Demo");
    Step(2);
    EXPECT_FALSE(service->HasPendingVideoShow());
}

TEST_F(Presentation, RemovingTheVideoDropsAWaitingShow) {
    MarloAds* service = ServiceWith({Entry(1002, "Pebble Kart")});
    service->ShowVideoAd();
    ASSERT_TRUE(service->HasPendingVideoShow());
    // No view exists yet, but the call must still cancel the waiting show. Without that, the
    // request below would put the video on screen, as it does in the positioned video test.
    service->DestroyAd(AdTypes::VIDEO);  // the menu closes while the video is still downloading
    EXPECT_FALSE(service->HasPendingVideoShow());
    CacheFile("1002/video.mp4", "1002/video.mp4");
    service->RequestVideoAd();  // the file lands: nothing comes up over game play
    EXPECT_TRUE(service->isVideoAdReady);
    EXPECT_EQ(Live<MarloAdsVideo>(), 0u);
    EXPECT_TRUE(host.displayed.empty());
}

TEST_F(Presentation, UndecodableCreativeShowsEmptyAndIsReportedOnce) {
    // Readiness depends on the file being there, not on its content, so this text under an image
    // name still makes the icon ready and the problem appears only when it is shown.
    CacheBytes("1002/icon.png", "<html>not an image</html>");
    MarloAds* service = ServiceWith({Entry(1002, "Pebble Kart")});
    service->RequestIconAd();
    engine::Log::StartCapture();
    service->ShowIconAd();
    ASSERT_TRUE(service->iconAdPrefab);
    EXPECT_EQ(service->icon, nullptr);
    EXPECT_EQ(service->iconAdPrefab->Components.Icon->texture, nullptr);
    // With a single project the rotation comes back to the same bad file. The show still counts as
    // displayed, giving two reports to the host, but the log mentions the file only the first
    // time.
    service->ShowIconAd();
    size_t reports = 0;
    for (const auto& line : engine::Log::Captured()) reports += line.text.find("not a readable image") != std::string::npos;
    EXPECT_EQ(reports, 1u);
    EXPECT_EQ(host.displayed.size(), 2u);
}

// A ready full-screen format's images decode off the frame; the show takes those pixels only while its
// file holds the bytes they came from, and shows what decoding the file then gives.
TEST_F(Presentation, ReadyImagesAreDecodedAheadAndAFileChangedSinceIsDecodedAnew) {
    MarloAds* service = ReadyService();
    const std::vector<std::string> paths = service->ReadyImages(AdTypes::INTERSTITIAL);
    ASSERT_EQ(paths.size(), 2u);  // the icon and the image
    for (const auto& path : paths) EXPECT_TRUE(service->imagesDecodingAhead.count(path)) << path;
    // The reference result: reads the file as it is on disk at this moment and decodes it
    // directly, without the pixels prepared ahead.
    auto decodedNow = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return engine::Texture2D::FromEncoded(std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {}), path);
    };
    struct Case {
        const char* name;
        const char* replacement;  // catalogue file written over the image after it was made ready
    };
    for (const Case& c : {Case{"as made ready", nullptr}, Case{"rewritten since", "1004/interstitial_2.jpg"}}) {
        SCOPED_TRACE(c.name);
        host.canShowAd = true;
        // Asked for again in each round, because the show in the round before moved the rotation
        // on and the paths may belong to the other project.
        const std::vector<std::string> images = service->ReadyImages(AdTypes::INTERSTITIAL);
        ASSERT_EQ(images.size(), 2u);
        ASSERT_TRUE(service->imagesDecodingAhead.count(images[1]));
        // Waiting first makes sure the prepared pixels come from the old bytes. If the file were
        // replaced earlier, the decoding could pick up the new bytes and the second case would
        // prove nothing.
        for (const auto& path : images) service->imagesDecodingAhead.at(path).pixels.wait();  // done off the frame
        if (c.replacement) fs::copy_file(CatalogAd(c.replacement), images[1], fs::copy_options::overwrite_existing);
        ASSERT_TRUE(service->ShowInterstitialAd());
        auto expected = decodedNow(images[1]);
        ASSERT_TRUE(expected && service->interstitialAdImage);
        EXPECT_EQ(service->interstitialAdImage->name, images[1]);
        EXPECT_EQ(service->interstitialAdImage->width(), expected->width());
        EXPECT_EQ(service->interstitialAdImage->pixels(), expected->pixels());
        // The icon is not replaced in either round, so it must match its file both times, also
        // when the image beside it had to be decoded anew.
        auto icon = decodedNow(images[0]);
        ASSERT_TRUE(icon && service->interstitialIcon);
        EXPECT_EQ(service->interstitialIcon->pixels(), icon->pixels());
        service->DestroyAd(AdTypes::INTERSTITIAL);
        Settle();  // the next creatives of the rotation become ready
    }
    // Only what the ready full-screen formats would show is kept.
    std::set<std::string> wanted;
    // Sets are used because both kinds can want the same path, such as one project's icon, while
    // the service holds one entry per path. Equality checks both directions: nothing wanted is
    // absent and nothing from earlier projects is left over.
    for (AdTypes t : {AdTypes::INTERSTITIAL, AdTypes::INTERSTITIALVIDEO})
        for (const auto& path : service->ReadyImages(t)) wanted.insert(path);
    EXPECT_FALSE(wanted.empty());
    std::set<std::string> kept;
    for (const auto& [path, image] : service->imagesDecodingAhead) kept.insert(path);
    EXPECT_EQ(kept, wanted);
}

TEST_F(Presentation, MissingTemplateShowsNothing) {
    MarloAds* service = ReadyService();
    // The capitalised member is the template; the one spelled with a small first letter refers to
    // the view built from it. Clearing the template leaves nothing to build from.
    service->IconAdPrefab = {};
    service->InterstitialAdPrefab = {};
    // A missing template, unlike a missing file, must leave the rotation where it is, since the
    // next project could not be shown either.
    const int position = service->currentIcon;
    service->ShowIconAd();
    EXPECT_FALSE(service->ShowInterstitialAd());
    EXPECT_EQ(Live<MarloAdsIcon>() + Live<MarloAdsInterstitial>(), 0u);
    EXPECT_EQ(service->currentIcon, position);  // no request either
    EXPECT_TRUE(host.displayed.empty());
}

TEST_F(Presentation, PromoTextIsOneOfTheProjectsLines) {
    AdData e = Entry(1002, "Pebble Kart");
    e.promoMessage = std::vector<std::string>{"one", "two", "three"};
    AdData none = Entry(1003, "Mistvale Puzzle");
    none.promoMessage.reset();
    MarloAds* service = ServiceWith({e, none});
    std::set<std::string> seen;
    // The line is drawn at random, so many draws are needed to see all three. With even odds, the
    // chance that 200 draws miss one of them is about 2 in 10^35.
    for (int i = 0; i < 200; ++i) seen.insert(service->GetPromoText(0));
    EXPECT_EQ(seen, (std::set<std::string>{"one", "two", "three"}));
    // The argument is a position in the entry list, not a project id: 1 is the entry without any
    // lines, and 7 lies past the end of the two entries. Both give an empty text.
    EXPECT_EQ(service->GetPromoText(1), "");
    EXPECT_EQ(service->GetPromoText(7), "");
}

}  // namespace
}  // namespace crosspromotest
