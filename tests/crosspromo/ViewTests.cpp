// The seven views on screen: ratings, store buttons, timers, videos and chaining.
#include <map>
#include <set>
#include <tuple>

#include "crosspromo/MarloAdsBanner.h"
#include "crosspromo/MarloAdsIcon.h"
#include "crosspromo/MarloAdsInterstitial.h"
#include "crosspromo/MarloAdsInterstitialVideo.h"
#include "crosspromo/MarloAdsNative.h"
#include "crosspromo/MarloAdsNativeVideo.h"
#include "crosspromo/MarloAdsVideo.h"
#include "platform/engine/core/Application.h"
#include "platform/engine/core/Engine.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/core/Time.h"
#include "platform/engine/ui/RectLayout.h"
#include "platform/engine/ui/UITesting.h"
#include "tests/crosspromo/CrossPromoFixture.h"

namespace crosspromotest {
namespace {

using namespace Marlowood::MarloAds;

// Runs the seven views frame by frame and checks what a player would see and press. The service
// builds a view from ready creatives; from then on the view's own timers, video player and buttons
// act, asking the service for the next project, opening the store page or closing. The recording
// host shows which displays, clicks and timer resets resulted. Timers are checked by stepping an
// exact number of frames, while video preparation is awaited with Pump, because its length is not
// fixed in frames.
class Views : public CrossPromoTest {
protected:
    MarloAds* ReadyService() {
        CacheAllOf(1002);
        // Here the second project has its own catalogue files instead of a copy of the first
        // one's.
        CacheAllOf(1003);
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
    // Converts to frames at 60 per second. Adding 0.5 before the cast rounds to the nearest frame,
    // so 0.35 s gives 21 frames even if the product lands just below 21.
    void StepSeconds(double seconds) { Step(static_cast<int>(seconds * 60 + 0.5)); }
    // A null component counts as inactive, and so does one under an inactive parent. A check that
    // something is not active therefore also passes when the widget is missing.
    static bool Active(engine::Component* c) { return c && c->sceneObject().activeInHierarchy(); }
    static bool Active(engine::SceneObject* o) { return o && o->activeInHierarchy(); }
};

TEST_F(Views, RatingIsDrawnOncePerPromotedGameAndRun) {
    MarloAds* service = ReadyService();
    std::map<std::string, std::set<std::string>> values;  // game -> review counts shown
    std::map<std::string, std::set<float>> fills;
    // Each show moves its format on to the other game, so over 20 rounds both games appear
    // repeatedly in both kinds of view, which gives a rating drawn anew plenty of chances to
    // differ.
    for (int i = 0; i < 20; ++i) {
        // Every kind of view shows the same rating for the same game.
        service->ShowNativeAd();
        service->ShowIconAd();
        for (auto [fill, value, name] :
             {std::tuple{service->nativeAdPrefab->Components.RateStarsFill.Get(),
                         service->nativeAdPrefab->Components.RateStarsValue.Get(), service->nativeAdPrefab->appName},
              std::tuple{service->iconAdPrefab->Components.RateStarsFill.Get(),
                         service->iconAdPrefab->Components.RateStarsValue.Get(), service->iconAdPrefab->appName}}) {
            EXPECT_GE(fill->fillAmount(), 0.85f);
            EXPECT_LE(fill->fillAmount(), 0.95f);
            // Both view kinds feed the same set per game, so a single remaining value proves
            // agreement between the kinds as well as over time. The fills are compared exactly,
            // not within a tolerance.
            values[name].insert(value->text);
            fills[name].insert(fill->fillAmount());
        }
    }
    ASSERT_EQ(values.size(), 2u);
    for (const auto& [name, shown] : values) {
        EXPECT_EQ(shown.size(), 1u) << name;
        EXPECT_EQ(fills[name].size(), 1u) << name;
    }
}

TEST_F(Views, IconRotatesEveryTwelveSecondsAndATapOpensOneStorePage) {
    MarloAds* service = ReadyService();
    service->ShowIconAd();
    MarloAdsIcon* view = service->iconAdPrefab.Get();
    ASSERT_TRUE(view);
    std::set<std::string> shown{view->appName};
    // The checks fall at 11.9 and 12.1 s, then 23.9 and 24.1, 35.9 and 36.1, 47.9 and 48.1. The
    // later waits are 0.1 s shorter because each round ends 0.1 s past its mark.
    for (size_t i = 1; i <= 4; ++i) {
        StepSeconds(i == 1 ? 11.9 : 11.8);  // just before the next 12-second mark
        EXPECT_EQ(host.displayed.size(), i);
        StepSeconds(0.2);
        ASSERT_EQ(host.displayed.size(), i + 1);  // rebuilt with the next project of the rotation
        // The report and the reused view must name the same game, so the rotation refills the view
        // before or together with reporting it.
        EXPECT_EQ(host.displayed.back().appName, view->appName);
        shown.insert(view->appName);
    }
    EXPECT_EQ(shown.size(), 2u);
    EXPECT_EQ(service->iconAdPrefab.Get(), view);

    // The list of opened addresses keeps growing, so the test compares against its size before the
    // tap.
    const size_t opened = engine::Application::openedUrls().size();
    ASSERT_TRUE(engine::UITesting::Press("IconAd/Ad/DownloadBtn"));
    EXPECT_EQ(engine::Application::openedUrls().size(), opened + 1);
    EXPECT_EQ(engine::Application::openedUrls().back(), view->appURL);
    ASSERT_EQ(host.clicked.size(), 1u);
    EXPECT_EQ(host.clicked[0], (RecordingHost::Report{AdTypes::ICON, view->appName}));
}

TEST_F(Views, IconStaysWhenItsFormatIsNoLongerReady) {
    MarloAds* service = ReadyService();
    service->ShowIconAd();
    MarloAdsIcon* view = service->iconAdPrefab.Get();
    const std::string name = view->appName;
    host.Disable(AdTypes::ICON);
    // Thirty seconds cover the marks at 12 and 24 s. Each attempt to rotate is refused with the
    // warning, and the icon keeps its present game instead of disappearing or being reported
    // again.
    StepSeconds(30);
    EXPECT_EQ(view->appName, name);
    EXPECT_TRUE(engine::Log::CapturedContains("Icon Ad either not enabled or not ready!"));
    EXPECT_EQ(host.displayed.size(), 1u);
}

TEST_F(Views, InterstitialCloseIsVisibleButLockedForThreeSeconds) {
    MarloAds* service = ReadyService();
    ASSERT_TRUE(service->ShowInterstitialAd());
    MarloAdsInterstitial* view = service->interstitialAdPrefab.Get();
    engine::Button* close = view->Components.CloseBtn.Get();
    ASSERT_TRUE(close);
    EXPECT_EQ(view->Components.AdImage->texture, service->interstitialAdImage);
    EXPECT_EQ(view->Components.Icon->texture, service->interstitialIcon);
    StepSeconds(2.9);
    EXPECT_TRUE(Active(close));
    EXPECT_FALSE(close->IsInteractable());
    // The ring fills in step with the lock: 2.9 of 3 seconds is about 0.967, and the tolerance of
    // 0.02 allows for roughly three frames.
    EXPECT_NEAR(view->Components.CloseFill->fillAmount(), 2.9f / 3, 0.02f);
    // A press on the locked button must have no effect: no timer reset is recorded and the view
    // stays up for the checks that follow.
    close->Press();
    Step();
    EXPECT_EQ(host.resetTimerCalls, 0);
    StepSeconds(0.2);
    EXPECT_TRUE(close->IsInteractable());
    EXPECT_FLOAT_EQ(view->Components.CloseFill->fillAmount(), 1.0f);
    // This reference turns empty once the view is destroyed, which the plain pointer could not
    // show.
    engine::Ref<MarloAdsInterstitial> ref(view);
    ASSERT_TRUE(engine::UITesting::Press("InterstitialAd/Ad/CloseBtn"));
    EXPECT_EQ(host.resetTimerCalls, 1);
    EXPECT_FALSE(ref);
    EXPECT_EQ(service->interstitialAdImage, nullptr);
}

// The interstitial says which game it stands for and the words a player reads on it: its
// promo text as shown, colour markup taken out and any other markup kept as text.
TEST_F(Views, InterstitialLogsTheGameAndThePromoTextItShows) {
    CacheAllOf(1002);
    AdData entry = Entry(1002, "Pebble Kart");
    // A single project with a single line leaves the random choice of promo text only one outcome,
    // so the logged sentence can be compared in full.
    entry.promoMessage = std::vector<std::string>{"<color=#ff8000>Race</color> the <b>pebbles</b> & win"};
    MarloAds* service = ServiceWith({entry});
    service->RequestInterstitialAd();
    engine::Log::StartCapture();
    ASSERT_TRUE(service->ShowInterstitialAd());
    EXPECT_EQ(service->interstitialAdPrefab->Components.PromoText->PlainText(), "Race the <b>pebbles</b> & win");
    EXPECT_TRUE(engine::Log::CapturedContains(
        "Showing the cross-promotion interstitial of \"Pebble Kart\" with the promo text: Race the <b>pebbles</b> & win"));
}

TEST_F(Views, InterstitialCloseLocksCountRealSecondsOverAPausedScreen) {
    MarloAds* service = ReadyService();
    // At this scale 2.9 s of frames move the scaled clock by only 0.029 s. A lock counted on that
    // clock would need about 300 real seconds, so its opening after 3.1 s shows that it ignores
    // the scale.
    engine::Time::SetTimeScale(0.01f);  // shown from the pause screen
    ASSERT_TRUE(service->ShowInterstitialAd());
    engine::Button* close = service->interstitialAdPrefab->Components.CloseBtn.Get();
    ASSERT_TRUE(close);
    StepSeconds(2.9);
    EXPECT_FALSE(close->IsInteractable());
    StepSeconds(0.2);
    EXPECT_TRUE(close->IsInteractable());

    ASSERT_TRUE(service->ShowInterstitialVideoAd());
    MarloAdsInterstitialVideo* video = service->interstitialVideoAdPrefab.Get();
    ASSERT_TRUE(video);
    // The close timer holds -1 until playback starts, so this wait sets the zero point for the
    // seconds counted below.
    ASSERT_TRUE(Pump([&] { return video->CloseTimer != -1; }, 5));
    StepSeconds(1);
    EXPECT_LT(video->videoTimer, video->videoMaxTimer - 0.9);  // the countdown follows the video
    // Brings the time since playback began to about 4.8 s, just short of the five-second mark; the
    // 0.4 s after it reaches 5.2 s.
    StepSeconds(3.8);
    EXPECT_FALSE(Active(video->Components.CloseBtn.Get()));
    StepSeconds(0.4);
    EXPECT_TRUE(Active(video->Components.CloseBtn.Get()));
    // The scale is static engine state, so it is put back rather than left slow.
    engine::Time::SetTimeScale(1.0f);
}

TEST_F(Views, InterstitialVideoShowsCloseFiveSecondsIntoPlaybackAndOffersReplay) {
    MarloAds* service = ReadyService();
    ASSERT_TRUE(service->ShowInterstitialVideoAd());
    MarloAdsInterstitialVideo* view = service->interstitialVideoAdPrefab.Get();
    ASSERT_TRUE(view);
    EXPECT_TRUE(Active(view->LoaderPanel.Get()));
    EXPECT_FALSE(Active(view->Components.CloseBtn.Get()));
    EXPECT_FALSE(Active(view->ReplayButton.Get()));
    // Remembered because the end of the video replaces this texture with the still image, and
    // replay has to bring the same surface back.
    const auto surface = view->InterstitialVideoTex;
    ASSERT_TRUE(surface);
    ASSERT_TRUE(Pump([&] { return view->CloseTimer != -1; }, 5));
    EXPECT_FALSE(Active(view->LoaderPanel.Get()));
    EXPECT_NEAR(view->videoMaxTimer, 3.0, 0.1);
    // The creative stretched behind the view stays clear: unblurred, its letters read as
    // stray text beside the video.
    ASSERT_TRUE(view->Components.AdBG);
    EXPECT_FLOAT_EQ(view->Components.AdBG->color.a, 0);

    std::vector<std::string> countdown;
    // Ten samples 0.35 s apart span 3.5 s, enough to run past the end of the 3-second video. The
    // first is taken with about 2.65 s left and must still read 3.
    for (int i = 0; i < 10; ++i) {
        StepSeconds(0.35);
        countdown.push_back(view->VideoTimer->text);
    }
    EXPECT_EQ(countdown.front(), "3");
    // Read from back to front the numbers must not fall, so the countdown never goes up while it
    // runs. They are compared as integers, not as text.
    EXPECT_TRUE(
        std::is_sorted(countdown.rbegin(), countdown.rend(), [](auto& a, auto& b) { return std::stoi(a) < std::stoi(b); }));
    // The 3-second video has ended: the image and the replay button are up, close still hidden.
    EXPECT_TRUE(Active(view->ReplayButton.Get()));
    EXPECT_FALSE(Active(view->VideoTimer.Get()));
    EXPECT_EQ(view->Components.AdImage->texture, service->interstitialAdImage);
    EXPECT_FALSE(Active(view->Components.CloseBtn.Get()));
    // The five seconds run on past the end of the video: 3.5 s of sampling plus 1.3 s is still too
    // early, and another 0.4 s brings the button up.
    StepSeconds(1.3);  // 4.8 s of playback time
    EXPECT_FALSE(Active(view->Components.CloseBtn.Get()));
    StepSeconds(0.4);
    EXPECT_TRUE(Active(view->Components.CloseBtn.Get()));
    EXPECT_TRUE(view->Components.CloseBtn->IsInteractable());

    ASSERT_TRUE(engine::UITesting::Press("InterstitialVideoAd/Ad/Media/ReplayButton"));
    EXPECT_FALSE(Active(view->ReplayButton.Get()));
    EXPECT_TRUE(Active(view->VideoTimer.Get()));
    EXPECT_EQ(view->Components.AdImage->texture, surface);
    // Replay starts the countdown over, so nearly the full 3 seconds remain right after the press.
    EXPECT_GT(view->videoTimer, 2.5);
    ASSERT_TRUE(Pump([&] { return Active(view->ReplayButton.Get()); }, 5));

    engine::Ref<MarloAdsInterstitialVideo> ref(view);
    view->Components.CloseBtn->Press();
    Step();
    EXPECT_EQ(host.resetTimerCalls, 1);
    EXPECT_FALSE(ref);
    // Played twice but reported once: a replay does not count as another display.
    ASSERT_EQ(host.displayed.size(), 1u);
    EXPECT_EQ(host.displayed[0].type, AdTypes::INTERSTITIALVIDEO);
}

TEST_F(Views, InterstitialVideoThatCannotPlayStaysClosable) {
    MarloAds* service = ReadyService();
    // The files are spoiled after the requests, so the format is already ready and the show goes
    // ahead. Both projects are changed, so it does not matter which one the rotation has reached.
    CacheBytes("1002/interstitial_video.mp4", "not a video");
    CacheBytes("1003/interstitial_video.mp4", "not a video");
    ASSERT_TRUE(service->ShowInterstitialVideoAd());
    MarloAdsInterstitialVideo* view = service->interstitialVideoAdPrefab.Get();
    StepSeconds(1);
    EXPECT_TRUE(Active(view->LoaderPanel.Get()));
    EXPECT_FALSE(Active(view->Components.CloseBtn.Get()));
    // Six seconds after the show, playback has still not begun and the loader is still up, yet the
    // close button must be there; otherwise the player would be stuck behind a full-screen view.
    StepSeconds(5);
    EXPECT_TRUE(Active(view->LoaderPanel.Get()));
    ASSERT_TRUE(Active(view->Components.CloseBtn.Get()));
    engine::Ref<MarloAdsInterstitialVideo> ref(view);
    view->Components.CloseBtn->Press();
    Step();
    EXPECT_FALSE(ref);
}

TEST_F(Views, VideoPlaysTheNextProjectInTheSameViewAtItsEnd) {
    MarloAds* service = ReadyService();
    service->ShowVideoAd();
    MarloAdsVideo* view = service->videoPrefab.Get();
    ASSERT_TRUE(view);
    const std::string first = view->appName;
    EXPECT_EQ(view->AppName->text, first);
    // No black tile, and no last picture of the game before under this one's name: the
    // surface shows once the video in hand has its first picture.
    EXPECT_FALSE(view->Surface->enabled());
    ASSERT_TRUE(Pump([&] { return view->player->isPrepared(); }, 5));
    // The surface is switched on during a frame update, so one more step follows after the player
    // says it is prepared.
    Step();
    EXPECT_TRUE(view->Surface->enabled());
    // A second display report is the sign that the first video ended and the next project took
    // over.
    ASSERT_TRUE(Pump([&] { return host.displayed.size() == 2; }, 10));
    EXPECT_EQ(service->videoPrefab.Get(), view);
    EXPECT_NE(view->appName, first);
    EXPECT_TRUE(view->player->isPlaying() || view->player->isPreparing());
    // The next video may or may not be prepared at this moment, so the check ties the surface to
    // the player's state instead of expecting one of the two.
    EXPECT_EQ(view->Surface->enabled(), view->player->isPrepared());
    ASSERT_TRUE(Pump([&] { return view->player->isPrepared(); }, 5));
    Step();
    EXPECT_TRUE(view->Surface->enabled());

    view->GetComponentInChildren<engine::Button>()->Press();
    ASSERT_EQ(host.clicked.size(), 1u);
    // The click has to name the project now playing, not the one the view was first built for.
    EXPECT_EQ(host.clicked[0], (RecordingHost::Report{AdTypes::VIDEO, view->appName}));
}

TEST_F(Views, NativeVideoReportsAsNativeAndChainsToTheNextProject) {
    MarloAds* service = ReadyService();
    ASSERT_TRUE(service->ShowNativeVideoAd());
    MarloAdsNativeVideo* view = service->nativeVideoAdPrefab.Get();
    ASSERT_TRUE(view);
    EXPECT_TRUE(Active(view->LoaderPanel.Get()));
    ASSERT_TRUE(Pump([&] { return !Active(view->LoaderPanel.Get()); }, 5));
    ASSERT_TRUE(Pump([&] { return host.displayed.size() == 2; }, 10));
    // The host receives the plain native type for this view, for displays and clicks alike, so
    // code that tells formats apart by the reported type will not see native video on its own.
    for (const auto& report : host.displayed) EXPECT_EQ(report.type, AdTypes::NATIVE);
    view->Components.DownloadBtn->Press();
    ASSERT_EQ(host.clicked.size(), 1u);
    EXPECT_EQ(host.clicked[0].type, AdTypes::NATIVE);
}

// The coordinates are screen pixels and mark the centre of the view, not a corner; the tolerance
// of one pixel leaves room for layout rounding.
TEST_F(Views, PositionedNativeSitsAtTheScreenPoint) {
    MarloAds* service = ReadyService();
    ASSERT_TRUE(service->ShowNativeAdWithPosition(400, 300));
    MarloAdsNative* view = service->nativeAdPrefab.Get();
    ASSERT_TRUE(view->NativeObject);
    const engine::Rect r = engine::RectLayout::ScreenRect(view->transform());
    EXPECT_NEAR(r.center().x, 400, 1);
    EXPECT_NEAR(r.center().y, 300, 1);
}

// The banner has to show the very texture the service holds. Its close button works at once: it is
// pressed without any step after the show, where the interstitial's would still be locked.
TEST_F(Views, BannerShowsItsCreativeAndCanBeClosed) {
    MarloAds* service = ReadyService();
    service->ShowBannerAd();
    MarloAdsBanner* view = service->bannerAdPrefab.Get();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->Components.Icon->texture, service->bannerIcon);
    EXPECT_FALSE(view->Components.PromoText->text.empty());
    engine::Ref<MarloAdsBanner> ref(view);
    ASSERT_TRUE(engine::UITesting::Press("BannerAd/Ad/CloseBtn"));
    EXPECT_FALSE(ref);
}

// Only a store address the opener may take is opened, and only an opened one counts as a click.
TEST_F(Views, StoreAddressWithAnotherSchemeIsNotOpenedNorCounted) {
    // The three refused links must leave one log line and neither an opened page nor a click; the
    // accepted one gives exactly the reverse.
    struct Case {
        const char* link;
        bool opened;
    } cases[] = {
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"", false},
        {"https://play.example/store/apps/details?id=pebble", true},
    };
    CacheAllOf(1002);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        AdData entry = Entry(1002, "Pebble Kart");
        // Set before the service is built, since the entry is copied into the list handed over.
        entry.downloadLink = c.link;
        MarloAds* service = ServiceWith({entry});
        service->RequestNativeAd();
        ASSERT_TRUE(service->ShowNativeAd());
        const size_t opened = engine::Application::openedUrls().size();
        // The host lives through all four rounds, so clicks of the round before are removed here,
        // while opened addresses are compared with the count taken above.
        host.clicked.clear();
        engine::Log::StartCapture();
        service->nativeAdPrefab->Components.DownloadBtn->Press();
        EXPECT_EQ(engine::Application::openedUrls().size(), opened + (c.opened ? 1 : 0));
        EXPECT_EQ(host.clicked.size(), c.opened ? 1u : 0u);
        EXPECT_EQ(engine::Log::CapturedContains("Not opening store address"), !c.opened);
        // View and service are both taken down and the step completes it, so the next round's
        // service is the only one present.
        service->DestroyAd(AdTypes::NATIVE);
        engine::Destroy(&service->sceneObject());
        Step();
    }
}

}  // namespace
}  // namespace crosspromotest
