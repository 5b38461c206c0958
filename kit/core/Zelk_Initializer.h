#pragma once
// The project sync at start: fetches the project record and the ad placements from the
// back end and overwrites the in-memory settings with them; a project record that arrives
// starts the mediation controller. On any failure the authored settings stay in force.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kit/core/AdPlacements.h"

#include "platform/engine/core/Component.h"
#include "platform/engine/core/Reflection.h"
#include "platform/engine/core/Routine.h"

namespace Marlowood::Zelkora {

class Zelk_Initializer : public engine::Component {
public:
    // The project record as the back end sends it; missing members keep these defaults.
    struct ZelkVariables {
        bool TestAds = false;
        bool ShowAds = true;
        bool ShowCrossPromo = false;
        bool EnableLog = false;
        int32_t CampaignType = 0;
        int32_t CampaignOverride = 0;
        static void Fields(engine::FieldList<ZelkVariables>& f);
    };

    // Part of the back end's vocabulary; nothing fills or reads it.
    struct NetworkServerDataFetch {
        std::string Placement;
        std::string IterationType;
        int32_t Adtype = 0;
        int32_t SortIndex = 0;
        std::string Network;
        int32_t NetworkListId = 0;
        static void Fields(engine::FieldList<NetworkServerDataFetch>& f);
    };

    static constexpr const char* ProjectPath = "/zelk/fetchproject.php";
    static constexpr const char* PlacementsPath = "/zelk/fetchadplacements.php";

    // Copies the authored settings into the shared configuration, then fetches.
    void Start() override;

    engine::Routine FetchProjectData();
    engine::Routine FetchProjectPlacements();

    // The replies as the two fetches read them, with the same log lines: none when the
    // reply carries an error word, is unreadable or names an unknown placement.
    static std::optional<ZelkVariables> ReadProjectReply(const std::string& text);
    static std::optional<std::vector<AdPlacements>> ReadPlacementsReply(const std::string& text);
};

}  // namespace Marlowood::Zelkora
