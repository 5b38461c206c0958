#include "kit/shell/FadeSystem.h"
#include "kit/shell/SingleInstance.h"

#include "kit/core/SharedUtils.h"
#include "platform/engine/animation/Animator.h"
#include "platform/engine/core/Engine.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/core/Reflection.h"
#include "platform/engine/core/Resources.h"
#include "platform/engine/core/SceneManager.h"

namespace Marlowood::Zelkora {

void FadeSystem::OnCreated() {
    if (Instance && Instance.Get() != this) {
        RemoveDuplicate(*this);
        return;
    }
    Instance = this;
    InitializeFade();
    engine::KeepAcrossScenes(sceneObject());
}

void FadeSystem::InitializeFade() {
    const char* path = nullptr;
    switch (Shared::SharedUtils::GameOrientation()) {
        case Shared::Orientation::Landscape:
            path = LandscapeFader;
            break;
        case Shared::Orientation::Portrait:
            path = PortraitFader;
            break;
    }
    if (!path) return;
    engine::Template fader = engine::Resources::LoadTemplate(path);
    if (fader) engine::Spawn(fader, &transform());
    fadeAnim = sceneObject().GetComponentInChildren<engine::Animator>(true);
    // Without a fader nothing would ever report a finished fade-out and the screens would
    // never switch; fades then complete at once.
    if (!fadeAnim)
        engine::Log::Error(std::string("FadeSystem: no animated fader at \"") + path + "\"; screens switch without a fade");
}

void FadeSystem::Subscribe() {
    completions_.push_back(OnSceneLoaded.Add([this] { OnLoadSceneCompleted(); }));
    if (!fadeAnim) OnLoadSceneCompleted();
    else fadeAnim->SetTrigger("FadeOut");
}

void FadeSystem::LoadScene(const std::string& sceneName) {
    SceneName = sceneName;
    Subscribe();
}

void FadeSystem::LoadScene(engine::SceneObject* ObjectToHide, engine::SceneObject* ObjectToShow) {
    hideObj = ObjectToHide;
    showObj = ObjectToShow;
    Subscribe();
}

void FadeSystem::OnLoadSceneCompleted() {
    // The fade-out this completes may have been asked for more than once; a request still
    // queued in the animator would fade out again with nothing left to complete. Requests
    // made by the screens switched below queue anew.
    if (fadeAnim) fadeAnim->ResetTrigger("FadeOut");
    if (hideObj) hideObj->SetActive(false);
    if (showObj) showObj->SetActive(true);
    if (!SceneName.empty()) engine::SceneManager::LoadScene(SceneName);
    if (!completions_.empty()) {
        OnSceneLoaded.Remove(completions_.front());
        completions_.erase(completions_.begin());
    }
    SceneName.clear();
    if (fadeAnim) fadeAnim->SetTrigger("FadeIn");
}

void FadeSystem::Fields(engine::FieldList<FadeSystem>& f) {
    f.Add("fadeAnim", &FadeSystem::fadeAnim)
        .Add("SceneName", &FadeSystem::SceneName)
        .Add("hideObj", &FadeSystem::hideObj)
        .Add("showObj", &FadeSystem::showObj)
        .Method("OnLoadSceneCompleted", &FadeSystem::OnLoadSceneCompleted);
}

}  // namespace Marlowood::Zelkora
