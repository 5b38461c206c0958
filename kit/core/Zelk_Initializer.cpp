/*
 * Runs two start-up requests against the back end, one after the other, and turns their replies
 * into settings. Start publishes the authored settings to SharedUtils and launches the project
 * request; only a readable project record goes on to override the settings, publish them again,
 * launch the placements request and call the initializeTessel hook. Each reply is screened for
 * error words, then parsed, then applied, so an early exit leaves the values in force untouched.
 */
#include "kit/core/Zelk_Initializer.h"

#include <memory>
#include <vector>

#include "kit/core/JsonHelper.h"
#include "kit/core/ServiceHooks.h"
#include "kit/core/SharedUtils.h"
#include "kit/core/ZelkSettings.h"
#include "platform/engine/core/Application.h"
#include "platform/engine/core/JsonRecord.h"
#include "platform/web/Form.h"
#include "platform/web/WebService.h"

namespace Marlowood::Zelkora {

using Shared::SharedUtils;

namespace {
constexpr const char* kNotAssigned = "Project Id hasn't been assigned. Please sync this project !";

// "<text><id> - Platform: <platform>"
std::string WithProject(std::string_view text) {
    // With project id 12, a text ending in "Project ID: " continues as "12 - Platform: " and the
    // platform's name. The platform is the record's, so UDP is logged as itself.
    const ZelkSettings& s = ZelkSettings::Instance();
    return std::string(text) + std::to_string(s.ProjectID) + " - Platform: " + engine::EnumToString(s.Platform);
}

// Every placement record converted, names matched exactly; none when one name is unknown.
std::optional<std::vector<AdPlacements>> ToPlacements(const std::vector<AdPlacementsServer>& records) {
    std::vector<AdPlacements> out;
    out.reserve(records.size());
    // No records give an empty list, not nullopt, and the caller applies that list like any other.
    for (const AdPlacementsServer& r : records) {
        auto name = engine::EnumFromString<Shared::PlacementNames>(r.Placement);
        auto type = engine::EnumFromString<Shared::PlacementTypes>(r.PlacementType);
        // One failed lookup also discards the records already converted, so a caller never gets
        // part of a list.
        if (!name || !type) {
            SharedUtils::ShowError_Zelk("Unknown ad placement \"" + r.Placement + "\" of type \"" + r.PlacementType +
                                        "\" in the server's placements; keeping the project's own");
            return std::nullopt;
        }
        out.emplace_back(r.Use != 0, *name, *type);
    }
    return out;
}

// The project's request to `path`; none, after a log line, while the project has no id.
// Only the project record request names the app version.
std::unique_ptr<web::WebRequest> PostProjectRequest(const char* path, bool withVersion) {
    const ZelkSettings& settings = ZelkSettings::Instance();
    // Only -1 stops the request; any other id, 0 included, is posted.
    if (settings.ProjectID == -1) {
        SharedUtils::ShowError_Zelk(kNotAssigned);
        return nullptr;
    }
    web::Form form;
    form.AddField("ProjectId", settings.ProjectID);
    form.AddField("Signature", settings.UserSignature);
    if (withVersion) form.AddField("Version", engine::Application::version());
    // Taken from the record and not from SharedUtils, so the back end is told UDP where the shared
    // copy says Google.
    form.AddField("Platform", engine::EnumToString(settings.Platform));
    return web::Post(SharedUtils::BackendAddress(path), form);
}
}  // namespace

void Zelk_Initializer::ZelkVariables::Fields(engine::FieldList<ZelkVariables>& f) {
    // The logging key is "EnableLog" here, while the settings record spells it "EnableLogs".
    f.Add("TestAds", &ZelkVariables::TestAds)
        .Add("ShowAds", &ZelkVariables::ShowAds)
        .Add("ShowCrossPromo", &ZelkVariables::ShowCrossPromo)
        .Add("EnableLog", &ZelkVariables::EnableLog)
        .Add("CampaignType", &ZelkVariables::CampaignType)
        .Add("CampaignOverride", &ZelkVariables::CampaignOverride);
}

void Zelk_Initializer::NetworkServerDataFetch::Fields(engine::FieldList<NetworkServerDataFetch>& f) {
    f.Add("Placement", &NetworkServerDataFetch::Placement)
        .Add("IterationType", &NetworkServerDataFetch::IterationType)
        .Add("Adtype", &NetworkServerDataFetch::Adtype)
        .Add("SortIndex", &NetworkServerDataFetch::SortIndex)
        .Add("Network", &NetworkServerDataFetch::Network)
        .Add("NetworkListId", &NetworkServerDataFetch::NetworkListId);
}

// The error words are tested before parsing, so a plain-text refusal is logged as not synced
// instead of as unreadable. A reply of "{}" passes both steps and yields the defaults: ShowAds
// true, the other switches false and both campaign numbers 0.
std::optional<Zelk_Initializer::ZelkVariables> Zelk_Initializer::ReadProjectReply(const std::string& text) {
    if (SharedUtils::HasError_Zelk(text)) {
        SharedUtils::ShowError_Zelk(WithProject("Project record not synced to server for Project ID: "));
        return std::nullopt;
    }
    ZelkVariables record;
    if (!engine::FromJsonText(text, record, nullptr, "project record")) {
        SharedUtils::ShowError_Zelk(WithProject("Project record from the server is not readable for Project ID: "));
        return std::nullopt;
    }
    return record;
}

// Lower-cased, "LevelFailed" contains "failed", so the full test would refuse a valid list.
// "sorry", "invalid" and "mismatch" still refuse the reply.
std::optional<std::vector<AdPlacements>> Zelk_Initializer::ReadPlacementsReply(const std::string& text) {
    // "failed" is skipped: a placement is named LevelFailed.
    if (SharedUtils::HasError_Zelk(text, true)) {
        SharedUtils::ShowError_Zelk(WithProject("Project ad placements were not synced to server for Project ID: "));
        return std::nullopt;
    }
    std::vector<AdPlacementsServer> records;
    std::string why;
    if (!Shared::JsonHelper::TryFromJson(text, records, &why)) {
        SharedUtils::ShowError_Zelk(
            WithProject("Project ad placements from the server are not readable (" + why + ") for Project ID: "));
        return std::nullopt;
    }
    return ToPlacements(records);
}

void Zelk_Initializer::Start() {
    // Comes first because the log functions print only while the shared EnableLogs is on; without
    // it, errors of the first fetch would follow the built-in false.
    ZelkSettings::OverrideSharedData();
    StartRoutine(FetchProjectData());
}

engine::Routine Zelk_Initializer::FetchProjectData() {
    std::unique_ptr<web::WebRequest> request = PostProjectRequest(ProjectPath, true);
    // The missing id is already logged. Leaving here also means that neither the placements
    // request nor the hook is started.
    if (!request) co_return;
    // The routine is suspended here while its local `request` keeps the request object alive.
    co_await *request;

    if (!request->succeeded()) {
        SharedUtils::ShowError_Zelk(request->error());
        co_return;
    }
    std::optional<ZelkVariables> read = ReadProjectReply(request->text());
    if (!read) co_return;
    const ZelkVariables record = *read;
    request.reset();
    // Writes all six values, including those the reply left out: a reply without ShowAds turns
    // advertisements on, whatever was authored.
    ZelkSettings::OverrideProjectSettings(record.TestAds, record.ShowAds, record.ShowCrossPromo, record.EnableLog,
                                          static_cast<CampaignType>(record.CampaignType),
                                          static_cast<CampaignType>(record.CampaignOverride));
    // Still the earlier logging switch: the new one reaches the shared data just below.
    SharedUtils::ShowMessage_Zelk(WithProject("Project record fetched from server for Project ID: "));
    ZelkSettings::OverrideSharedData();
    // Follows the second publish, so the log lines of this fetch obey the new switch. It is not
    // awaited, so the hook below cannot count on the server's placements being in place.
    StartRoutine(FetchProjectPlacements());
    if (Hooks().initializeTessel) Hooks().initializeTessel();
}

engine::Routine Zelk_Initializer::FetchProjectPlacements() {
    std::unique_ptr<web::WebRequest> request = PostProjectRequest(PlacementsPath, false);
    if (!request) co_return;
    co_await *request;

    if (!request->succeeded()) {
        SharedUtils::ShowError_Zelk(request->error());
        co_return;
    }
    auto placements = ReadPlacementsReply(request->text());
    request.reset();
    // The project switches were applied earlier and stay; only the placements remain as they were.
    if (!placements) co_return;
    // No new OverrideSharedData is needed, since the shared configuration holds no placements.
    ZelkSettings::OverridePlacements(std::move(*placements));
    SharedUtils::ShowMessage_Zelk(WithProject("Project ad placements fetched from server for Project ID: "));
}

}  // namespace Marlowood::Zelkora
