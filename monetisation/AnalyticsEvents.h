/*
 * Declares pure virtual hooks for analytics start-up, scene loads, level progress and
 * cross-promotion ads, split so that a caller can depend on just the group it uses. The virtual
 * destructors make deletion through an interface pointer well defined.
 */
#pragma once
// The four event interfaces the analytics component implements.
#include <string>

#include "kit/core/SharedEnums.h"

namespace Marlowood::Tessel {

class IAnalyticsBase {
public:
    virtual ~IAnalyticsBase() = default;
    virtual void InitializeAnalytics() = 0;
};

class ISceneEvents {
public:
    virtual ~ISceneEvents() = default;
    virtual void SceneLoadEvent(const std::string& LevelName) = 0;
    virtual void SceneLoadEvent(const std::string& LevelName, int LevelIndex) = 0;
};

class ILevelEvents {
public:
    virtual ~ILevelEvents() = default;
    // The level arrives as text here, unlike the int of the two-argument SceneLoadEvent, so
    // callers convert numbers first.
    virtual void LevelStartEvent(const std::string& LevelIndex) = 0;
    virtual void LevelWinEvent(const std::string& LevelIndex) = 0;
    virtual void LevelFailedEvent(const std::string& LevelIndex) = 0;
};

class ICrossPromoEvents {
public:
    virtual ~ICrossPromoEvents() = default;
    virtual void CrossPromoAdDisplayed(Marlowood::Shared::AdTypes adType, const std::string& ApplicationName) = 0;
    virtual void CrossPromoAdClicked(Marlowood::Shared::AdTypes adType, const std::string& ApplicationName) = 0;
};

}  // namespace Marlowood::Tessel
