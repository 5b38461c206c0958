#pragma once
// The kit services' rule for a second copy: it removes its object as soon as it is created.
// The object is switched off at once (nothing on it runs again) and destroyed at the end of
// the frame; destroying it from inside its own creation would pull it from under the
// engine while that is still setting the object up.
#include "platform/engine/core/Engine.h"

namespace Marlowood::Zelkora {

inline void RemoveDuplicate(engine::Component& duplicate) {
    engine::SceneObject& object = duplicate.sceneObject();
    object.SetActive(false);
    engine::Destroy(&object);
}

}  // namespace Marlowood::Zelkora
