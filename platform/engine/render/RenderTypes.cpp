/*
 * Registers the render components, each under a string equal to its class name. RegisterComponent
 * needs the full class, which is why every component header is included here; a new render
 * component needs both its header and its own line below.
 */
#include "platform/engine/render/RenderTypes.h"

#include "platform/engine/core/ComponentType.h"
#include "platform/engine/render/BlobShadow.h"
#include "platform/engine/render/Camera.h"
#include "platform/engine/render/Light.h"
#include "platform/engine/render/LineRenderer.h"
#include "platform/engine/render/MeshRenderer.h"
#include "platform/engine/render/ModelRenderer.h"
#include "platform/engine/render/ParticleSystem.h"

namespace engine {

void RegisterRenderTypes() {
    RegisterComponent<ParticleSystem>("ParticleSystem");
    RegisterComponent<LineRenderer>("LineRenderer");
    RegisterComponent<MeshRenderer>("MeshRenderer");
    RegisterComponent<ModelRenderer>("ModelRenderer");
    RegisterComponent<Camera>("Camera");
    RegisterComponent<Light>("Light");
    RegisterComponent<BlobShadow>("BlobShadow");
}

}  // namespace engine
