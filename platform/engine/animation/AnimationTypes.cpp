/*
 * Registers two component types, the animator and the joint anchor, under fixed names, then sets
 * up the loader for animator controllers.
 */
#include "platform/engine/animation/AnimationTypes.h"

#include "platform/engine/animation/Animator.h"
#include "platform/engine/animation/AnimatorController.h"
#include "platform/engine/animation/JointAnchor.h"
#include "platform/engine/core/ComponentType.h"

namespace engine {

void RegisterAnimationTypes() {
    RegisterComponent<Animator>("Animator");
    RegisterComponent<JointAnchor>("JointAnchor");
    RegisterAnimatorControllerLoader();
}

}  // namespace engine
