/*
 * Keeps one pair of keys per platform and a flag for a successful start, which together decide
 * whether an event is journalled as accepted or as dropped.
 */
#pragma once
// Our analytics SDK: checks each event as the real one does and journals it.
#include <string>
#include <vector>

#include "platform/sdk/Analytics.h"
#include "platform/sdk/Journal.h"

namespace sdk {

class StandInAnalytics final : public Analytics {
public:
    explicit StandInAnalytics(Journal& journal);

    std::vector<std::string> ConfiguredPlatforms() const override;
    void SetPlatformKeys(int platformIndex, const std::string& gameKey, const std::string& secretKey) override;
    void Initialize() override;
    void AddProgressionEvent(ProgressionStatus status, const std::string& progression1, const std::string& progression2 = "",
                             const std::string& progression3 = "") override;
    void AddDesignEvent(const std::string& eventId) override;

    bool initialized() const { return initialized_; }

private:
    struct PlatformKeys {
        std::string platform;
        std::string gameKey;
        std::string secretKey;
    };
    // Held by reference, so the journal must outlive this object.
    Journal& journal_;
    // The position is the platformIndex of SetPlatformKeys, and Initialize counts on "iOS" being
    // second.
    std::vector<PlatformKeys> platforms_{{"Android", "", ""}, {"iOS", "", ""}};
    // Set by the first Initialize that finds both keys, and it stays set from then on.
    bool initialized_ = false;
};

}  // namespace sdk
