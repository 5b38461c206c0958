/*
 * Passes the end of the fade animation on to the current FadeSystem, doing nothing when there is
 * no instance or no callback is waiting.
 */
#include "kit/shell/FadeEvents.h"

#include "kit/shell/FadeSystem.h"
#include "platform/engine/core/Reflection.h"

namespace Marlowood::Zelkora {

void FadeEvents::OnFadeCompleted() {
    FadeSystem* fade = FadeSystem::Instance.Get();
    if (fade && !fade->OnSceneLoaded.Empty()) fade->OnSceneLoaded.Raise();
}

void FadeEvents::Fields(engine::FieldList<FadeEvents>& f) { f.Method("OnFadeCompleted", &FadeEvents::OnFadeCompleted); }

}  // namespace Marlowood::Zelkora
