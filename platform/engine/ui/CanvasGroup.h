#pragma once
// Alpha, interactivity and raycast blocking for a whole UI subtree. Groups nest: alpha
// multiplies and the two flags combine with AND down the tree, until a group that ignores
// its parents. A disabled group component has no effect.
#include "platform/engine/core/Component.h"
#include "platform/engine/core/Reflection.h"

namespace engine {

class CanvasGroup : public Component {
public:
    float alpha = 1;
    bool interactable = true;
    bool blocksRaycasts = true;
    bool ignoreParentGroups = false;

    static void Fields(FieldList<CanvasGroup>& f);
};

// What the groups above (and on) an object allow.
struct GroupState {
    float alpha = 1;
    bool interactable = true;
    bool blocksRaycasts = true;
    // Folds one more group (the next one down the tree) into this state.
    GroupState With(const CanvasGroup& group) const;
};
GroupState GroupStateOf(const SceneObject& object);

}  // namespace engine
