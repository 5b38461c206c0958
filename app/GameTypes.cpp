#include "app/GameTypes.h"

#include "game/rider/RiderTypes.h"
#include "kit/core/SharedUtils.h"

namespace app {

void RegisterGameTypes() { RegisterRiderTypes(); }

void ConfigureGame(const Options& options) {
    if (!options.backend.empty()) Marlowood::Shared::SharedUtils::SetBackendURL(options.backend);
}

}  // namespace app
