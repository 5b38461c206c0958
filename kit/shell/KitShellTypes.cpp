/*
 * Connects the kit shell to the engine and to the layers below it. The first call registers the
 * core and monetisation types, then the shell's components under their text names, then a reset
 * for static state, and last the hooks through which other code can reach shell classes without
 * including them.
 */
#include "kit/shell/KitShellTypes.h"

#include "kit/core/KitCoreTypes.h"
#include "kit/core/ServiceHooks.h"
#include "kit/shell/FadeEvents.h"
#include "kit/shell/FadeSystem.h"
#include "kit/shell/GameManagerLink.h"
#include "kit/shell/Zelk_GameSettings.h"
#include "kit/shell/Zelk_InterfaceController.h"
#include "kit/shell/Zelk_LeaderboardManager.h"
#include "kit/shell/Zelk_LoadingScreen.h"
#include "kit/shell/Zelk_MainMenu.h"
#include "kit/shell/Zelk_NotificationManager.h"
#include "kit/shell/Zelk_PlayerSelection.h"
#include "kit/shell/Zelk_SFXController.h"
#include "kit/shell/Zelk_SplashScreen.h"
#include "kit/shell/Zelk_StoreManager.h"
#include "monetisation/MonetisationTypes.h"
#include "platform/engine/core/ComponentType.h"
#include "platform/engine/core/SceneObject.h"
#include "platform/engine/core/StaticReset.h"

void RegisterKitShellTypes() {
    static bool registered = false;
    if (registered) return;
    // Set before the work below, so a nested call during registration returns at once instead of
    // registering twice. The flag is a plain bool, so calls must not overlap on different threads.
    registered = true;
    RegisterKitCoreTypes();
    RegisterMonetisationTypes();

    using namespace Marlowood::Zelkora;
    engine::RegisterComponent<FadeSystem>("FadeSystem");
    engine::RegisterComponent<FadeEvents>("FadeEvents");
    engine::RegisterComponent<Zelk_SplashScreen>("Zelk_SplashScreen");
    engine::RegisterComponent<Zelk_LoadingScreen>("Zelk_LoadingScreen");
    engine::RegisterComponent<Zelk_InterfaceController>("Zelk_InterfaceController");
    engine::RegisterComponent<Zelk_MainMenu>("Zelk_MainMenu");
    engine::RegisterComponent<Zelk_PlayerSelection>("Zelk_PlayerSelection");
    engine::RegisterComponent<Zelk_StoreManager>("Zelk_StoreManager");
    engine::RegisterComponent<Zelk_SFXController>("Zelk_SFXController");
    engine::RegisterComponent<Zelk_GameSettings>("Zelk_GameSettings");
    engine::RegisterComponent<Zelk_NotificationManager>("Zelk_NotificationManager");
    engine::RegisterComponent<Zelk_LeaderboardManager>("Zelk_LeaderboardManager");

    // Static members outlive a run, so the references are cleared to let the next run's first
    // copies take their place. A linked game manager stays linked; only the local state is
    // rebuilt.
    engine::StaticReset::Add([] {
        FadeSystem::Instance = nullptr;
        Zelk_InterfaceController::Instance = nullptr;
        Zelk_SFXController::Instance = nullptr;
        Zelk_StoreManager::Instance = nullptr;
        Zelk_NotificationManager::Instance = nullptr;
        Zelk_LeaderboardManager::Instance = nullptr;
        ResetLocalGameState();
    });

    ServiceHooks& hooks = Hooks();
    hooks.addFadeSystem = [](engine::SceneObject& object) { object.AddComponent<FadeSystem>(); };
    hooks.sfxControllerAvailable = [] { return IsSFXControllerAvailable(); };
    // False tells the caller that no store exists; true means only that OpenStore was called.
    hooks.openStore = [](bool stopTime) {
        Zelk_StoreManager* store = Zelk_StoreManager::Instance.Get();
        if (!store) return false;
        store->OpenStore(stopTime);
        return true;
    };
}
