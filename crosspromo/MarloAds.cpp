// The service's start: the project-list and creative-list requests and the tables built
// from their replies.
#include "crosspromo/MarloAds.h"

#include <algorithm>
#include <unordered_map>

#include "crosspromo/MarloAdsHost.h"
#include "crosspromo/MarloUtils.h"
#include "kit/core/JsonHelper.h"
#include "kit/core/SharedUtils.h"
#include "platform/engine/core/Reflection.h"
#include "platform/engine/core/SceneManager.h"
#include "platform/web/WebService.h"

namespace Marlowood::MarloAds {

using Marlowood::Shared::SharedUtils;

namespace {

// One pass over the text: replacing in place would move the rest of a long line for every
// occurrence.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
    std::string out;
    out.reserve(text.size());
    size_t copied = 0;
    // The search resumes behind the last match in the source text, so inserted text is never
    // searched again. With "Id" to "Project", {"Id":5} matches at 2: {" is copied, Project added,
    // copied becomes 4 and the tail ":5} follows. `from` must not be empty, or copied would not
    // advance.
    for (size_t at = text.find(from); at != std::string_view::npos; at = text.find(from, copied)) {
        out.append(text.substr(copied, at - copied));
        out.append(to);
        copied = at + from.size();
    }
    out.append(text.substr(copied));
    return out;
}

// Positions are added in increasing order, so one already there is the last one.
void AddOnce(std::vector<int32_t>& list, int32_t position) {
    // Two interstitial records of the project at position 3 thus leave a single 3 in the list, and
    // rotation does not favour projects with more files.
    if (list.empty() || list.back() != position) list.push_back(position);
}

}  // namespace

std::string MarloURLs::AD_BASE() { return SharedUtils::BackendAddress("/marloads/ads/"); }
std::string MarloURLs::FETCH_CROSSPROMO() { return SharedUtils::BackendAddress("/marloads/scripts/fetchcpproject.php"); }
std::string MarloURLs::FETCH_CROSSPROMO_AD() { return SharedUtils::BackendAddress("/marloads/scripts/fetchcpadurl.php"); }

// The list is built on the first call, so listeners can be added before any service exists and
// static construction order does not matter.
engine::CallbackList<>& MarloAds::OnAdsInitialized() {
    static engine::CallbackList<> list;
    return list;
}
engine::CallbackList<>& MarloAds::OnAdsInitializeFailed() {
    static engine::CallbackList<> list;
    return list;
}
engine::CallbackList<>& MarloAds::OnVideoAdReady() {
    static engine::CallbackList<> list;
    return list;
}
engine::CallbackList<AdTypes>& MarloAds::OnAdDisplayed() {
    static engine::CallbackList<AdTypes> list;
    return list;
}

void MarloAds::Fields(engine::FieldList<MarloAds>& f) {
    f.Method("Initialize", &MarloAds::Initialize)
        .Method("ShowIconAd", &MarloAds::ShowIconAd)
        .Method("ShowBannerAd", &MarloAds::ShowBannerAd)
        .Method("ShowVideoAd", &MarloAds::ShowVideoAd);
}

// The scene-change list outlives this component, so its entry is taken out here.
void MarloAds::OnDestroy() {
    RemovePendingVideoShow();
    if (sceneChangedSubscription_) engine::SceneManager::activeSceneChanged().Remove(*sceneChangedSubscription_);
    sceneChangedSubscription_.reset();
}

// The guard turns true only once ConfigureBaseAds has both replies. A call after a failed start is
// therefore a retry, and a call while requests are in flight starts a second chain, which
// ConfigureBaseAds has to sort out.
void MarloAds::Initialize() {
    if (isInitialized) return;
    CacheAdPrefabs();
    StartRoutine(FetchProjectsMeta());
    // One subscription is enough however often the start runs again.
    if (sceneChangedSubscription_) engine::SceneManager::activeSceneChanged().Remove(*sceneChangedSubscription_);
    // The callback holds a Ref instead of a bare this and asks it at each scene change, so it does
    // nothing once the component is gone.
    engine::Ref<MarloAds> self(this);
    sceneChangedSubscription_ =
        engine::SceneManager::activeSceneChanged().Add([self](const engine::Scene& current, const engine::Scene& next) {
            if (MarloAds* service = self.Get()) service->OnSceneChanged(current, next);
        });
}

