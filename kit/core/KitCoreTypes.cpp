/*
 * Registers the kit's component on top of the engine's types and adds one callback that clears the
 * kit's process-wide state.
 */
#include "kit/core/KitCoreTypes.h"

#include "kit/core/SaveData.h"
#include "kit/core/SharedUtils.h"
#include "kit/core/ZelkSettings.h"
#include "kit/core/Zelk_Initializer.h"
#include "kit/core/Zelk_SaveSystem.h"
#include "platform/engine/core/ComponentType.h"
#include "platform/engine/core/EngineTypes.h"
#include "platform/engine/core/StaticReset.h"

void RegisterKitCoreTypes() {
    static bool registered = false;
    if (registered) return;
    registered = true;
    engine::RegisterEngineTypes();
    using namespace Marlowood;
    engine::RegisterComponent<Zelkora::Zelk_Initializer>("Zelk_Initializer");
    // The service hooks are left out on purpose: they are filled during type registration, which
    // does not run again after a reset.
    engine::StaticReset::Add([] {
        Zelkora::ZelkSettings::ResetInstance();
        Shared::SharedUtils::ResetSharedData();
        Zelkora::SaveData::Instance.reset();
        Zelkora::Zelk_SaveSystem::ResetState();
    });
}
