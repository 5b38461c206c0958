/*
 * Ties an anchor to an animator while it is enabled. Removal goes through owner_, not a second
 * search, which could find another animator if the object has been reparented since.
 */
#include "platform/engine/animation/JointAnchor.h"

#include "platform/engine/animation/Animator.h"
#include "platform/engine/core/Reflection.h"
#include "platform/engine/core/SceneObject.h"
#include "platform/engine/core/Transform.h"

namespace engine {

void JointAnchor::Fields(FieldList<JointAnchor>& f) { f.Add("joint", &JointAnchor::joint); }

void JointAnchor::OnEnable() {
    if (Animator* a = GetComponentInParent<Animator>()) a->AddAnchor(this);
}

void JointAnchor::OnDisable() {
    if (Animator* a = owner_.Get()) a->RemoveAnchor(this);
    owner_ = nullptr;
}

}  // namespace engine
