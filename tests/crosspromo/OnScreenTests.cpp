// The seven view templates drawn by the front end on SDL's offscreen driver, in both
// orientations: the creative, the stars and the download button reach the pixels where
// the template puts them.
#include <stb/stb_image.h>

#include <cstdlib>
#include <functional>

#include "crosspromo/MarloAdsBanner.h"
#include "crosspromo/MarloAdsIcon.h"
#include "crosspromo/MarloAdsInterstitial.h"
#include "crosspromo/MarloAdsInterstitialVideo.h"
#include "crosspromo/MarloAdsNative.h"
#include "crosspromo/MarloAdsNativeVideo.h"
#include "crosspromo/MarloAdsVideo.h"
#include "platform/engine/ui/RectLayout.h"
#include "platform/frontend/Frontend.h"
#include "tests/crosspromo/CrossPromoFixture.h"

namespace crosspromotest {
namespace {

using namespace Marlowood::MarloAds;

// A decoded screenshot, four bytes a pixel with the top row first.
struct Pixels {
    int w = 0, h = 0;
    std::vector<uint8_t> rgba;
    // Share of pixels in a screen rect (origin bottom-left) close to the colour.
    double ShareNear(const engine::Rect& r, uint8_t red, uint8_t green, uint8_t blue) const {
        int n = 0, near = 0;
        // Leaves out a border of two pixels, so blended edges do not lower the share.
        for (int y = static_cast<int>(r.y) + 2; y < static_cast<int>(r.y + r.height) - 2; ++y)
            for (int x = static_cast<int>(r.x) + 2; x < static_cast<int>(r.x + r.width) - 2; ++x) {
                // Pixels off the screen are not counted at all, so a view hanging halfway out can
                // still score a full share. ExpectAd checks the bounds separately for that reason.
                if (x < 0 || y < 0 || x >= w || y >= h) continue;
                // Screen rects count y from the bottom, the image from the top: at a height of
                // 720, y 0 is row 719.
                const uint8_t* p = &rgba[(static_cast<size_t>(h - 1 - y) * w + x) * 4];
                ++n;
                near += std::abs(p[0] - red) < 40 && std::abs(p[1] - green) < 40 && std::abs(p[2] - blue) < 40;
            }
        // A rect too small to hold a sample scores 0 and so fails the share checks.
        return n ? static_cast<double>(near) / n : 0;
    }
};

class OnScreen : public CrossPromoTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        // SDL reads these when it starts, so they must be set before the front end opens.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        CrossPromoTest::SetUp();
        const bool portrait = GetParam();
        std::string why;
        screen = frontend::Frontend::Open(portrait ? 720 : 1280, portrait ? 1280 : 720, why);
        // Skips the test body on machines without offscreen GL. TearDown still runs, and resetting
        // an empty screen does nothing.
        if (!screen) GTEST_SKIP() << "no offscreen GL here: " << why;
        screen->PumpEvents(E());
    }
    void TearDown() override {
        // The screen goes first, while the engine it draws is still alive.
        screen.reset();
        CrossPromoTest::TearDown();
    }
    // Requests the four still formats only. The video test adds its own requests.
    MarloAds* ReadyService() {
        CacheAllOf(1002);
        CacheAllOf(1003);
        MarloAds* s = ServiceWith({Entry(1002, "Pebble Kart"), Entry(1003, "Mistvale Puzzle")});
        s->RequestIconAd();
        s->RequestBanneAd();
        s->RequestInterstitialAd();
        s->RequestNativeAd();
        return s;
    }
    // Runs three whole frames, each in the order events, step, render, and then reads the last one
    // back through a PNG in the data folder.
    Pixels Shot() {
        for (int i = 0; i < 3; ++i) {
            screen->PumpEvents(E());
            Step();
            screen->Render();
        }
        const std::string file = (dataDir / "shot.png").string();
        EXPECT_TRUE(screen->Screenshot(file));
        Pixels p;
        int comp = 0;
        // Asks for four channels whatever the file holds, so the buffer is width times height
        // times 4 bytes; comp only receives the file's own count.
        if (unsigned char* data = stbi_load(file.c_str(), &p.w, &p.h, &comp, 4)) {
            p.rgba.assign(data, data + static_cast<size_t>(p.w) * p.h * 4);
            stbi_image_free(data);
        }
        return p;
    }
    static engine::Rect On(engine::Component* c) { return engine::RectLayout::ScreenRect(c->transform()); }
    // The creatives of project 1002/1003 are red or blue; either counts.
    static double CreativeShare(const Pixels& p, const engine::Rect& r) {
        // The two colours differ by 126 in red, far beyond the tolerance of 40, so no pixel counts
        // twice and the shares can be added.
        return p.ShareNear(r, 0xd9, 0x53, 0x4f) + p.ShareNear(r, 0x5b, 0x7f, 0xd9);
    }
    // `minShare`: icons are mostly their colour, the images a gradient from it to dark.
    void ExpectAd(const Pixels& p, engine::RawImage* creative, engine::Image* stars, engine::Button* download,
                  double minShare = 0.3) {
        // A failed assertion leaves only this helper; the calling test goes on.
        ASSERT_TRUE(creative && stars && download);
        EXPECT_GT(CreativeShare(p, On(creative)), minShare) << "creative";
        EXPECT_GT(p.ShareNear(On(stars), 0xFF, 0xC1, 0x07), 0.2) << "stars";
        EXPECT_GT(p.ShareNear(On(download), 0x2E, 0xAD, 0x4B), 0.5) << "download button";
        // The creative and the button must lie wholly on the screen. The stars are checked by
        // colour alone.
        const engine::Rect screenRect{0, 0, static_cast<float>(p.w), static_cast<float>(p.h)};
        for (engine::Component* c : {static_cast<engine::Component*>(creative), static_cast<engine::Component*>(download)}) {
            const engine::Rect r = On(c);
            EXPECT_TRUE(screenRect.Contains(r.min()) && r.max().x <= p.w && r.max().y <= p.h) << c->sceneObject().name;
        }
    }
    std::unique_ptr<frontend::Frontend> screen;
};