// First half of the start: gets the project ids and promotional lines, then hands both to
// ConfigureBaseAds. Each early exit raises OnAdsInitializeFailed, so listeners are not left
// waiting.
engine::Routine MarloAds::FetchProjectsMeta() {
    if (SharedUtils::ProjectID == -1) {
        SharedUtils::ShowError_CW("Project Id Not Created. Sync Project First");
        OnAdsInitializeFailed().Raise();
        co_return;
    }
    web::Form form;
    form.AddField("ProjectId", SharedUtils::ProjectID);
    form.AddField("Signature", SharedUtils::Signature);
    form.AddField("Platform", engine::EnumToString(SharedUtils::Platform));
    form.AddField("Brand", engine::EnumToString(SharedUtils::Brand));
    form.AddField("Category", engine::EnumToString(SharedUtils::Category));
    auto request = web::Post(MarloURLs::FETCH_CROSSPROMO(), form);
    co_await *request;

    if (!request->succeeded()) {
        SharedUtils::ShowError_CW(request->error());
        OnAdsInitializeFailed().Raise();
        co_return;
    }
    std::vector<int32_t> projectIds;
    std::vector<PromoText> promoTexts;
    if (!ReadProjectList(request->text(), projectIds, promoTexts)) {
        OnAdsInitializeFailed().Raise();
        co_return;
    }
    // The member takes a copy because the local list is moved into the next routine below.
    projects = projectIds;
    request.reset();
    StartRoutine(ConfigureBaseAds(std::move(projectIds), std::move(promoTexts)));
}

// The parameters are taken by value on purpose: the routine suspends at co_await, and references
// to the caller's locals would dangle by the time it resumes.
engine::Routine MarloAds::ConfigureBaseAds(std::vector<int32_t> projectIds, std::vector<PromoText> promoTxt) {
    web::Form form;
    // Field names count from 1: ids 12 and 40 are sent as ProjectId1=12 and ProjectId2=40, with
    // Count=2.
    for (size_t i = 0; i < projectIds.size(); ++i) form.AddField("ProjectId" + std::to_string(i + 1), projectIds[i]);
    form.AddField("Signature", SharedUtils::Signature);
    form.AddField("Platform", engine::EnumToString(SharedUtils::Platform));
    form.AddField("Count", static_cast<int>(projectIds.size()));
    auto request = web::Post(MarloURLs::FETCH_CROSSPROMO_AD(), form);
    co_await *request;

    if (!request->succeeded()) {
        SharedUtils::ShowError_CW(request->error());
        OnAdsInitializeFailed().Raise();
        co_return;
    }
    std::vector<CrossPromoURL> url;
    if (!ReadCreativeList(request->text(), url)) {
        OnAdsInitializeFailed().Raise();
        co_return;
    }
    request.reset();
    // A second start that overlapped the first must not build the tables twice.
    if (isInitialized) co_return;

    // There is no suspension between the check above and setting the flag, so an overlapping start
    // cannot slip in between. The flag is also set before OnAdsInitialized is raised, so a
    // listener that asks IsInitialized gets true.
    BuildAdTables(projectIds, promoTxt, url);
    isInitialized = true;
    ShuffleAdCounters();
    CleanExtraAds();
    // BuildAdTables adds an entry even for a project without creatives, so this tests for an empty
    // project list, not for missing files. Neither event is raised here, and the flag stays set,
    // so Initialize will not ask again.
    if (adData.empty()) {
        SharedUtils::ShowWarning_CW("No Ids Fetched. Please check the server");
        co_return;
    }
    OnAdsInitialized().Raise();

    MarloAdsHost& host = MarloAdsHost::Current();
    if (host.IsFormatEnabled(AdTypes::ICON)) RequestIconAd();
    if (host.IsFormatEnabled(AdTypes::BANNER)) RequestBanneAd();
    if (host.IsFormatEnabled(AdTypes::INTERSTITIAL)) RequestInterstitialAd();
    if (host.IsFormatEnabled(AdTypes::INTERSTITIALVIDEO)) RequestInterstitialVideoAd();
    if (host.IsFormatEnabled(AdTypes::VIDEO)) RequestVideoAd();
    if (host.IsFormatEnabled(AdTypes::NATIVE)) RequestNativeAd();
    if (host.IsFormatEnabled(AdTypes::NATIVEVIDEO)) RequestNativeVideoAd();
}

