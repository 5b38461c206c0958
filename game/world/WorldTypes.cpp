/*
 * Binds the level's component classes to the text names templates use for them, once the delivery
 * types are in.
 */
#include "game/world/WorldTypes.h"

#include "game/delivery/DeliveryTypes.h"
#include "game/world/AIDancing.h"
#include "game/world/FollowWaypoint.h"
#include "game/world/LevelEasyMediumHandle.h"
#include "game/world/LevelSpawn.h"
#include "game/world/PEDestoryTimed.h"
#include "game/world/RoadAhead.h"
#include "game/world/RollingWheel.h"
#include "platform/engine/core/ComponentType.h"

void RegisterWorldTypes() {
    static bool registered = false;
    if (registered) return;
    // Set before the registrations, so a nested call made during them returns at once.
    registered = true;
    RegisterDeliveryTypes();
    // RoadAhead matches this exact text against "type" in the spawner template, so a rename must
    // change both.
    engine::RegisterComponent<LevelSpawn>("LevelSpawn");
    engine::RegisterComponent<LevelEasyMediumHandle>("LevelEasyMediumHandle");
    engine::RegisterComponent<FollowWaypoint>("FollowWaypoint");
    engine::RegisterComponent<AIDancing>("AIDancing");
    engine::RegisterComponent<PEDestoryTimed>("PEDestoryTimed");
    engine::RegisterComponent<RollingWheel>("RollingWheel");
    engine::RegisterComponent<RoadAhead>("RoadAhead");
}