TEST_P(OnScreen, IconBannerAndNativeLookLikeAds) {
    MarloAds* service = ReadyService();
    service->ShowIconAd();
    service->ShowBannerAd();
    Pixels p = Shot();
    auto& icon = service->iconAdPrefab->Components;
    ExpectAd(p, icon.Icon.Get(), icon.RateStarsFill.Get(), icon.DownloadBtn.Get());
    auto& banner = service->bannerAdPrefab->Components;
    ExpectAd(p, banner.Icon.Get(), banner.RateStarsFill.Get(), banner.DownloadBtn.Get());
    // Both views are removed before the next shot, so the colours measured there cannot come from
    // them.
    service->DestroyAd(AdTypes::ICON);
    service->DestroyAd(AdTypes::BANNER);
    ASSERT_TRUE(service->ShowNativeAd());
    p = Shot();
    auto& native = service->nativeAdPrefab->Components;
    // The large image fades to dark, so a tenth of it in the project colour is enough. The icon
    // below keeps the default share.
    ExpectAd(p, native.AdImage.Get(), native.RateStarsFill.Get(), native.DownloadBtn.Get(), 0.1);
    ExpectAd(p, native.Icon.Get(), native.RateStarsFill.Get(), native.DownloadBtn.Get());
}

TEST_P(OnScreen, InterstitialFillsTheScreen) {
    MarloAds* service = ReadyService();
    ASSERT_TRUE(service->ShowInterstitialAd());
    Pixels p = Shot();
    auto& view = service->interstitialAdPrefab->Components;
    ExpectAd(p, view.AdImage.Get(), view.RateStarsFill.Get(), view.DownloadBtn.Get(), 0.1);
    ExpectAd(p, view.Icon.Get(), view.RateStarsFill.Get(), view.DownloadBtn.Get());
    // Measured in screen pixels, after the layout has scaled the view.
    EXPECT_GT(On(view.CloseBtn.Get()).width, 30);
}

TEST_P(OnScreen, VideoViewsShowTheirVideoOnceItPlays) {
    MarloAds* service = ReadyService();
    service->RequestVideoAd();
    service->RequestNativeVideoAd();
    service->ShowVideoAd();
    ASSERT_TRUE(service->ShowNativeVideoAd());
    MarloAdsNativeVideo* native = service->nativeVideoAdPrefab.Get();
    // The loader panel covers the wait for the first video frame, so its going away marks the
    // moment playback shows.
    ASSERT_TRUE(Pump([&] { return !native->LoaderPanel->activeInHierarchy(); }, 5));
    Step(20);
    Pixels p = Shot();
    auto* video = service->videoPrefab.Get();
    EXPECT_GT(CreativeShare(p, On(video->Surface.Get())), 0.3) << "video";
    ExpectAd(p, native->Components.AdImage.Get(), native->Components.RateStarsFill.Get(), native->Components.DownloadBtn.Get());
}

// Each test runs twice, false as 1280 by 720 and true as 720 by 1280, with the name added to the
// test's own.
INSTANTIATE_TEST_SUITE_P(Orientations, OnScreen, ::testing::Values(false, true),
                         [](const auto& c) { return c.param ? "Portrait" : "Landscape"; });

}  // namespace
}  // namespace crosspromotest
