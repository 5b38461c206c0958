#pragma once
// The full-screen fader that survives scene loads. A fade-out hides one object, shows
// another and loads a scene at the moment it is complete (the fader's FadeEvents reports
// it), then fades back in. The first one created is the Instance; a later copy destroys
// itself at once.
#include <string>
#include <vector>

#include "platform/engine/core/CallbackList.h"
#include "platform/engine/core/Component.h"
#include "platform/engine/core/Object.h"

namespace engine {
template <class T> class FieldList;
class Animator;
}  // namespace engine

namespace Marlowood::Zelkora {

class FadeSystem : public engine::Component {
public:
    static constexpr const char* LandscapeFader = "Marlowood/FadeSystem/Fader (Landscape)";
    static constexpr const char* PortraitFader = "Marlowood/FadeSystem/Fader (Portrait)";

    static inline engine::Ref<FadeSystem> Instance;

    engine::Ref<engine::Animator> fadeAnim;
    std::string SceneName;  // empty: no scene to load
    engine::Ref<engine::SceneObject> hideObj;
    engine::Ref<engine::SceneObject> showObj;
    engine::CallbackList<> OnSceneLoaded;  // raised when the fade-out has finished

    void OnCreated() override;

    // Loads the fader for the screen orientation beneath this object.
    void InitializeFade();
    // Fades out, then loads `sceneName` (none: no scene) and fades in.
    void LoadScene(const std::string& sceneName);
    // Fades out, then hides and shows the objects (either may be none) and fades in.
    void LoadScene(engine::SceneObject* ObjectToHide = nullptr, engine::SceneObject* ObjectToShow = nullptr);
    void OnLoadSceneCompleted();

    static void Fields(engine::FieldList<FadeSystem>& f);

private:
    void Subscribe();
    std::vector<engine::CallbackId> completions_;
};

}  // namespace Marlowood::Zelkora
