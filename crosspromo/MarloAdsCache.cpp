// The creative cache: request operations, downloads, readiness, clean-up and the view
// templates.
#include <algorithm>
#include <charconv>
#include <deque>
#include <filesystem>
#include <map>
#include <set>
#include <unordered_set>

#include "crosspromo/CreativeLinks.h"
#include "crosspromo/MarloAds.h"
#include "kit/core/SharedUtils.h"
#include "platform/engine/core/Application.h"
#include "platform/engine/core/OutsideInput.h"
#include "platform/engine/core/Resources.h"
#include "platform/engine/core/WallClock.h"
#include "platform/storage/Files.h"
#include "platform/web/WebService.h"

namespace Marlowood::MarloAds {

using Marlowood::Shared::SharedUtils;

namespace {

constexpr double kFreshHours = 168.0;

// The data folder's path of `path` relative to it; nullopt when `path` lies outside it.
std::optional<std::string> BelowDataFolder(const std::string& path) {
    // Both paths are compared as text after normalising, without touching the disk. Normalising
    // first matters: "<data>/5/../../x" becomes a path outside the folder, its relative form
    // starts with "..", and it is refused. An empty result means no relative path exists between
    // the two, for example when only one of them is absolute.
    const std::filesystem::path relative = std::filesystem::path(path).lexically_normal().lexically_relative(
        std::filesystem::path(engine::Application::persistentDataFolder()).lexically_normal());
    if (relative.empty() || *relative.begin() == "..") return std::nullopt;
    return relative.string();
}

struct ProjectFiles {
    std::string folder;
    std::uintmax_t bytes = 0;
    std::filesystem::file_time_type newest{};
};

// The regular files of one project folder (links are neither followed nor counted).
ProjectFiles MeasureProjectFolder(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    ProjectFiles files{folder.string()};
    std::error_code ec;
    // The default options do not descend into linked folders. An error ends the walk and keeps the
    // sum so far, so a folder that cannot be opened measures as 0 bytes.
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code statusError;
        if (!fs::is_regular_file(it->symlink_status(statusError))) continue;
        files.bytes += it->file_size(statusError);
        files.newest = std::max(files.newest, it->last_write_time(statusError));
    }
    return files;
}
constexpr const char* kTemplateFolder = "Marlowood/Tessel/MarloAds/Prefabs/";

// Advancing a creative counter wraps to 0 at the end of its array.
void Advance(int32_t& counter, const std::vector<std::string>& links) {
    // With three links the counter runs 0, 1, 2, 0. With one link it stays at 0, and with none it
    // also ends at 0, which LinkAt then answers with nullopt.
    counter += 1;
    if (counter >= static_cast<int32_t>(links.size())) counter = 0;
}

// An index outside the list gives nullopt, which AdRequestHandler treats like an entry that lacks
// the creative.
std::optional<std::string> LinkAt(const std::vector<std::string>& links, int32_t index) {
    if (index < 0 || index >= static_cast<int32_t>(links.size())) return std::nullopt;
    return links[static_cast<size_t>(index)];
}

// The whole name must be a number that fits 32 bits: "1002" gives 1002, while "1002a", an empty
// name and an overflowing one give nullopt. The cache clean-up relies on this to leave folders
// with other names alone.
std::optional<int32_t> ParseFolderId(const std::string& name) {
    int32_t value = 0;
    auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), value);
    if (ec != std::errc() || end != name.data() + name.size() || name.empty()) return std::nullopt;
    return value;
}

}  // namespace

// The clock is handed out by reference, so assigning to the result changes what FileAgeHours
// measures against from then on.
std::function<std::chrono::system_clock::time_point()>& MarloAds::Now() {
    static std::function<std::chrono::system_clock::time_point()> now = [] { return engine::WallClock::Now(); };
    return now;
}

