#pragma once
// The maker's own cross-promotion service: fetches the list of promoted games and their
// creatives from the back end, keeps the creatives in a file cache below the persistent
// data folder, rotates each of the seven formats through the promoted games and shows them
// in the seven views. The mediation controller adds it by its registered name "MarloAds"
// and drives it through CrossPromoService; the views report back through MarloAdsHost.
//
// The whole state is public, as plain fields: the views, the controller and tests read it.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "crosspromo/MarloAdsRecords.h"
#include "kit/core/SharedEnums.h"
#include "monetisation/CrossPromoService.h"
#include "platform/engine/core/CallbackList.h"
#include "platform/engine/core/Component.h"
#include "platform/engine/core/Object.h"
#include "platform/engine/core/Template.h"
#include "platform/engine/media/Texture.h"
#include "platform/web/WebRequest.h"

namespace engine {
class Texture2D;
struct Scene;
template <class T> class FieldList;
}  // namespace engine

namespace Marlowood::MarloAds {

using Marlowood::Shared::AdTypes;

class MarloAdsIcon;
class MarloAdsBanner;
class MarloAdsInterstitial;
class MarloAdsInterstitialVideo;
class MarloAdsNative;
class MarloAdsNativeVideo;
class MarloAdsVideo;

// The three constant addresses: the back end's base address followed by a fixed path.
struct MarloURLs {
    static std::string AD_BASE();              // "/marloads/ads/", the creative base
    static std::string FETCH_CROSSPROMO();     // "/marloads/scripts/fetchcpproject.php"
    static std::string FETCH_CROSSPROMO_AD();  // "/marloads/scripts/fetchcpadurl.php"
};

using OnAdsInitialize = std::function<void()>;
using OnAdsInitializeFail = std::function<void()>;
using onVideoAdReady = std::function<void()>;
using OnAdDisplay = std::function<void(AdTypes)>;

class MarloAds : public engine::Component, public Marlowood::Tessel::CrossPromoService {
public:
    using Texture = std::shared_ptr<engine::Texture2D>;

    // Class-wide callback lists (cleared at every fresh start of the app).
    static engine::CallbackList<>& OnAdsInitialized();
    static engine::CallbackList<>& OnAdsInitializeFailed();
    static engine::CallbackList<>& OnVideoAdReady();
    static engine::CallbackList<AdTypes>& OnAdDisplayed();

    // Rotation: position in each format's list, -1 before its first request.
    int32_t currentIcon = -1, currentBanner = -1, currentInterstitial = -1, currentInterstitialVideo = -1, currentVideo = -1,
            currentNative = -1, currentNativeVideo = -1;
    int32_t seedValue = -1;  // last shuffle seed, shared by all seven lists

    // The current entry's creatives of the format are in the cache.
    bool isIconAdReady = false, isBannerAdReady = false, isInterstitialAdReady = false, isInterstitialVideoAdReady = false,
         isVideoAdReady = false, isNativeAdReady = false, isNativeVideoAdReady = false;

    // Positions in adData of the projects that can serve each format.
    std::vector<int32_t> IconAds, BannerAds, InterstitialAds, InterstitialVideoAds, VideoAds, NativeAds, NativeVideoAds;

    std::optional<std::vector<int32_t>> projects;  // project ids of the first reply
    std::vector<AdData> adData;

    // Decoded creatives of the ads on screen.
    Texture icon, bannerIcon, interstitialIcon, interstitialAdImage, nativeIcon, nativeAdImage;

    // The images the ready full-screen formats would show, decoding off the frame from the
    // moment the format is ready, by cached file. A show takes the pixels when its file still
    // holds the bytes they came from, so a full-screen ad does not decode in the frame it opens.
    struct ImageDecodingAhead {
        std::shared_ptr<const std::vector<std::uint8_t>> bytes;
        std::shared_future<engine::DecodedImage> pixels;
    };
    std::map<std::string, ImageDecodingAhead> imagesDecodingAhead;
    // Starts decoding the images of the ready full-screen formats not decoding yet; drops the others.
    void DecodeReadyImagesAhead();
    // The cached images the format's show decodes; none when it is not ready.
    std::vector<std::string> ReadyImages(AdTypes adType);

    // View templates, loaded by orientation at initialisation.
    engine::Template IconAdPrefab, BannerAdPrefab, InterstitialAdPrefab, InterstitialVideoAdPrefab, NativeAdPrefab,
        NativeVideoAdPrefab, VideoAdPrefab;

