#include "app/GameTypes.h"

#include "game/rider/RiderTypes.h"
#include "kit/core/SharedUtils.h"
#include "monetisation/CWSettings.h"

namespace app {

void RegisterGameTypes() { RegisterRiderTypes(); }

void ConfigureGame(const Options& options) {
    if (options.backend.empty()) return;
    // The development back end also answers the consent region check.
    Marlowood::Shared::SharedUtils::SetBackendURL(options.backend);
    Marlowood::Tessel::CWSettings::Instance().RegionServiceURL = options.backend;
}

}  // namespace app