void MarloAds::CacheAdPrefabs() {
    struct Slot {
        const char* name;
        // A pointer to member, so one loop can fill all the template fields of this object.
        engine::Template MarloAds::*field;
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
    // The orientation sits between the folder, which ends in a slash, and the slot name, which
    // begins with one. It is read during this call, so the templates stay those of that moment
    // until the method runs again.
    for (const auto& slot : kSlots) {
        const std::string path = std::string(kTemplateFolder) + engine::EnumToString(SharedUtils::GameOrientation()) + slot.name;
        this->*slot.field = engine::Resources::LoadTemplate(path);
    }
}

void MarloAds::RequestIconAd() { RequestFormat(AdTypes::ICON); }
void MarloAds::RequestBanneAd() { RequestFormat(AdTypes::BANNER); }
void MarloAds::RequestInterstitialAd() { RequestFormat(AdTypes::INTERSTITIAL); }
void MarloAds::RequestInterstitialVideoAd() { RequestFormat(AdTypes::INTERSTITIALVIDEO); }
void MarloAds::RequestVideoAd() { RequestFormat(AdTypes::VIDEO); }
void MarloAds::RequestNativeAd() { RequestFormat(AdTypes::NATIVE); }
void MarloAds::RequestNativeVideoAd() { RequestFormat(AdTypes::NATIVEVIDEO); }

// Common path of the seven request operations. Without a processed creative list, or with no
// project for the format, it asks for a start instead and leaves the ready flag as it was.
void MarloAds::RequestFormat(AdTypes adType) {
    auto format = Format(adType);
    if (!format) return;
    if (!isInitialized || format->list->empty()) {
        Initialize();
        return;
    }
    *format->ready = false;
    // The ready flag has to be cleared before this call: when every file is fresh in the cache,
    // the handler sets it again before returning, and clearing it afterwards would lose that.
    AdRequestHandler(adType);
    DecodeReadyImagesAhead();  // what the format showed last is no longer kept
}

std::optional<std::string> MarloAds::CachePath(const std::string& fileLink, int32_t project) {
    return CreativeCachePath(engine::Application::persistentDataFolder(), fileLink, project);
}

// Moves the format to its next entry, picks that entry's next creatives and either counts each
// file as present or starts its download. All links are checked before the first file is handled,
// so a bad link cannot leave a request half started.
void MarloAds::AdRequestHandler(AdTypes adType) {
    SetNextAdCounter(adType);
    AdData* entry = CurrentEntry(adType);
    if (!entry) return;

    // Order matters here: for the formats with a video its link comes first, because the size cap
    // below is chosen by position.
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
        std::size_t maxBytes;
    };
    std::vector<File> files;
    const std::string base = MarloURLs::AD_BASE();
    // The first link of the video formats is the video; every other one is an image.
    const bool leadsWithVideo =
        adType == AdTypes::VIDEO || adType == AdTypes::INTERSTITIALVIDEO || adType == AdTypes::NATIVEVIDEO;
    for (const auto& link : links) {
        if (!link || link->empty()) return;  // the entry lacks a creative this format needs
        auto address = CreativeDownloadURL(base, *link, entry->project);
        auto path = CachePath(*link, entry->project);
        if (!address || !path) {
            SharedUtils::ShowWarning_CW("Ignoring creative link outside project " + std::to_string(entry->project) + ": " +
                                        *link);
            return;
        }
        // Any unusable link has already returned, so an empty list means this is the first link.
        // INTERSTITIALVIDEO thus gets caps of 16 MiB for the video and 4 MiB each for the image
        // and the icon.
        const bool video = leadsWithVideo && files.empty();
        files.push_back({*address, *path, video ? MaxVideoBytes : MaxImageBytes});
    }

    const int totalFiles = static_cast<int>(files.size());
    for (const auto& file : files) {
        // A missing file and one whose age cannot be told both give no age, and both are
        // downloaded.
        auto age = FileExists(file.path) ? FileAgeHours(file.path) : std::nullopt;
        if (age && IsFileFresh(*age)) AdRequestCompleted(adType, totalFiles);
        else StartRoutine(AdDownloadHandler(file.address, file.path, adType, totalFiles, file.maxBytes));
    }
}

// The strings are taken by value because the routine is suspended across frames, long after the
// locals of AdRequestHandler they came from are gone.
engine::Routine MarloAds::AdDownloadHandler(std::string downloadURL, std::string saveURL, AdTypes adType, int totalFiles,
                                            std::size_t maxBytes) {
    std::string error;
    const std::string& dataFolder = engine::Application::persistentDataFolder();
    // Reached below the data folder through real folders only: a link placed there for a
    // project's folder is refused, not followed out of it.
    const auto relative = BelowDataFolder(saveURL);
    // For a relative path of "1002/a.jpg" the folder to create is "1002", and the slot claims the
    // first component, also "1002". With deeper links the two differ: the claim stays on the
    // project's folder.
    const std::string folder = relative ? std::filesystem::path(*relative).parent_path().string() : std::string();
    // The project's folder stays while this download may write into it.
    DownloadSlot slot(downloads_, relative ? std::filesystem::path(*relative).begin()->string() : std::string());
    if (!relative || !storage::CreateFoldersBelow(dataFolder, folder, &error)) {
        SharedUtils::ShowWarning_CW("Ads download Failed. Cannot create the folder of " + saveURL + ": " + error);
        co_return;
    }
    // Downloads in flight hold their replies in memory: together they stay within a budget.
    // One that would not fit waits its turn (in request order) rather than failing.
    if (!slot.Enter(std::min(maxBytes, MaxDownloadBytesHeld))) {
        // The slot lives in the routine's frame, so this pointer stays valid while the routine is
        // suspended. Admitted takes the room itself when it answers true, so nothing can claim it
        // in between.
        DownloadSlot* waiting = &slot;
        co_await engine::WaitUntil([waiting] { return waiting->Admitted(); });
    }
    auto request = web::Get(downloadURL, maxBytes, downloadBudget_);
    co_await *request;
    // A failure ends the routine without AdRequestCompleted, so the file is not counted. The
    // slot's destructor gives back the room and the folder claim.
    if (!request->succeeded()) {
        SharedUtils::ShowWarning_CW("Ads download Failed." + request->error());
        co_return;
    }
    const auto bytes = request->bytes();
    if (!storage::WriteFileAtomicBelow(dataFolder, *relative,
                                       std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), &error)) {
        SharedUtils::ShowWarning_CW("Ads download Failed. Cannot write " + saveURL + ": " + error);
        co_return;
    }
    // The request is dropped before its room is given back, and both happen before the wait below,
    // so a queued download need not sit through that second. The folder claim lasts until the
    // routine ends.
    request.reset();
    slot.ReleaseRoom();
    KeepCacheWithinBudget(*relative);
    co_await engine::WaitRealtime(1.0);
    AdRequestCompleted(adType, totalFiles);
    SharedUtils::ShowWarning_CW("Ads download Complete.");
}

