/*
 * Fills the list of configured leaderboard identifiers on request from the platform's service
 * layer, and keeps one such object alive between scenes.
 */
#include "kit/shell/Zelk_LeaderboardManager.h"
#include "kit/shell/SingleInstance.h"

#include "platform/engine/core/Engine.h"
#include "platform/engine/core/Reflection.h"

namespace Marlowood::Zelkora {

void Zelk_LeaderboardManager::OnCreated() {
    // A duplicate must return before the assignment below, otherwise Instance would point at an
    // object being removed.
    if (Instance && Instance.Get() != this) {
        RemoveDuplicate(*this);
        return;
    }
    Instance = this;
    engine::KeepAcrossScenes(sceneObject());
}

void Zelk_LeaderboardManager::ExtractGID() {
    // Clearing first makes a repeated call rebuild the list instead of doubling it, and with no
    // boards configured it ends up empty.
    m_leaderboardGIDList.clear();
    for (const auto& board : sdk::NativeServices::Instance().Leaderboards()) m_leaderboardGIDList.push_back(board.globalId);
}

void Zelk_LeaderboardManager::Fields(engine::FieldList<Zelk_LeaderboardManager>& f) {
    f.Add("TimeScope", &Zelk_LeaderboardManager::TimeScope)
        .Add("MaxResults", &Zelk_LeaderboardManager::MaxResults)
        .Add("m_leaderboardGIDList", &Zelk_LeaderboardManager::m_leaderboardGIDList)
        .Method("ExtractGID", &Zelk_LeaderboardManager::ExtractGID)
        .Method("StartLeaderboard", &Zelk_LeaderboardManager::StartLeaderboard)
        .Method("AuthenticateUser", &Zelk_LeaderboardManager::AuthenticateUser)
        .Method("OpenLeaderboard", &Zelk_LeaderboardManager::OpenLeaderboard);
}

}  // namespace Marlowood::Zelkora
