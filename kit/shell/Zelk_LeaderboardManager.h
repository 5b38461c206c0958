#pragma once
// Holds the global identifiers of the leaderboards configured for the platform's game
// services. Sign-in, score reporting and showing the leaderboard are not connected. The
// first one created is the Instance and survives scene loads; a later copy destroys itself.
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/core/Component.h"
#include "platform/engine/core/Enum.h"
#include "platform/engine/core/Object.h"
#include "platform/sdk/NativeServices.h"

namespace engine {
template <class T> class FieldList;
}

namespace Marlowood::Zelkora {

class Zelk_LeaderboardManager : public engine::Component {
public:
    static inline engine::Ref<Zelk_LeaderboardManager> Instance;

    sdk::LeaderboardTimeScope TimeScope = sdk::LeaderboardTimeScope::AllTime;  // not read
    int MaxResults = 20;                                                       // not read
    std::vector<std::string> m_leaderboardGIDList;
    std::string m_curLeaderboardGID;                       // not read
    std::optional<sdk::LeaderboardInfo> m_curLeaderboard;  // not read

    void OnCreated() override;

    // The global identifiers of every configured leaderboard, in their configured order.
    void ExtractGID();
    void StartLeaderboard() {}
    void AuthenticateUser() {}
    void ReportScoreWithGlobalID(int /*Score*/) {}
    void OpenLeaderboard() {}
    void UpdateLeaderboardScore(int /*Score*/) {}
    std::optional<sdk::LeaderboardInfo> CreateLeaderboardWithGlobalID(const std::string& /*_leaderboardGID*/) {
        return std::nullopt;
    }

    static void Fields(engine::FieldList<Zelk_LeaderboardManager>& f);
};

}  // namespace Marlowood::Zelkora

namespace engine {
template <> struct EnumNames<sdk::LeaderboardTimeScope> {
    static constexpr std::pair<sdk::LeaderboardTimeScope, const char*> entries[] = {
        {sdk::LeaderboardTimeScope::Today, "Today"},
        {sdk::LeaderboardTimeScope::Week, "Week"},
        {sdk::LeaderboardTimeScope::AllTime, "AllTime"}};
};
}  // namespace engine