MarloAds::DownloadSlot::DownloadSlot(std::shared_ptr<Downloads> downloads, std::string folder)
    : downloads_(std::move(downloads)), folder_(std::move(folder)) {
    // Counted rather than flagged, since several downloads may write into one project's folder. An
    // empty name, used for a path outside the data folder, claims nothing.
    if (!folder_.empty()) downloads_->folders[folder_] += 1;
}

MarloAds::DownloadSlot::~DownloadSlot() {
    // A ticket is nonzero only while queued. One left behind at the front would block every
    // download after it, since only the front may enter.
    if (ticket_) std::erase(downloads_->waiting, ticket_);
    ReleaseRoom();
    if (folder_.empty()) return;
    // The key itself must go at zero, because ProjectFoldersInUse takes each key as in use without
    // looking at its count.
    if (auto it = downloads_->folders.find(folder_); it != downloads_->folders.end() && --it->second <= 0)
        downloads_->folders.erase(it);
}

// A newcomer queues behind others even if it would fit. With 32 MiB reserved and a 16 MiB video
// waiting, a 4 MiB image waits too; otherwise small files could keep overtaking the video.
bool MarloAds::DownloadSlot::Enter(std::size_t room) {
    wanted_ = room;
    if (downloads_->waiting.empty() && Fits()) {
        Take();
        return true;
    }
    // Incremented first, so tickets start at 1 and 0 can mean "not queued".
    ticket_ = ++downloads_->nextTicket;
    downloads_->waiting.push_back(ticket_);
    return false;
}

bool MarloAds::DownloadSlot::Admitted() {
    if (downloads_->waiting.empty() || downloads_->waiting.front() != ticket_ || !Fits()) return false;
    downloads_->waiting.pop_front();
    ticket_ = 0;
    Take();
    return true;
}

// The limit is inclusive: two videos and two images reserve 16 + 16 + 4 + 4 = 40 MiB and fit. The
// caller cuts its wish to the limit, so any download fits once nothing is reserved; a larger wish
// would hold up the queue for good.
bool MarloAds::DownloadSlot::Fits() const { return downloads_->reserved + wanted_ <= MaxDownloadBytesHeld; }

void MarloAds::DownloadSlot::Take() {
    downloads_->reserved += wanted_;
    held_ = wanted_;
}

// Zeroing the held amount makes a second call harmless, which the destructor needs after an early
// release. A download that was never admitted holds 0 as well.
void MarloAds::DownloadSlot::ReleaseRoom() {
    downloads_->reserved -= held_;
    held_ = 0;
}

std::set<std::string> MarloAds::ProjectFoldersInUse() {
    std::set<std::string> used;
    for (AdTypes type : {AdTypes::ICON, AdTypes::BANNER, AdTypes::INTERSTITIAL, AdTypes::INTERSTITIALVIDEO, AdTypes::VIDEO,
                         AdTypes::NATIVE, AdTypes::NATIVEVIDEO})
        if (const AdData* entry = CurrentEntry(type)) used.insert(std::to_string(entry->project));
    for (const auto& [folder, count] : downloads_->folders) used.insert(folder);
    return used;
}

