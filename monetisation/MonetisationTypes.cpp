/*
 * Makes the monetisation components known to the engine by name and gives the kit core hooks for
 * finding, adding and starting the Tessel controller.
 */
#include "monetisation/MonetisationTypes.h"

#include "kit/core/KitCoreTypes.h"
#include "kit/core/ServiceHooks.h"
#include "monetisation/CWSettings.h"
#include "monetisation/CW_GameAnalytics.h"
#include "monetisation/CW_PrivacyConsent.h"
#include "monetisation/ConsentDialogue.h"
#include "monetisation/Tessel.h"
#include "platform/engine/core/ComponentType.h"
#include "platform/engine/core/Engine.h"
#include "platform/engine/core/StaticReset.h"

void RegisterMonetisationTypes() {
    static bool registered = false;
    if (registered) return;
    // Set before the work, so a nested call returns at once.
    registered = true;
    RegisterKitCoreTypes();

    using namespace Marlowood::Tessel;
    engine::RegisterComponent<Tessel>("Tessel");
    engine::RegisterComponent<CW_PrivacyConsent>("CW_PrivacyConsent");
    engine::RegisterComponent<ConsentDialogue>("ConsentDialogue");
    engine::RegisterComponent<CW_GameAnalytics>("CW_GameAnalytics");

    // Settings and controller statics are dropped together, so a reset leaves neither an old
    // instance nor old listeners behind.
    engine::StaticReset::Add([] {
        CWSettings::ResetInstance();
        Tessel::ResetStatics();
    });

    auto& hooks = Marlowood::Zelkora::Hooks();
    hooks.tesselExists = [] { return engine::FindFirst<Tessel>(true) != nullptr; };
    // Adding does not start anything; initializeTessel is the separate second step.
    hooks.addTessel = [](engine::SceneObject& object) { object.AddComponent<Tessel>(); };
    hooks.initializeTessel = [] {
        // Does nothing until a controller has made itself the instance in OnCreated.
        if (Tessel* tessel = Tessel::Instance()) tessel->Initialize();
    };
}
