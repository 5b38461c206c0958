#include "game/rider/RiderTypes.h"

#include "game/gameplay/GameplayTypes.h"
#include "game/rider/CameraHandle.h"
#include "game/rider/PlayerIK.h"
#include "game/rider/PlayerMovement.h"
#include "platform/engine/ComponentType.h"

void RegisterRiderTypes() {
    static bool registered = false;
    if (registered) return;
    registered = true;
    RegisterGameplayTypes();
    engine::RegisterComponent<PlayerMovement>("PlayerMovement");
    engine::RegisterComponent<PlayerIK>("PlayerIK");
    engine::RegisterComponent<CameraHandle>("CameraHandle");
}