    // The live view of each kind (the interstitial kinds: the one built last).
    engine::Ref<MarloAdsIcon> iconAdPrefab;
    engine::Ref<MarloAdsBanner> bannerAdPrefab;
    engine::Ref<MarloAdsInterstitial> interstitialAdPrefab;
    engine::Ref<MarloAdsInterstitialVideo> interstitialVideoAdPrefab;
    engine::Ref<MarloAdsNative> nativeAdPrefab;
    engine::Ref<MarloAdsNativeVideo> nativeVideoAdPrefab;
    engine::Ref<MarloAdsVideo> videoPrefab;

    bool isInitialized = false;  // the creative list has been received and processed

    // Files of the format's current request already in the cache.
    int32_t iconFilesCounter = 0, bannerFilesCounter = 0, interstitialFilesCounter = 0, interstitialVideoFilesCounter = 0,
            videoFilesCounter = 0, nativeFilesCounter = 0, nativeVideoFilesCounter = 0;

    static void Fields(engine::FieldList<MarloAds>& f);
    void OnDestroy() override;

    // ---- start and protocol ------------------------------------------------------------
    // Starts the service; does nothing once initialised.
    void Initialize() override;
    engine::Routine FetchProjectsMeta();
    engine::Routine ConfigureBaseAds(std::vector<int32_t> projectIds, std::vector<PromoText> promoTxt);
    static std::vector<std::string> GetLinks(int32_t project, int32_t adType, const std::vector<CrossPromoURL>& url);
    static std::optional<std::vector<std::string>> GetPromoMessages(int32_t project, const std::vector<PromoText>& promoText);
    // The two replies as the start reads them (same log lines); false when a reply is not
    // usable. BuildAdTables appends one entry per project and fills the format lists.
    static bool ReadProjectList(const std::string& text, std::vector<int32_t>& projectIds, std::vector<PromoText>& promoTexts);
    static bool ReadCreativeList(const std::string& text, std::vector<CrossPromoURL>& url);
    void BuildAdTables(const std::vector<int32_t>& projectIds, const std::vector<PromoText>& promoTxt,
                       const std::vector<CrossPromoURL>& url);
    // The first reply line with every "Id" read as "Project" (the server may name the member "Id").
    static std::string ReplaceIdMembers(std::string firstLine);

    // ---- creative cache ----------------------------------------------------------------
    void CacheAdPrefabs();
    void RequestIconAd();
    void RequestBanneAd();
    void RequestInterstitialAd();
    void RequestInterstitialVideoAd();
    void RequestVideoAd();
    void RequestNativeAd();
    void RequestNativeVideoAd();
    void AdRequestHandler(AdTypes adType);
    // Caps fit for a phone: a reply larger than its creative's cap is refused.
    static constexpr std::size_t MaxVideoBytes = 16u << 20;
    static constexpr std::size_t MaxImageBytes = 4u << 20;
    // What downloads in flight may hold in memory together, and what the cache may hold on disk.
    // A download waits its turn until the caps of those in flight leave room for its own.
    static constexpr std::size_t MaxDownloadBytesHeld = 40u << 20;
    static constexpr std::uintmax_t MaxCacheBytes = 128u << 20;
    engine::Routine AdDownloadHandler(std::string downloadURL, std::string saveURL, AdTypes adType, int totalFiles,
                                      std::size_t maxBytes = MaxImageBytes);
    // Removes the creatives of the projects written longest ago until the cache is within its
    // budget. Never removed: the project of `justWritten` (relative to the data folder), the
    // projects of the formats' current entries and those with downloads in flight.
    void KeepCacheWithinBudget(const std::string& justWritten);
    // Project folders (decimal ids) that a current entry or a download in flight uses.
    std::set<std::string> ProjectFoldersInUse();
    void AdRequestCompleted(AdTypes adType, int TotalFiles);
    static bool IsFileFresh(double hours);  // below 168 hours
    // The local time file ages are measured against; tests may replace it.
    static std::function<std::chrono::system_clock::time_point()>& Now();
    // Hours since the file came into being; nullopt when it cannot be told.
    static std::optional<double> FileAgeHours(const std::string& path);
    static bool FileExists(const std::string& path);
    void CleanExtraAds();
    // The cached copy of a link of `project`; nullopt when the link is empty or unsafe.
    static std::optional<std::string> CachePath(const std::string& fileLink, int32_t project);

