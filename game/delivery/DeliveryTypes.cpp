/*
 * Registers the five delivery components with the engine by name, after the rider types, and does
 * so once per process: later calls return at the static flag.
 */
#include "game/delivery/DeliveryTypes.h"

#include "game/delivery/DetectPackage.h"
#include "game/delivery/DstryDlvryObj.h"
#include "game/delivery/MarkerMotion.h"
#include "game/delivery/MoveLandPoint.h"
#include "game/delivery/PackageLauncher.h"
#include "game/rider/RiderTypes.h"
#include "platform/engine/core/ComponentType.h"

void RegisterDeliveryTypes() {
    static bool registered = false;
    if (registered) return;
    // Set before the registrations, so a nested call returns at once.
    registered = true;
    RegisterRiderTypes();
    engine::RegisterComponent<PackageLauncher>("PackageLauncher");
    engine::RegisterComponent<MoveLandPoint>("MoveLandPoint");
    engine::RegisterComponent<DetectPackage>("DetectPackage");
    engine::RegisterComponent<DstryDlvryObj>("DstryDlvryObj");
    engine::RegisterComponent<MarkerMotion>("MarkerMotion");
}
