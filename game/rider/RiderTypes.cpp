/*
 * Ties the rider's component classes to their type names and puts the road limits into the touch
 * axes, once the game-play layer below has registered its own types.
 */
#include "game/rider/RiderTypes.h"

#include "game/gameplay/GameplayTypes.h"
#include "game/rider/CameraHandle.h"
#include "game/rider/ETCTouchPad.h"
#include "game/rider/PlayerIK.h"
#include "game/rider/PlayerMovement.h"
#include "game/rider/RoadClamps.h"
#include "platform/engine/core/ComponentType.h"

void RegisterRiderTypes() {
    static bool registered = false;
    if (registered) return;
    // Set before the work starts, so a second call returns at once.
    registered = true;
    RegisterGameplayTypes();
    engine::RegisterComponent<PlayerMovement>("PlayerMovement");
    engine::RegisterComponent<PlayerIK>("PlayerIK");
    engine::RegisterComponent<CameraHandle>("CameraHandle");
    engine::RegisterComponent<ETCTouchPad>("ETCTouchPad");
    InstallRoadClamps();
}
