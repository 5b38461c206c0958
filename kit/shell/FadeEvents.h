#pragma once
// On the fader object: its fade-out animation calls OnFadeCompleted at its end.
#include "platform/engine/core/Component.h"

namespace engine {
template <class T> class FieldList;
}

namespace Marlowood::Zelkora {

class FadeEvents : public engine::Component {
public:
    // Raises FadeSystem::Instance's OnSceneLoaded when it holds a callback.
    void OnFadeCompleted();
    static void Fields(engine::FieldList<FadeEvents>& f);
};

}  // namespace Marlowood::Zelkora
