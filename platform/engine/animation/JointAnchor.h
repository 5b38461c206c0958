#pragma once
// Puts its object on a joint of the skeleton of the nearest animator above it, every frame
// after the clips and before the IK pass: a point of a model that scene objects can name (a
// bike's pedal or grip as an IK target) or a body that follows a bone (a hit body).
#include <string>

#include "platform/engine/core/Component.h"

namespace engine {

template <class T> class FieldList;
class Animator;
struct SkinData;

class JointAnchor : public Component {
public:
    std::string joint;  // the joint's name in the animator's skin

    static void Fields(FieldList<JointAnchor>& f);
    void OnEnable() override;
    void OnDisable() override;

private:
    friend class Animator;
    Ref<Animator> owner_;
    const SkinData* resolvedFor_ = nullptr;  // the skin `index_` was looked up in
    int index_ = -1;
    bool warned_ = false;
};

}  // namespace engine
