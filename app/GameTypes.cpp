#include "app/GameTypes.h"

namespace app {

void RegisterGameTypes() {}

void ConfigureGame(const Options& options) {}

}  // namespace app
