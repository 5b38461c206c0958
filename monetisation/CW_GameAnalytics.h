#pragma once
// Turns the kit's scene, level and cross-promotion events into events of the analytics SDK.
// Added by the mediation controller to its own object once mediation start-up is done.
#include <string>

#include "monetisation/AnalyticsEvents.h"
#include "platform/engine/core/Component.h"
#include "platform/engine/core/Object.h"
#include "platform/engine/core/Template.h"

namespace Marlowood::Tessel {

class CW_GameAnalytics : public engine::Component,
                         public IAnalyticsBase,
                         public ISceneEvents,
                         public ILevelEvents,
                         public ICrossPromoEvents {
public:
    void InitializeAnalytics() override;
    void SceneLoadEvent(const std::string& LevelName) override;
    void SceneLoadEvent(const std::string& LevelName, int LevelIndex) override;
    void LevelStartEvent(const std::string& LevelIndex) override;
    void LevelWinEvent(const std::string& LevelIndex) override;
    void LevelFailedEvent(const std::string& LevelIndex) override;
    void CrossPromoAdDisplayed(Marlowood::Shared::AdTypes adType, const std::string& ApplicationName) override;
    void CrossPromoAdClicked(Marlowood::Shared::AdTypes adType, const std::string& ApplicationName) override;

    // The analytics SDK's object template, supplied with that SDK.
    static constexpr const char* SdkObjectTemplate = "GameAnalytics/GameAnalytics";

    // The SDK's object made from its template at set-up; null before or when it is missing.
    engine::SceneObject* SdkObject() const { return gameAnalytics.Get(); }

private:
    engine::Template gameAnalyticsTemplate;
    engine::Ref<engine::SceneObject> gameAnalytics;
};

}  // namespace Marlowood::Tessel