// Expects the ids as JSON on the first line and the promotional lines as JSON on the second. On
// failure projectIds is left as it was; on success its old content is replaced.
bool MarloAds::ReadProjectList(const std::string& text, std::vector<int32_t>& projectIds, std::vector<PromoText>& promoTexts) {
    const auto pieces = SplitAt(text, '\n');
    std::vector<std::string> lines(pieces.begin(), pieces.end());
    lines[0] = ReplaceIdMembers(std::move(lines[0]));
    // This answer ends the start without a log line of its own; the caller raises the failure
    // event.
    if (text.find("No Promo Message Synced") != std::string::npos) return false;
    std::vector<CrossPromoId> ids;
    // This reason stands when the line count fails, because short-circuiting then skips both
    // parses and never touches lines[1].
    std::string why = "fewer than two lines";
    // Promoted games' names and lines are authored text ("Sorry Knights"), so the error words
    // are looked for only in a reply that is not the expected records: the back end's own
    // errors are plain text.
    if (lines.size() < 2 || !Shared::JsonHelper::TryFromJson(lines[0], ids, &why) ||
        !Shared::JsonHelper::TryFromJson(lines[1], promoTexts, &why)) {
        if (!SharedUtils::HasError_CW(text)) SharedUtils::ShowDebug_CW("Cross-promotion project list unreadable (" + why + ")");
        // A failed parse may have filled part of the list, so nothing of it is passed on.
        promoTexts.clear();
        return false;
    }
    projectIds.clear();
    for (const auto& id : ids) projectIds.push_back(id.Project);
    return true;
}

bool MarloAds::ReadCreativeList(const std::string& text, std::vector<CrossPromoURL>& url) {
    std::string why;
    // Names and store links are authored text: only a reply that is not the expected records
    // is tested for the error words.
    if (Shared::JsonHelper::TryFromJson(text, url, &why)) return true;
    // The caller gets an empty list rather than whatever was read before the parse failed.
    url.clear();
    if (SharedUtils::HasError_CW(text)) SharedUtils::ShowError_CW(text);
    else SharedUtils::ShowDebug_CW("Cross-promotion creative list unreadable (" + why + ")");
    return false;
}

