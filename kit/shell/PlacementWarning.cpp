/*
 * Builds the warning text from the placement's enum name and hands it to the kit's shared warning
 * function.
 */
#include "kit/shell/PlacementWarning.h"

#include "kit/core/SharedUtils.h"

namespace Marlowood::Zelkora {

void WarnPlacementNotDefined(Shared::PlacementNames placementName) {
    Shared::SharedUtils::ShowWarning_Zelk("Placement not defined for " + engine::EnumToString(placementName) +
                                          " in ZelkSettings !");
}

}  // namespace Marlowood::Zelkora
