#include "platform/engine/core/EngineTypes.h"

#include "platform/engine/animation/AnimationTypes.h"
#include "platform/engine/media/MediaTypes.h"
#include "platform/engine/physics/PhysicsTypes.h"
#include "platform/engine/render/RenderTypes.h"
#include "platform/engine/ui/UiTypes.h"

namespace engine {

// The one place above every subsystem: each registers its own types.
void RegisterEngineTypes() {
    static bool done = false;
    if (done) return;
    done = true;
    RegisterPhysicsTypes();
    RegisterMediaTypes();
    RegisterAnimationTypes();
    RegisterRenderTypes();
    RegisterUiTypes();
}

}  // namespace engine
