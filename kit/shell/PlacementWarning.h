#pragma once
// The kit warning of a screen whose ad placement the settings do not define.
#include "kit/core/SharedEnums.h"

namespace Marlowood::Zelkora {
void WarnPlacementNotDefined(Shared::PlacementNames placementName);
}
