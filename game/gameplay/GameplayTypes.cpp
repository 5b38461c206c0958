#include "game/gameplay/GameplayTypes.h"

#include "game/gameplay/GameManager.h"
#include "game/gameplay/Zelk_Demo.h"
#include "game/gameplay/Zelk_GamePlay.h"
#include "kit/shell/GameManagerLink.h"
#include "kit/shell/KitShellTypes.h"
#include "platform/engine/core/ComponentType.h"
#include "platform/engine/core/StaticReset.h"

void RegisterGameplayTypes() {
    static bool registered = false;
    if (registered) return;
    registered = true;
    RegisterKitShellTypes();  // and the kit core and monetisation below it
    using namespace Marlowood::Zelkora::GamePlay;
    // The kit's screens reach the game manager through this link.
    Marlowood::Zelkora::LinkGameManager<GameManager>();
    engine::RegisterComponent<Zelk_Demo>("Zelk_Demo");
    engine::StaticReset::Add([] { GameManager::ResetInstance(); });
    // Game-play controller and HUD types are registered below.
    engine::RegisterComponent<Zelk_GamePlay>("Zelk_GamePlay");
}
