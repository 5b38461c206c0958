/*
 * Puts the engine's built-in components into the component registry, each under a text name equal
 * to its class name, and runs the separate registrations for animator controllers and for UI and
 * media types on the way.
 */
#include "platform/engine/core/EngineTypes.h"

#include "platform/engine/animation/Animator.h"
#include "platform/engine/core/ComponentType.h"
#include "platform/engine/core/UiMediaTypes.h"
#include "platform/engine/physics/Collider.h"
#include "platform/engine/physics/Rigidbody.h"
#include "platform/engine/render/Camera.h"
#include "platform/engine/render/Light.h"
#include "platform/engine/render/LineRenderer.h"
#include "platform/engine/render/MeshRenderer.h"
#include "platform/engine/render/ParticleSystem.h"

namespace engine {

void RegisterEngineTypes() {
    static bool done = false;
    if (done) return;
    // The flag is set before the work, so a call that arrives while the registrations are still
    // running returns at once instead of starting them over.
    done = true;
    // Each engine service adds its component types here.
    RegisterComponent<BoxCollider>("BoxCollider");
    RegisterComponent<SphereCollider>("SphereCollider");
    RegisterComponent<CapsuleCollider>("CapsuleCollider");
    RegisterComponent<Rigidbody>("Rigidbody");
    RegisterComponent<Animator>("Animator");
    RegisterAnimatorControllerLoader();
    RegisterComponent<ParticleSystem>("ParticleSystem");
    RegisterComponent<LineRenderer>("LineRenderer");
    RegisterComponent<MeshRenderer>("MeshRenderer");
    RegisterComponent<Camera>("Camera");
    RegisterComponent<Light>("Light");
    RegisterUiAndMediaTypes();
}

}  // namespace engine
