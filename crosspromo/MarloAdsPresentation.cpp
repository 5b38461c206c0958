// Putting cross-promotion ads on screen and taking them down.
#include <chrono>
#include <future>
#include <set>
#include <system_error>
#include <thread>

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <sys/resource.h>
#include <unistd.h>
#endif

#include "crosspromo/MarloAds.h"
#include "crosspromo/MarloAdsBanner.h"
#include "crosspromo/MarloAdsHost.h"
#include "crosspromo/MarloAdsIcon.h"
#include "crosspromo/MarloAdsInterstitial.h"
#include "crosspromo/MarloAdsInterstitialVideo.h"
#include "crosspromo/MarloAdsNative.h"
#include "crosspromo/MarloAdsNativeVideo.h"
#include "crosspromo/MarloAdsVideo.h"
#include "kit/core/SharedUtils.h"
#include "platform/engine/core/Engine.h"
#include "platform/engine/core/OutsideInput.h"
#include "platform/engine/core/Random.h"
#include "platform/engine/core/SceneManager.h"
#include "platform/engine/media/Texture.h"
#include "platform/storage/Files.h"

namespace Marlowood::MarloAds {

using Marlowood::Shared::SharedUtils;

namespace {

// The view component may sit below the top of its template, so removal and liveness checks go by
// the top-level object; destroying only the view's own object could leave the rest of the template
// in the scene.
engine::SceneObject& ViewRoot(engine::Component& view) { return view.transform().root()->sceneObject(); }

// A reference can still resolve while its object is being destroyed. Both the view's object and
// its root are checked, because RemoveViews destroys the root; without this a show right after
// DestroyAd would fill a view that is about to vanish.
template <class View> View* LiveView(const engine::Ref<View>& kept) {
    View* view = kept.Get();
    if (!view || view->sceneObject().isDestroying() || ViewRoot(*view).isDestroying()) return nullptr;
    return view;
}

// A fresh view from its template, as a top-level object of the active scene.
template <class View> View* NewView(const engine::Template& tmpl, const char* kind) {
    if (!tmpl) return nullptr;  // the missing template was reported when it was loaded
    engine::SceneObject* root = engine::Spawn(tmpl);
    if (!root) return nullptr;
    View* view = root->GetComponentInChildren<View>(true);
    if (!view) {
        // The object has been spawned by now, so it is destroyed again; otherwise each failed show
        // would leave one more useless object in the scene.
        SharedUtils::ShowError_CW(std::string("Template ") + tmpl.path + " holds no " + kind + " view");
        engine::Destroy(root);
    }
    return view;
}

// Reuses the view on screen, so a repeated show changes its content instead of stacking a second
// one. If none can be made, `kept` becomes null and the next show tries again.
template <class View> View* KeptOrNewView(engine::Ref<View>& kept, const engine::Template& tmpl, const char* kind) {
    if (View* view = LiveView(kept)) return view;
    View* view = NewView<View>(tmpl, kind);
    kept = view;
    return view;
}

// Destroys the texture explicitly, because other holders of the shared pointer, such as a view,
// could otherwise keep it alive. The field is taken by reference and ends up null, so a second
// call does nothing.
void DestroyTexture(MarloAds::Texture& texture) {
    if (texture) texture->Destroy();
    texture.reset();
}

// Goes through every view of the type that FindAll returns, not just the one the service has kept.
// `before` runs while the view is still intact, which is the last chance to reach its members.
template <class View, class BeforeRemoval> void RemoveViews(BeforeRemoval before) {
    for (View* view : engine::FindAll<View>(true)) {
        before(*view);
        engine::Destroy(&ViewRoot(*view));
    }
}

std::optional<std::string> LinkAt(const std::vector<std::string>& links, int32_t index) {
    // The counters that come in here are not tied to the list's length: with two links, index 1
    // gives the second, while 2 or -1 gives nullopt, which CachedFile then treats as no file.
    if (index < 0 || index >= static_cast<int32_t>(links.size())) return std::nullopt;
    return links[static_cast<size_t>(index)];
}

// The cached copy of a creative link; nullopt when the link is unusable or not downloaded yet.
std::optional<std::string> CachedFile(const std::optional<std::string>& link, int32_t project) {
    auto path = MarloAds::CachePath(link.value_or(""), project);
    if (!path || !MarloAds::FileExists(*path)) return std::nullopt;
    return path;
}

// Whether the format is enabled and ready; logs `warning` when it is not.
bool IsShowable(AdTypes adType, bool ready, const char* warning) {
    if (MarloAdsHost::Current().IsFormatEnabled(adType) && ready) return true;
    SharedUtils::ShowWarning_CW(warning);
    return false;
}

// Whether the pacing lets an interstitial show now; says so when it does not.
bool IsInterstitialDue() {
    if (MarloAdsHost::Current().CanShowAd()) return true;
    SharedUtils::ShowMessage_CW("Cannot show interstitial before 30 seconds !");
    return false;
}

// A decode ahead runs at the lowest priority, so that it never takes a core from the frames.
void YieldToTheFrame() {
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
    // 19 is the weakest nice value, and Linux keeps it per thread. It has to be called on the
    // helper thread itself, since on the frame's thread it would slow the game. The result is
    // ignored: a failure only leaves the decode at normal priority.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 19);  // this thread only
#endif
}

}  // namespace

// Plain pointer distance, so `entry` must point into adData as it is now: the third element gives
// 2. Null gives -1, which GetPromoText answers with an empty text.
int32_t MarloAds::PositionOf(const AdData* entry) const { return entry ? static_cast<int32_t>(entry - adData.data()) : -1; }

// Lists the cached image files the next show of a format would decode; it has to name the same
// links as the Show methods, or the decode ahead prepares the wrong files. A file that is not
// cached is left out by itself, so an interstitial with only its icon on disk yields one path.
// Formats without images here yield none.
std::vector<std::string> MarloAds::ReadyImages(AdTypes adType) {
    auto format = Format(adType);
    AdData* entry = format && *format->ready ? CurrentEntry(adType) : nullptr;
    if (!entry) return {};
    std::vector<std::optional<std::string>> links;
    switch (adType) {
        case AdTypes::ICON:
        case AdTypes::BANNER:
        case AdTypes::NATIVEVIDEO:
            links = {entry->iconFileLink};
            break;
        case AdTypes::INTERSTITIAL:
        case AdTypes::INTERSTITIALVIDEO:
        case AdTypes::NATIVE:
            links = {entry->iconFileLink, LinkAt(entry->interstitialFileLink, entry->interstitialFileCounter)};
            break;
        default:
            break;
    }
    std::vector<std::string> paths;
    for (const auto& link : links)
        if (auto path = CachedFile(link, entry->project)) paths.push_back(*path);
    return paths;
}

void MarloAds::DecodeReadyImagesAhead() {
    std::set<std::string> wanted;
    // The full-screen kinds: they open in a frame with other work (a level's end); the images
    // held ahead cost their pixels in memory, so the kinds drawn into screens decode at their show.
    for (AdTypes adType : {AdTypes::INTERSTITIAL, AdTypes::INTERSTITIALVIDEO})
        for (auto& path : ReadyImages(adType)) wanted.insert(std::move(path));
    // Forgets images no coming show needs, which frees their pixels. An entry whose thread is
    // still working can go too: the thread owns the promise and shares the bytes, and dropping a
    // future that came from a promise does not block.
    std::erase_if(imagesDecodingAhead, [&](const auto& kept) { return !wanted.count(kept.first); });
    for (const std::string& path : wanted) {
        // Already decoding or decoded. The file is not read again here; DecodeImage compares the
        // bytes at the show and so notices a change.
        if (imagesDecodingAhead.count(path)) continue;
        const storage::ReadResult read = storage::ReadRegularFile(path, MaxImageBytes);
        if (read.status != storage::ReadStatus::Read) continue;  // the show reports it
        // Held by both the thread and the map entry: the thread needs the bytes until it has
        // decoded them, and DecodeImage later compares them with the file.
        auto bytes = std::make_shared<const std::vector<std::uint8_t>>(read.bytes.begin(), read.bytes.end());
        // The decoder's state is its own per call; the bytes are shared, never changed. The
        // thread is left to finish on its own: nothing on the frame's thread waits for it.
        std::promise<engine::DecodedImage> decoded;
        std::shared_future<engine::DecodedImage> pixels = decoded.get_future().share();
        try {
            std::thread([bytes, decoded = std::move(decoded)]() mutable {
                YieldToTheFrame();
                decoded.set_value(engine::Texture2D::Decode(bytes->data(), bytes->size()));
            }).detach();
        } catch (const std::system_error&) {
            continue;  // no helper thread to be had: the show decodes it
        }
        // Entered only once the thread has started. If starting it fails, the promise is destroyed
        // unfulfilled, and its future would count as ready yet throw from get().
        imagesDecodingAhead.emplace(path, ImageDecodingAhead{bytes, std::move(pixels)});
    }
}

// Returns the image as a texture, or null, which the views show as empty. It uses the pixels from
// DecodeReadyImagesAhead if they are finished and came from the same bytes, and otherwise decodes
// on the spot.
MarloAds::Texture MarloAds::DecodeImage(const std::string& path) {
    auto created = engine::Outside::CreationTime(path);
    // The creation time is part of the key, so a file that is replaced under the same path gets a
    // new attempt and, if need be, its own warning.
    const std::string key = path + "@" + (created ? std::to_string(created->time.time_since_epoch().count()) : std::string("?"));
    if (reportedUndecodable_.count(key)) return nullptr;  // reported once already
    const storage::ReadResult read = storage::ReadRegularFile(path, MaxImageBytes);
    Texture texture;
    if (read.status == storage::ReadStatus::Read) {
        std::vector<std::uint8_t> bytes(read.bytes.begin(), read.bytes.end());
        auto ahead = imagesDecodingAhead.find(path);
        // A wait of zero seconds only asks whether the result is there; it does not hold up the
        // frame.
        const bool done = ahead != imagesDecodingAhead.end() &&
                          ahead->second.pixels.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        // The file is read again even when pixels are waiting, because equal bytes are the proof
        // that they belong to what is on disk now. get() on a shared future leaves the result in
        // place, so the entry can serve a later show of the same path.
        if (done && *ahead->second.bytes == bytes) {
            // Decoded from these very bytes: the same pixels (or error) as decoding them now.
            texture = std::make_shared<engine::Texture2D>();
            texture->name = path;
            if (!texture->LoadDecoded(ahead->second.pixels.get())) texture = nullptr;
        } else {
            // Not decoded yet (the show does not wait for it), or the file changed since.
            if (done) imagesDecodingAhead.erase(ahead);
            texture = engine::Texture2D::FromEncoded(bytes, path);
        }
    }
    // Reached by a failed read as well as a failed decode; both are remembered under the key, so
    // later calls return early without reading the file.
    if (!texture) {
        reportedUndecodable_.insert(key);
        SharedUtils::ShowWarning_CW("Creative is not a readable image, showing it empty: " + path);
    }
    return texture;
}

// Picks one of the project's messages at random, and gives an empty text for a bad index, a
// missing list or an empty one. The pick relies on Range leaving out its upper bound: with three
// messages, index 3 would lie past the end.
std::string MarloAds::GetPromoText(int32_t adIndex) {
    if (adIndex < 0 || adIndex >= static_cast<int32_t>(adData.size())) return {};
    const auto& messages = adData[static_cast<size_t>(adIndex)].promoMessage;
    if (!messages || messages->empty()) return {};
    return (*messages)[static_cast<size_t>(engine::Random::Range(0, static_cast<int>(messages->size())))];
}

void MarloAds::ShowIconAd() {
    if (!IsShowable(AdTypes::ICON, isIconAdReady, "Icon Ad either not enabled or not ready!")) return;
    AdData* entry = CurrentEntry(AdTypes::ICON);
    if (!entry) return;
    auto iconPath = CachedFile(entry->iconFileLink, entry->project);
    if (!iconPath) {
        RequestIconAd();  // its file went: fetch anew rather than stay "ready" with nothing
        return;
    }
    // The previous icon is released only after the new file has been found, so a failed show
    // leaves the current view's picture alone.
    DestroyTexture(icon);
    icon = DecodeImage(*iconPath);
    MarloAdsIcon* view = KeptOrNewView(iconAdPrefab, IconAdPrefab, "MarloAdsIcon");
    if (!view) return;
    view->CreateAd(this, entry->name.value_or(""), entry->downloadLink.value_or(""));
    // Asked for only once the view has taken over this entry's values. When no view could be made
    // the method returns earlier and requests nothing.
    RequestIconAd();
}

void MarloAds::ShowBannerAd() {
    if (!IsShowable(AdTypes::BANNER, isBannerAdReady, "Banner Ad either not enabled or not ready!")) return;
    AdData* entry = CurrentEntry(AdTypes::BANNER);
    if (!entry) return;
    DestroyTexture(bannerIcon);
    auto iconPath = CachedFile(entry->iconFileLink, entry->project);
    if (!iconPath) {
        RequestBanneAd();  // its file went: fetch anew rather than stay "ready" with nothing
        return;
    }
    // Unlike the other views, which are handed the service itself, the banner gets its texture as
    // an argument.
    bannerIcon = DecodeImage(*iconPath);
    MarloAdsBanner* view = KeptOrNewView(bannerAdPrefab, BannerAdPrefab, "MarloAdsBanner");
    if (!view) return;
    view->CreateAd(bannerIcon, entry->name.value_or(""), GetPromoText(PositionOf(entry)), entry->downloadLink.value_or(""));
    RequestBanneAd();
}

// Common first half of both full-screen shows: checks pacing, then enablement, then files, and
// leaves the decoded icon and image in the two fields the views read. A non-null `videoPath` makes
// the video file a requirement too and receives its path. Null means nothing may be opened. Both
// formats use the same two texture fields.
AdData* MarloAds::InterstitialEntry(AdTypes adType, bool ready, const char* warning, std::optional<std::string>* videoPath) {
    if (!IsInterstitialDue() || !IsShowable(adType, ready, warning)) return nullptr;
    AdData* entry = CurrentEntry(adType);
    if (!entry) return nullptr;
    DestroyTexture(interstitialIcon);
    DestroyTexture(interstitialAdImage);
    auto iconPath = CachedFile(entry->iconFileLink, entry->project);
    auto imagePath = CachedFile(LinkAt(entry->interstitialFileLink, entry->interstitialFileCounter), entry->project);
    if (videoPath) *videoPath = CachedFile(LinkAt(entry->interstitialVideoLink, entry->interstitialVideoCounter), entry->project);
    if (!iconPath || !imagePath || (videoPath && !*videoPath)) {
        // The caller falls back to a network interstitial; fetching the next creatives keeps
        // the format from staying "ready" with nothing to show for the rest of the run.
        if (adType == AdTypes::INTERSTITIALVIDEO) RequestInterstitialVideoAd();
        else RequestInterstitialAd();
        return nullptr;
    }
    interstitialIcon = DecodeImage(*iconPath);
    interstitialAdImage = DecodeImage(*imagePath);
    return entry;
}

// Rests on the two references: the Show methods set them and DestroyAd clears them, so a new way
// of opening or closing these ads has to do the same.
bool MarloAds::IsFullScreenAdShowing() const {
    return static_cast<bool>(interstitialAdPrefab) || static_cast<bool>(interstitialVideoAdPrefab);
}

bool MarloAds::ShowInterstitialAd() {
    AdData* entry = InterstitialEntry(AdTypes::INTERSTITIAL, isInterstitialAdReady,
                                      "Interstitial Ad either not enabled or not ready!", nullptr);
    if (!entry) return false;
    // A new view for each show, not a kept one, so its close lock starts from the beginning.
    auto* view = NewView<MarloAdsInterstitial>(InterstitialAdPrefab, "MarloAdsInterstitial");
    if (!view) return false;
    // Stored before the view is filled, so IsFullScreenAdShowing already holds true during
    // CreateAd.
    interstitialAdPrefab = view;
    view->CreateAd(entry->name.value_or(""), GetPromoText(PositionOf(entry)), entry->downloadLink.value_or(""), this);
    RequestInterstitialAd();
    return true;
}

bool MarloAds::ShowInterstitialVideoAd() {
    std::optional<std::string> videoPath;
    AdData* entry = InterstitialEntry(AdTypes::INTERSTITIALVIDEO, isInterstitialVideoAdReady,
                                      "Interstitial Video Ad either not enabled or not ready!", &videoPath);
    if (!entry) return false;
    auto* view = NewView<MarloAdsInterstitialVideo>(InterstitialVideoAdPrefab, "MarloAdsInterstitialVideo");
    if (!view) return false;
    interstitialVideoAdPrefab = view;
    // `videoPath` has a value here, because InterstitialEntry returns an entry only when the video
    // file was found as well.
    view->CreateAd(entry->name.value_or(""), GetPromoText(PositionOf(entry)), entry->downloadLink.value_or(""), *videoPath, this);
    RequestInterstitialVideoAd();
    return true;
}

void MarloAds::ShowVideoAd() { ShowVideo(std::nullopt, "Video Ad either not enabled or not ready!"); }

void MarloAds::ShowVideoWithPosition(float PosX, float PosY) { ShowVideo(std::pair{PosX, PosY}, "Video Ad not enabled !"); }

// Shows the video now, or leaves one listener that shows it at the next ready event. An earlier
// waiting show is dropped first, so the latest call replaces it, and a disabled format leaves
// nothing waiting. The listener is added before the new request, so a ready event raised during
// that request still reaches it.
void MarloAds::ShowVideo(std::optional<std::pair<float, float>> position, const char* disabledWarning) {
    RemovePendingVideoShow();
    if (!MarloAdsHost::Current().IsFormatEnabled(AdTypes::VIDEO)) {
        SharedUtils::ShowWarning_CW(disabledWarning);
        return;
    }
    AdData* entry = CurrentEntry(AdTypes::VIDEO);
    auto videoPath = entry ? CachedFile(LinkAt(entry->videoFileLink, entry->videoFileCounter), entry->project) : std::nullopt;
    // IsShowable is not used here because the two refusals differ: a disabled format ends the
    // call, while a missing file or a format that is not ready leads to waiting.
    if (isVideoAdReady && videoPath) {
        MarloAdsVideo* view = KeptOrNewView(videoPrefab, VideoAdPrefab, "MarloAdsVideo");
        if (!view) return;
        if (position)
            view->CreateAdWithPosition(position->first, position->second, *videoPath, entry->name.value_or(""),
                                       entry->downloadLink.value_or(""), this);
        else view->CreateAd(*videoPath, entry->name.value_or(""), entry->downloadLink.value_or(""), this);
        RequestVideoAd();
        RemovePendingVideoShow();
        return;
    }
    // The waiting show is completed by ShowVideoAd, so unplaced.
    AddPendingVideoShow();
    SharedUtils::ShowWarning_CW("Video Ad not ready yet!");
    // "Ready" with its file gone: only a new request will raise the ready event it waits for.
    if (isVideoAdReady) RequestVideoAd();
}

bool MarloAds::ShowNativeAd() { return ShowNative(false, 0, 0); }

bool MarloAds::ShowNativeAdWithPosition(float PosX, float PosY) { return ShowNative(true, PosX, PosY); }

// Common body of both native shows; PosX and PosY count only when `withPosition` is true, so 0, 0
// can still be asked for as a real place. Icon and image are both required, and false means the
// view was not filled.
bool MarloAds::ShowNative(bool withPosition, float PosX, float PosY) {
    if (!IsShowable(
            AdTypes::NATIVE, isNativeAdReady,
            withPosition ? "Native Video Ad either not enabled or not ready!" : "Native Ad either not enabled or not ready!"))
        return false;
    AdData* entry = CurrentEntry(AdTypes::NATIVE);
    if (!entry) return false;
    DestroyTexture(nativeAdImage);
    DestroyTexture(nativeIcon);
    auto iconPath = CachedFile(entry->iconFileLink, entry->project);
    auto imagePath = CachedFile(LinkAt(entry->interstitialFileLink, entry->interstitialFileCounter), entry->project);
    if (!iconPath || !imagePath) {
        RequestNativeAd();  // a file went: fetch anew rather than stay "ready" with nothing
        return false;
    }
    nativeIcon = DecodeImage(*iconPath);
    nativeAdImage = DecodeImage(*imagePath);
    MarloAdsNative* view = KeptOrNewView(nativeAdPrefab, NativeAdPrefab, "MarloAdsNative");
    if (!view) return false;
    // The entry's index in adData for the promo text, not the place on the screen.
    const int32_t position = PositionOf(entry);
    if (withPosition)
        view->CreateAdWithPosition(this, PosX, PosY, entry->name.value_or(""), GetPromoText(position),
                                   entry->downloadLink.value_or(""));
    else view->CreateAd(this, entry->name.value_or(""), GetPromoText(position), entry->downloadLink.value_or(""));
    RequestNativeAd();
    return true;
}

bool MarloAds::ShowNativeVideoAd() {
    if (!IsShowable(AdTypes::NATIVEVIDEO, isNativeVideoAdReady, "Native Video Ad either not enabled or not ready!")) return false;
    AdData* entry = CurrentEntry(AdTypes::NATIVEVIDEO);
    if (!entry) return false;
    DestroyTexture(nativeIcon);
    auto iconPath = CachedFile(entry->iconFileLink, entry->project);
    // The native video plays the project's interstitial video, chosen by the interstitial video
    // counter, so a change to those links or that counter affects both formats.
    auto videoPath = CachedFile(LinkAt(entry->interstitialVideoLink, entry->interstitialVideoCounter), entry->project);
    if (!iconPath || !videoPath) {
        RequestNativeVideoAd();  // a file went: fetch anew rather than stay "ready" with nothing
        return false;
    }
    nativeIcon = DecodeImage(*iconPath);
    MarloAdsNativeVideo* view = KeptOrNewView(nativeVideoAdPrefab, NativeVideoAdPrefab, "MarloAdsNativeVideo");
    if (!view) return false;
    const int32_t position = PositionOf(entry);
    view->CreateAd(this, entry->name.value_or(""), GetPromoText(position), *videoPath, entry->downloadLink.value_or(""));
    RequestNativeVideoAd();
    return true;
}

// Removes the format's views first, then clears the kept reference, then destroys the textures, so
// that no view is left in use with a destroyed picture. Calling it with nothing on screen is
// harmless, as each step accepts an empty state. nativeIcon and the interstitial pair are each
// used by two formats, so a change to one case has to consider its partner.
void MarloAds::DestroyAd(AdTypes adType) {
    auto nothing = [](auto&) {};
    // Has to run before the removal, because the player is reached through the view.
    auto releaseTarget = [](auto& view) { ReleaseVideoSurface(view.player.Get()); };
    switch (adType) {
        case AdTypes::ICON:
            RemoveViews<MarloAdsIcon>(nothing);
            iconAdPrefab = nullptr;
            DestroyTexture(icon);
            break;
        case AdTypes::BANNER:
            RemoveViews<MarloAdsBanner>(nothing);
            bannerAdPrefab = nullptr;
            DestroyTexture(bannerIcon);
            break;
        case AdTypes::INTERSTITIAL:
            RemoveViews<MarloAdsInterstitial>(nothing);
            interstitialAdPrefab = nullptr;
            DestroyTexture(interstitialIcon);
            DestroyTexture(interstitialAdImage);
            break;
        case AdTypes::INTERSTITIALVIDEO:
            RemoveViews<MarloAdsInterstitialVideo>(nothing);
            interstitialVideoAdPrefab = nullptr;
            DestroyTexture(interstitialIcon);
            DestroyTexture(interstitialAdImage);
            break;
        case AdTypes::VIDEO:
            // A waiting show would otherwise pop up wherever the player is once its file lands.
            RemovePendingVideoShow();
            RemoveViews<MarloAdsVideo>(releaseTarget);
            videoPrefab = nullptr;
            break;
        case AdTypes::NATIVE:
            RemoveViews<MarloAdsNative>(nothing);
            nativeAdPrefab = nullptr;
            DestroyTexture(nativeIcon);
            DestroyTexture(nativeAdImage);
            break;
        case AdTypes::NATIVEVIDEO:
            RemoveViews<MarloAdsNativeVideo>(releaseTarget);
            nativeVideoAdPrefab = nullptr;
            DestroyTexture(nativeIcon);
            DestroyTexture(nativeAdImage);
            break;
        default:
            break;
    }
}

// A waiting video show survives only a change into MainMenu; entering another scene cancels it, so
// the video does not open there unasked.
void MarloAds::OnSceneChanged(const engine::Scene& /*current*/, const engine::Scene& next) {
    if (next.name == "MainMenu") return;
    RemovePendingVideoShow();
}

// Can run while the ready event is calling this very listener, since the listener leads through
// ShowVideoAd to ShowVideo, which starts here. The event therefore has to allow removal during a
// raise. Resetting the id makes a repeated call do nothing.
void MarloAds::RemovePendingVideoShow() {
    if (pendingVideoShow_) OnVideoAdReady().Remove(*pendingVideoShow_);
    pendingVideoShow_.reset();
}

// Removing first keeps at most one listener, so a single ready event cannot start several shows.
void MarloAds::AddPendingVideoShow() {
    RemovePendingVideoShow();
    // The listener holds a reference instead of `this` and checks it when called, because the
    // event may be raised after the service is gone.
    engine::Ref<MarloAds> self(this);
    pendingVideoShow_ = OnVideoAdReady().Add([self] {
        if (MarloAds* service = self.Get()) service->ShowVideoAd();
    });
}

}  // namespace Marlowood::MarloAds
