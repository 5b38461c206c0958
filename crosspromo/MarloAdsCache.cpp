// The creative cache: request operations, downloads, readiness, clean-up and the view
// templates.
#include <charconv>
#include <filesystem>

#include "crosspromo/CreativeLinks.h"
#include "crosspromo/MarloAds.h"
#include "kit/core/SharedUtils.h"
#include "platform/engine/Application.h"
#include "platform/engine/Resources.h"
#include "platform/engine/OutsideInput.h"
#include "platform/engine/WallClock.h"
#include "platform/storage/Files.h"
#include "platform/web/WebService.h"

namespace Marlowood::MarloAds {

using Marlowood::Shared::SharedUtils;

namespace {

constexpr double kFreshHours = 168.0;
constexpr const char* kPrefabFolder = "Marlowood/Tessel/MarloAds/Prefabs/";

// Advancing a creative counter wraps to 0 at the end of its array.
void Advance(int32_t& counter, const std::vector<std::string>& links) {
    counter += 1;
    if (counter >= static_cast<int32_t>(links.size())) counter = 0;
}

std::optional<std::string> LinkAt(const std::vector<std::string>& links, int32_t index) {
    if (index < 0 || index >= static_cast<int32_t>(links.size())) return std::nullopt;
    return links[static_cast<size_t>(index)];
}

std::optional<int32_t> ParseFolderId(const std::string& name) {
    int32_t value = 0;
    auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), value);
    if (ec != std::errc() || end != name.data() + name.size() || name.empty()) return std::nullopt;
    return value;
}

}  // namespace

std::function<std::chrono::system_clock::time_point()>& MarloAds::Now() {
    static std::function<std::chrono::system_clock::time_point()> now = [] { return engine::WallClock::Now(); };
    return now;
}

void MarloAds::CacheAdPrefabs() {
    struct Slot {
        const char* name;
        engine::Prefab MarloAds::*field;
    };
    static constexpr Slot kSlots[] = {
        {"/IconAd", &MarloAds::IconAdPrefab},
        {"/BannerAd", &MarloAds::BannerAdPrefab},
        {"/InterstitialAd", &MarloAds::InterstitialAdPrefab},
        {"/InterstitialVideoAd", &MarloAds::InterstitialVideoAdPrefab},
        {"/NativeAd", &MarloAds::NativeAdPrefab},
        {"/NativeVideoAd", &MarloAds::NativeVideoAdPrefab},
        {"/VideoAd", &MarloAds::VideoAdPrefab},
    };
    for (const auto& slot : kSlots) {
        const std::string path =
            std::string(kPrefabFolder) + engine::EnumToString(SharedUtils::GameOrientation()) + slot.name;
        this->*slot.field = engine::Resources::LoadPrefab(path);
    }
}

void MarloAds::RequestIconAd() { RequestFormat(AdTypes::ICON); }
void MarloAds::RequestBanneAd() { RequestFormat(AdTypes::BANNER); }
void MarloAds::RequestInterstitialAd() { RequestFormat(AdTypes::INTERSTITIAL); }
void MarloAds::RequestInterstitialVideoAd() { RequestFormat(AdTypes::INTERSTITIALVIDEO); }
void MarloAds::RequestVideoAd() { RequestFormat(AdTypes::VIDEO); }
void MarloAds::RequestNativeAd() { RequestFormat(AdTypes::NATIVE); }
void MarloAds::RequestNativeVideoAd() { RequestFormat(AdTypes::NATIVEVIDEO); }

void MarloAds::RequestFormat(AdTypes adType) {
    auto format = Format(adType);
    if (!format) return;
    if (!isInitialized || format->list->empty()) {
        Initialize();
        return;
    }
    *format->ready = false;
    AdRequestHandler(adType);
}

std::optional<std::string> MarloAds::CachePath(const std::string& fileLink, int32_t project) {
    return CreativeCachePath(engine::Application::persistentDataPath(), fileLink, project);
}