// Turns the replies into adData and the format lists, which hold positions in adData, not project
// ids. With projects 12 and 40 and one icon file for 40, adData gets two entries and IconAds and
// BannerAds each get 1. Positions count from 0, so adData must be empty on entry; the
// isInitialized check in ConfigureBaseAds sees to that.
void MarloAds::BuildAdTables(const std::vector<int32_t>& projectIds, const std::vector<PromoText>& promoTxt,
                             const std::vector<CrossPromoURL>& url) {
    // Each project's records and lines in reply order, indexed once, so the tables take one
    // pass over each reply instead of one per project.
    std::unordered_map<int32_t, std::vector<const CrossPromoURL*>> recordsOf;
    recordsOf.reserve(projectIds.size());
    // The maps keep pointers into the two replies, so neither vector may change while the tables
    // are built.
    for (const auto& record : url) recordsOf[record.Project].push_back(&record);
    std::unordered_map<int32_t, std::vector<const std::string*>> messagesOf;
    for (const auto& line : promoTxt) messagesOf[line.Project].push_back(&line.PromoMessage);

    adData.reserve(adData.size() + projectIds.size());
    for (size_t i = 0; i < projectIds.size(); ++i) {
        const int32_t id = projectIds[i];
        const auto position = static_cast<int32_t>(i);
        AdData entry;
        entry.project = id;
        auto records = recordsOf.find(id);
        // A project without records still gets its entry below, with no name or links, which keeps
        // positions in step with projectIds. Where a key exists its vector has at least one
        // record, so front() is valid.
        if (records != recordsOf.end()) {
            const CrossPromoURL& first = *records->second.front();
            entry.name = first.Name;
            entry.downloadLink = first.DownloadLink;
            // promoMessage stays nullopt when the project has no lines, so it is never an engaged
            // but empty list here.
            if (auto lines = messagesOf.find(id); lines != messagesOf.end()) {
                entry.promoMessage.emplace();
                for (const std::string* line : lines->second) entry.promoMessage->push_back(*line);
            }
            for (const CrossPromoURL* record : records->second) {
                const bool hasFile = !record->FileLink.empty();
                // One creative type can feed two formats: 1 serves icon and banner, 2 interstitial
                // and native, 7 both interstitial video and native video, while 4 serves video
                // alone. An empty link is still stored, but only a record with a file puts the
                // project into a format's list.
                switch (record->AdType) {
                    case 1:
                        entry.iconFileLink = record->FileLink;
                        if (hasFile) {
                            AddOnce(IconAds, position);
                            AddOnce(BannerAds, position);
                        }
                        break;
                    case 2:
                        entry.interstitialFileLink.push_back(record->FileLink);
                        if (hasFile) {
                            AddOnce(InterstitialAds, position);
                            AddOnce(NativeAds, position);
                        }
                        break;
                    case 4:
                        entry.videoFileLink.push_back(record->FileLink);
                        if (hasFile) AddOnce(VideoAds, position);
                        break;
                    case 7:
                        entry.interstitialVideoLink.push_back(record->FileLink);
                        if (hasFile) {
                            AddOnce(InterstitialVideoAds, position);
                            AddOnce(NativeVideoAds, position);
                        }
                        break;
                    // Records of other types are skipped, so an unfamiliar type does not spoil the
                    // rest of the reply.
                    default:
                        break;
                }
            }
        }
        adData.push_back(std::move(entry));
    }
}

// Works on the raw text before parsing, so that [{"Id":12}] fits the record's Project member. It
// is case-sensitive and replaces each "Id" in the line, values included; ReadProjectList passes
// only the first line, so promotional texts are not altered.
std::string MarloAds::ReplaceIdMembers(std::string firstLine) {
    if (firstLine.find("Id") == std::string::npos) return firstLine;
    return ReplaceAll(firstLine, "Id", "Project");
}

// Links come back in reply order, empty ones included, as BuildAdTables stores them; a project
// without a match gives an empty list.
std::vector<std::string> MarloAds::GetLinks(int32_t project, int32_t adType, const std::vector<CrossPromoURL>& url) {
    std::vector<std::string> links;
    for (const auto& record : url)
        if (record.AdType == adType && record.Project == project) links.push_back(record.FileLink);
    return links;
}

// Returns nullopt instead of an empty list when no line belongs to the project, matching how
// BuildAdTables leaves promoMessage unset.
std::optional<std::vector<std::string>> MarloAds::GetPromoMessages(int32_t project, const std::vector<PromoText>& promoText) {
    std::vector<std::string> messages;
    for (const auto& line : promoText)
        if (line.Project == project) messages.push_back(line.PromoMessage);
    if (messages.empty()) return std::nullopt;
    return messages;
}

}  // namespace Marlowood::MarloAds