void MarloAds::KeepCacheWithinBudget(const std::string& justWritten) {
    namespace fs = std::filesystem;
    const std::string& dataFolder = engine::Application::persistentDataFolder();
    auto entries = storage::ListFolder(dataFolder);
    if (!entries) return;
    std::vector<ProjectFiles> projectsOnDisk;
    std::uintmax_t total = 0;
    for (const auto& entry : *entries) {
        // Folders whose names are not numbers are neither measured nor removed.
        if (entry.kind != storage::EntryKind::Folder || !ParseFolderId(entry.name)) continue;
        projectsOnDisk.push_back(MeasureProjectFolder(fs::path(dataFolder) / entry.name));
        // The bare name replaces the full path so that it can be compared with the names in the
        // keep set.
        projectsOnDisk.back().folder = entry.name;
        total += projectsOnDisk.back().bytes;
    }
    if (total <= MaxCacheBytes) return;
    // The projects whose files are oldest go first. What a format shows or waits on, and where
    // a download is writing, stays: removing it would leave that format with nothing to show.
    std::set<std::string> keep = ProjectFoldersInUse();
    keep.insert(fs::path(justWritten).begin()->string());
    std::sort(projectsOnDisk.begin(), projectsOnDisk.end(),
              [](const ProjectFiles& a, const ProjectFiles& b) { return a.newest < b.newest; });
    for (const ProjectFiles& project : projectsOnDisk) {
        // Stops as soon as the total fits: from 150 MiB, removing a project of 30 MiB leaves 120
        // and ends the loop. Kept projects are skipped, so the total may still be over budget at
        // the end.
        if (total <= MaxCacheBytes) break;
        if (keep.count(project.folder)) continue;
        std::string error;
        const std::string folder = (fs::path(dataFolder) / project.folder).string();
        if (!storage::DeleteFolder(folder, &error)) {
            SharedUtils::ShowWarning_CW("Cannot delete old creatives " + folder + ": " + error);
            // The total is not reduced for a folder that could not be deleted, so the loop goes on
            // to other projects to make up for it.
            continue;
        }
        total -= project.bytes;
        SharedUtils::ShowWarning_CW("Creative cache over its budget of " + std::to_string(MaxCacheBytes) +
                                    " bytes: removed the creatives of project " + project.folder);
    }
}

// Called once per file that is in the cache, from the handler directly or at the end of a
// download. An interstitial needs two calls, image and icon; the second one makes it ready and
// resets the counter for the next request.
void MarloAds::AdRequestCompleted(AdTypes adType, int TotalFiles) {
    auto format = Format(adType);
    if (!format) return;
    *format->filesCounter += 1;
    if (*format->filesCounter != TotalFiles) return;
    *format->ready = true;
    *format->filesCounter = 0;
    // Runs after the flag is set, because it looks at the formats that are ready. The video
    // callbacks come last, so listeners find the flag and the counter already settled.
    DecodeReadyImagesAhead();
    if (adType == AdTypes::VIDEO) OnVideoAdReady().Raise();
}

// The limit itself is stale: 167.9 hours is fresh, 168.0 is fetched again.
bool MarloAds::IsFileFresh(double hours) { return hours < kFreshHours; }

bool MarloAds::FileExists(const std::string& path) {
    // Only a regular file counts, never a link (nor one reached through a linked folder).
    if (auto relative = BelowDataFolder(path))
        return storage::IsRegularFileBelow(engine::Application::persistentDataFolder(), *relative);
    // Outside the data folder only the last component is checked for being a link. The error code
    // keeps a missing path from throwing; it simply reads as no file.
    std::error_code ec;
    return std::filesystem::is_regular_file(std::filesystem::symlink_status(path, ec));
}

std::optional<double> MarloAds::FileAgeHours(const std::string& path) {
    auto created = engine::Outside::CreationTime(path);
    if (!created) return std::nullopt;
    // A floating-point duration in units of 3600 seconds keeps fractions: 90 minutes gives 1.5.
    const std::chrono::duration<double, std::ratio<3600>> age = Now()() - created->time;
    return age.count();
}

void MarloAds::CleanExtraAds() {
    const std::string& dataFolder = engine::Application::persistentDataFolder();
    auto entries = storage::ListFolder(dataFolder);
    if (!entries) return;
    std::unordered_set<int32_t> promoted;
    // The project list must be set before this runs: without it the set stays empty and every
    // folder with a numeric name is removed.
    if (projects) promoted.insert(projects->begin(), projects->end());
    for (const auto& entry : *entries) {
        if (entry.kind != storage::EntryKind::Folder) continue;
        auto id = ParseFolderId(entry.name);
        if (!id || promoted.count(*id)) continue;
        std::string error;
        const std::string folder = (std::filesystem::path(dataFolder) / entry.name).string();
        if (!storage::DeleteFolder(folder, &error))
            SharedUtils::ShowWarning_CW("Cannot delete old creatives " + folder + ": " + error);
    }
}

}  // namespace Marlowood::MarloAds
