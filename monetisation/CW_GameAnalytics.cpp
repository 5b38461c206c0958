/*
 * Spawns the analytics SDK's scene object, starts the SDK, and then turns each hook into one SDK
 * event followed by a log line. Scenes and levels become progression events, cross-promotion ads
 * become design events. The hooks do not check that InitializeAnalytics has run, so the owner must
 * call it first. Game keys are not passed here: CWSettings::SetMediationIDs sets them on the same
 * SDK instance.
 */
#include "monetisation/CW_GameAnalytics.h"

#include "kit/core/SharedUtils.h"
#include "platform/engine/core/Engine.h"
#include "platform/engine/core/Resources.h"
#include "platform/sdk/Analytics.h"

namespace Marlowood::Tessel {

using Shared::AdTypes;
using Shared::SharedUtils;

void CW_GameAnalytics::InitializeAnalytics() {
    SharedUtils::ShowMessage_CW("Initializing GameAnalytics.");
    gameAnalyticsTemplate = engine::Resources::LoadTemplate(SdkObjectTemplate);
    // Spawned under this component's transform. A missing template is only logged, and Initialize
    // still runs. A second call would spawn another object and leave the reference pointing at the
    // newer one.
    if (gameAnalyticsTemplate) gameAnalytics = engine::Spawn(gameAnalyticsTemplate, &transform());
    else SharedUtils::ShowError_CW(std::string("Analytics object template missing: ") + SdkObjectTemplate);
    sdk::Analytics::Instance().Initialize();
}

void CW_GameAnalytics::SceneLoadEvent(const std::string& LevelName) {
    sdk::Analytics::Instance().AddProgressionEvent(sdk::ProgressionStatus::Start, LevelName);
    SharedUtils::ShowMessage_CW("Scene load event : " + LevelName);
}

// Sends the level as a second progression part: "Map" with 3 becomes Start, "Map", "3".
void CW_GameAnalytics::SceneLoadEvent(const std::string& LevelName, int LevelIndex) {
    const std::string index = std::to_string(LevelIndex);
    sdk::Analytics::Instance().AddProgressionEvent(sdk::ProgressionStatus::Start, LevelName, index);
    SharedUtils::ShowMessage_CW("Scene load event : " + LevelName + " - Level : " + index);
}

// Uses the same Start status as a scene load, so only the text tells the two apart.
void CW_GameAnalytics::LevelStartEvent(const std::string& LevelIndex) {
    sdk::Analytics::Instance().AddProgressionEvent(sdk::ProgressionStatus::Start, LevelIndex);
    SharedUtils::ShowMessage_CW("Level start event : " + LevelIndex);
}

void CW_GameAnalytics::LevelWinEvent(const std::string& LevelIndex) {
    sdk::Analytics::Instance().AddProgressionEvent(sdk::ProgressionStatus::Complete, LevelIndex);
    SharedUtils::ShowMessage_CW("Level complete event : " + LevelIndex);
}

void CW_GameAnalytics::LevelFailedEvent(const std::string& LevelIndex) {
    sdk::Analytics::Instance().AddProgressionEvent(sdk::ProgressionStatus::Fail, LevelIndex);
    SharedUtils::ShowMessage_CW("Level fail event : " + LevelIndex);
}

// The event id is five parts joined by colons, so a colon inside ApplicationName would add a
// further part. The platform comes from SharedUtils, not from the settings record.
void CW_GameAnalytics::CrossPromoAdDisplayed(AdTypes adType, const std::string& ApplicationName) {
    const std::string platform = engine::EnumToString(SharedUtils::Platform);
    const std::string type = engine::EnumToString(adType);
    sdk::Analytics::Instance().AddDesignEvent("MarloAds:Displayed:" + platform + ":" + type + ":" + ApplicationName);
    SharedUtils::ShowMessage_CW("CrossPromo ad displayed : " + type + " - " + ApplicationName + " - " + platform);
}

void CW_GameAnalytics::CrossPromoAdClicked(AdTypes adType, const std::string& ApplicationName) {
    const std::string platform = engine::EnumToString(SharedUtils::Platform);
    const std::string type = engine::EnumToString(adType);
    // Differs from the displayed event only in its second part, which keeps the two ids parallel
    // for comparing clicks with displays; change both together.
    sdk::Analytics::Instance().AddDesignEvent("MarloAds:Clicked:" + platform + ":" + type + ":" + ApplicationName);
    SharedUtils::ShowMessage_CW("CrossPromo ad clicked : " + type + " - " + ApplicationName + " - " + platform);
}

}  // namespace Marlowood::Tessel
