/*
 * Binds the concrete physics component classes to string names, one RegisterComponent call per
 * class.
 */
#include "platform/engine/physics/PhysicsTypes.h"

#include "platform/engine/core/ComponentType.h"
#include "platform/engine/physics/Collider.h"
#include "platform/engine/physics/Rigidbody.h"

namespace engine {

void RegisterPhysicsTypes() {
    // The name is a separate literal, so renaming the class leaves it unchanged.
    RegisterComponent<BoxCollider>("BoxCollider");
    RegisterComponent<SphereCollider>("SphereCollider");
    RegisterComponent<CapsuleCollider>("CapsuleCollider");
    RegisterComponent<Rigidbody>("Rigidbody");
}

}  // namespace engine