void MarloAds::AdRequestHandler(AdTypes adType) {
    SetNextAdCounter(adType);
    AdData* entry = CurrentEntry(adType);
    if (!entry) return;

    std::vector<std::optional<std::string>> links;
    switch (adType) {
        case AdTypes::ICON:
        case AdTypes::BANNER:
            links = {entry->iconFileLink};
            break;
        case AdTypes::INTERSTITIAL:
        case AdTypes::NATIVE:
            Advance(entry->interstitialFileCounter, entry->interstitialFileLink);
            links = {LinkAt(entry->interstitialFileLink, entry->interstitialFileCounter), entry->iconFileLink};
            break;
        case AdTypes::VIDEO:
            Advance(entry->videoFileCounter, entry->videoFileLink);
            links = {LinkAt(entry->videoFileLink, entry->videoFileCounter)};
            break;
        case AdTypes::INTERSTITIALVIDEO:
            Advance(entry->interstitialVideoCounter, entry->interstitialVideoLink);
            Advance(entry->interstitialFileCounter, entry->interstitialFileLink);
            links = {LinkAt(entry->interstitialVideoLink, entry->interstitialVideoCounter),
                     LinkAt(entry->interstitialFileLink, entry->interstitialFileCounter), entry->iconFileLink};
            break;
        case AdTypes::NATIVEVIDEO:
            Advance(entry->interstitialVideoCounter, entry->interstitialVideoLink);
            links = {LinkAt(entry->interstitialVideoLink, entry->interstitialVideoCounter), entry->iconFileLink};
            break;
        default:
            return;
    }

    struct File {
        std::string address;
        std::string path;
    };
    std::vector<File> files;
    const std::string base = MarloURLs::AD_BASE();
    for (const auto& link : links) {
        if (!link || link->empty()) return;  // the entry lacks a creative this format needs
        auto address = CreativeDownloadURL(base, *link, entry->project);
        auto path = CachePath(*link, entry->project);
        if (!address || !path) {
            SharedUtils::ShowWarning_CW("Ignoring creative link outside project " + std::to_string(entry->project) +
                                        ": " + *link);
            return;
        }
        files.push_back({*address, *path});
    }

    const int totalFiles = static_cast<int>(files.size());
    for (const auto& file : files) {
        auto age = FileExists(file.path) ? FileAgeHours(file.path) : std::nullopt;
        if (age && IsFileFresh(*age)) AdRequestCompleted(adType, totalFiles);
        else StartCoroutine(AdDownloadHandler(file.address, file.path, adType, totalFiles));
    }
}

engine::Routine MarloAds::AdDownloadHandler(std::string downloadURL, std::string saveURL, AdTypes adType,
                                            int totalFiles) {
    std::string error;
    const std::string folder = std::filesystem::path(saveURL).parent_path().string();
    if (!storage::CreateFolders(folder, &error)) {
        SharedUtils::ShowWarning_CW("Ads download Failed. Cannot create " + folder + ": " + error);
        co_return;
    }
    auto request = web::Get(downloadURL);
    co_await *request;
    if (!request->succeeded()) {
        SharedUtils::ShowWarning_CW("Ads download Failed." + request->error());
        co_return;
    }
    const auto bytes = request->bytes();
    if (!storage::WriteFileAtomic(saveURL, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                                  &error)) {
        SharedUtils::ShowWarning_CW("Ads download Failed. Cannot write " + saveURL + ": " + error);
        co_return;
    }
    request.reset();
    co_await engine::WaitRealtime(1.0);
    AdRequestCompleted(adType, totalFiles);
    SharedUtils::ShowWarning_CW("Ads download Complete.");
}

void MarloAds::AdRequestCompleted(AdTypes adType, int TotalFiles) {
    auto format = Format(adType);
    if (!format) return;
    *format->filesCounter += 1;
    if (*format->filesCounter != TotalFiles) return;
    *format->ready = true;
    *format->filesCounter = 0;
    if (adType == AdTypes::VIDEO) OnVideoAdReady().Raise();
}

bool MarloAds::IsFileFresh(double hours) { return hours < kFreshHours; }

bool MarloAds::FileExists(const std::string& path) { return storage::Exists(path) && !storage::IsFolder(path); }

std::optional<double> MarloAds::FileAgeHours(const std::string& path) {
    auto created = engine::Outside::CreationTime(path);
    if (!created) return std::nullopt;
    const std::chrono::duration<double, std::ratio<3600>> age = Now()() - created->time;
    return age.count();
}

void MarloAds::CleanExtraAds() {
    const std::string& dataFolder = engine::Application::persistentDataPath();
    auto entries = storage::ListFolder(dataFolder);
    if (!entries) return;
    const std::vector<int32_t> promoted = projects.value_or(std::vector<int32_t>{});
    for (const auto& entry : *entries) {
        if (entry.kind != storage::EntryKind::Folder) continue;
        auto id = ParseFolderId(entry.name);
        if (!id || std::find(promoted.begin(), promoted.end(), *id) != promoted.end()) continue;
        std::string error;
        const std::string folder = (std::filesystem::path(dataFolder) / entry.name).string();
        if (!storage::DeleteFolder(folder, &error))
            SharedUtils::ShowWarning_CW("Cannot delete old creatives " + folder + ": " + error);
    }
}

}  // namespace Marlowood::MarloAds
