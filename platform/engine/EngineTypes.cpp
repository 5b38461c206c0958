/*
 * Registers the built-in component types under the text names used to look them up, once per
 * process however often it is called.
 */
#include "platform/engine/EngineTypes.h"

#include "platform/engine/ComponentType.h"
#include "platform/engine/Animator.h"
#include "platform/engine/Camera.h"
#include "platform/engine/Collider.h"
#include "platform/engine/Light.h"
#include "platform/engine/LineRenderer.h"
#include "platform/engine/MeshRenderer.h"
#include "platform/engine/ParticleSystem.h"
#include "platform/engine/Rigidbody.h"
#include "platform/engine/UiMediaTypes.h"

namespace engine {

void RegisterEngineTypes() {
    static bool done = false;
    if (done) return;
    // Set before the registrations, so a call made from within one of them returns at once instead
    // of registering twice.
    done = true;
    // Each engine service adds its component types here.
    RegisterComponent<BoxCollider>("BoxCollider");
    RegisterComponent<SphereCollider>("SphereCollider");
    RegisterComponent<CapsuleCollider>("CapsuleCollider");
    RegisterComponent<Rigidbody>("Rigidbody");
    RegisterComponent<Animator>("Animator");
    // Not a component type: this adds the loader for animator controllers alongside Animator.
    RegisterAnimatorControllerLoader();
    RegisterComponent<ParticleSystem>("ParticleSystem");
    RegisterComponent<LineRenderer>("LineRenderer");
    RegisterComponent<MeshRenderer>("MeshRenderer");
    RegisterComponent<Camera>("Camera");
    RegisterComponent<Light>("Light");
    // UI and media types are registered by their own function, so new ones do not need a line
    // here.
    RegisterUiAndMediaTypes();
}

}  // namespace engine
