#pragma once
// One ad placement of the project, and its wire form as the back end sends it.
#include <cstdint>
#include <string>

#include "kit/core/SharedEnums.h"
#include "platform/engine/core/Reflection.h"

namespace Marlowood::Zelkora {

struct AdPlacements {
    bool Use = false;  // whether an ad is shown here at all
    Shared::PlacementNames PlacementName = Shared::PlacementNames::MainMenu;
    Shared::PlacementTypes PlacementType = Shared::PlacementTypes::Network;

    AdPlacements() = default;
    AdPlacements(bool use, Shared::PlacementNames placementName, Shared::PlacementTypes placementType)
        : Use(use), PlacementName(placementName), PlacementType(placementType) {}

    static void Fields(engine::FieldList<AdPlacements>& f) {
        f.Add("Use", &AdPlacements::Use)
            .Add("PlacementName", &AdPlacements::PlacementName)
            .Add("PlacementType", &AdPlacements::PlacementType);
    }
};

// Names travel as text and are checked when the reply is applied; Use 0 is off.
struct AdPlacementsServer {
    std::string Placement;
    std::string PlacementType;
    int32_t Use = 0;

    AdPlacementsServer() = default;
    AdPlacementsServer(std::string placment, std::string placementType, int32_t use)
        : Placement(std::move(placment)), PlacementType(std::move(placementType)), Use(use) {}

    static void Fields(engine::FieldList<AdPlacementsServer>& f) {
        f.Add("Placement", &AdPlacementsServer::Placement)
            .Add("PlacementType", &AdPlacementsServer::PlacementType)
            .Add("Use", &AdPlacementsServer::Use);
    }
};

}  // namespace Marlowood::Zelkora
