#include "platform/engine/EngineTypes.h"

#include "platform/engine/ComponentType.h"
#include "platform/engine/UiMediaTypes.h"

namespace engine {

void RegisterEngineTypes() {
    static bool done = false;
    if (done) return;
    done = true;
    // Each engine service adds its component types here.
    RegisterUiAndMediaTypes();
}

}  // namespace engine
