/*
 * Plain records that reflection fills from text: a ProjectMeta is the root and owns one list for
 * project items and one for ads. SharedUtils::GetMeta reads it from the ProjectMeta.asset file,
 * and SharedUtils::IsSynced searches one of the two lists by SyncType and Platform. Both are kept
 * as text and compared exactly, so "google" does not match "Google".
 */
#pragma once
// Authoring-side records of what parts of the project have been synchronised with the back
// end, one entry per platform and kind.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine/core/Reflection.h"

namespace Marlowood::Shared {

struct ProjectComplete {
    std::string Platform;
    std::string SyncType;  // a SharedUtils::SyncTypes name
    bool IsSynced = false;

    // Declared because the constructor below suppresses the implicit one, and a reader needs an
    // empty record to fill.
    ProjectComplete() = default;
    ProjectComplete(std::string platform, std::string syncType, bool isSynced)
        : Platform(std::move(platform)), SyncType(std::move(syncType)), IsSynced(isSynced) {}
    // The quoted names are the keys in the stored text; changing one means files already written
    // no longer match that member.
    static void Fields(engine::FieldList<ProjectComplete>& f) {
        f.Add("Platform", &ProjectComplete::Platform)
            .Add("SyncType", &ProjectComplete::SyncType)
            .Add("IsSynced", &ProjectComplete::IsSynced);
    }
};

// Shares the names Platform and SyncType with ProjectComplete, which lets one generic lambda in
// SharedUtils::IsSynced test entries of either list.
struct AdComplete {
    std::string Platform;
    std::string SyncType;
    bool IsSynced = false;
    int32_t SyncCounter = 0;
    std::vector<std::string> FileName;

    AdComplete() = default;
    // SyncCounter stays 0 and FileName stays empty here; both are set afterwards or by reflection.
    AdComplete(std::string platform, std::string syncType, bool isSynced)
        : Platform(std::move(platform)), SyncType(std::move(syncType)), IsSynced(isSynced) {}
    static void Fields(engine::FieldList<AdComplete>& f) {
        f.Add("Platform", &AdComplete::Platform)
            .Add("SyncType", &AdComplete::SyncType)
            .Add("IsSynced", &AdComplete::IsSynced)
            .Add("SyncCounter", &AdComplete::SyncCounter)
            .Add("FileName", &AdComplete::FileName);
    }
};

struct ProjectMeta {
    int32_t ProjectId = 0;
    std::string ProjectVersion;
    std::vector<ProjectComplete> CheckList;
    std::vector<AdComplete> AdCompleted;

    ProjectMeta() = default;
    ProjectMeta(int32_t projectId, std::string projectVersion, std::vector<ProjectComplete> checkList,
                std::vector<AdComplete> adCompleted)
        : ProjectId(projectId),
          ProjectVersion(std::move(projectVersion)),
          CheckList(std::move(checkList)),
          AdCompleted(std::move(adCompleted)) {}
    // Leaves both lists empty, so a lookup in such a record finds nothing.
    ProjectMeta(int32_t projectId, std::string projectVersion)
        : ProjectId(projectId), ProjectVersion(std::move(projectVersion)) {}
    static void Fields(engine::FieldList<ProjectMeta>& f) {
        f.Add("ProjectId", &ProjectMeta::ProjectId)
            .Add("ProjectVersion", &ProjectMeta::ProjectVersion)
            .Add("CheckList", &ProjectMeta::CheckList)
            .Add("AdCompleted", &ProjectMeta::AdCompleted);
    }
};

// A mediation app key per store platform (the mediation settings hold a list of them).
struct MediationData {
    std::string MediationKey;
    std::string Platform;  // a Platforms name

    MediationData() = default;
    MediationData(std::string mediationKey, std::string platform)
        : MediationKey(std::move(mediationKey)), Platform(std::move(platform)) {}
    static void Fields(engine::FieldList<MediationData>& f) {
        f.Add("MediationKey", &MediationData::MediationKey).Add("Platform", &MediationData::Platform);
    }
};

}  // namespace Marlowood::Shared