    // ---- rotation ----------------------------------------------------------------------
    void ShuffleAdCounters();
    void SetNextAdCounter(AdTypes adType);
    // The format's current entry; null before its first request or for other kinds.
    AdData* CurrentEntry(AdTypes adType);

    // ---- presentation ------------------------------------------------------------------
    void ShowIconAd() override;
    void ShowBannerAd() override;
    bool ShowInterstitialAd() override;
    bool ShowInterstitialVideoAd() override;
    void ShowVideoAd() override;
    void ShowVideoWithPosition(float PosX, float PosY) override;
    bool ShowNativeAd() override;
    bool ShowNativeAdWithPosition(float PosX, float PosY) override;
    bool ShowNativeVideoAd() override;
    void DestroyAd(AdTypes adType) override;
    std::string GetPromoText(int32_t adIndex);
    void OnSceneChanged(const engine::Scene& current, const engine::Scene& next);

    // What the downloads in flight hold in memory together.
    const web::ReplyBudget& DownloadBudget() const { return *downloadBudget_; }
    // Downloads waiting for room within MaxDownloadBytesHeld.
    std::size_t QueuedDownloads() const { return downloads_->waiting.size(); }

    // CrossPromoService reads.
    bool IsInitialized() const override { return isInitialized; }
    bool IsInterstitialAdReady() const override { return isInterstitialAdReady; }
    bool IsInterstitialVideoAdReady() const override { return isInterstitialVideoAdReady; }
    bool IsNativeAdReady() const override { return isNativeAdReady; }
    bool IsNativeVideoAdReady() const override { return isNativeVideoAdReady; }
    bool IsFullScreenAdShowing() const override;

    // Whether a ShowVideoAd waits for the video format to become ready.
    bool HasPendingVideoShow() const { return pendingVideoShow_.has_value(); }

private:
    struct FormatState {
        std::vector<int32_t>* list;
        int32_t* current;
        bool* ready;
        int32_t* filesCounter;
    };
    std::optional<FormatState> Format(AdTypes adType);
    void RequestFormat(AdTypes adType);
    int32_t PositionOf(const AdData* entry) const;  // its position in adData
    void RemovePendingVideoShow();
    void AddPendingVideoShow();
    bool ShowNative(bool withPosition, float PosX, float PosY);
    void ShowVideo(std::optional<std::pair<float, float>> position, const char* disabledWarning);
    // The interstitial format's entry with its icon and image decoded; null when it may not show
    // or a file is missing. The video format passes `videoPath`, which needs its file as well.
    AdData* InterstitialEntry(AdTypes adType, bool ready, const char* warning, std::optional<std::string>* videoPath);
    // Decodes a cached image into a new texture; an undecodable file gives none and one log line.
    Texture DecodeImage(const std::string& path);

    // What the downloads of this service are doing; shared with their sequences, which may
    // outlive the fields while the object is destroyed.
    struct Downloads {
        std::map<std::string, int> folders;  // project folder -> downloads writing into it
        std::size_t reserved = 0;            // the caps of the downloads started, together
        std::deque<std::uint64_t> waiting;   // tickets of the queued downloads, oldest first
        std::uint64_t nextTicket = 0;
    };
    std::shared_ptr<Downloads> downloads_ = std::make_shared<Downloads>();
    // One download's claim on its project folder and on room within the budget; all of it is
    // given back when the download's sequence ends, however it ends.
    class DownloadSlot {
    public:
        DownloadSlot(std::shared_ptr<Downloads> downloads, std::string folder);
        ~DownloadSlot();
        DownloadSlot(const DownloadSlot&) = delete;
        DownloadSlot& operator=(const DownloadSlot&) = delete;
        // Takes `room` now when it fits and nobody waits; false: queued until Admitted().
        bool Enter(std::size_t room);
        bool Admitted();  // takes the room once it is this one's turn and it fits
        void ReleaseRoom();

    private:
        bool Fits() const;
        void Take();
        std::shared_ptr<Downloads> downloads_;
        std::string folder_;
        std::size_t wanted_ = 0, held_ = 0;
        std::uint64_t ticket_ = 0;
    };

    std::optional<engine::CallbackId> pendingVideoShow_;
    std::shared_ptr<web::ReplyBudget> downloadBudget_ = std::make_shared<web::ReplyBudget>(MaxDownloadBytesHeld);
    std::optional<engine::CallbackId> sceneChangedSubscription_;
    std::set<std::string> reportedUndecodable_;
};

}  // namespace Marlowood::MarloAds
