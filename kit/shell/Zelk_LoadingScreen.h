#pragma once
// A loading screen: after DelayTime seconds it loads the game manager's NextSceneToLoad in
// the background with activation held back, moves its bar (or shows its icon; the bar's
// fill decides the switch either way) and switches under a fade once the bar is nearly
// full and the load has reached 0.9.
#include <memory>

#include "platform/engine/core/Component.h"
#include "platform/engine/core/Enum.h"
#include "platform/engine/core/Object.h"
#include "platform/engine/core/Routine.h"

namespace engine {
template <class T> class FieldList;
class Image;
class SceneLoadOperation;
}  // namespace engine

namespace Marlowood::Zelkora {

class Zelk_LoadingScreen : public engine::Component {
public:
    enum class LoadingTypes { Bar = 0, Icon = 1 };

    float DelayTime = 3.0f;  // scaled seconds before the load starts
    LoadingTypes LoadingType = LoadingTypes::Bar;
    engine::Ref<engine::SceneObject> LoadingBar;
    engine::Ref<engine::Image> LoadingBarFill;  // driven whatever LoadingType says
    engine::Ref<engine::SceneObject> LoadingIcon;
    std::shared_ptr<engine::SceneLoadOperation> Async;
    bool LevelLoadComplete = false;  // the switch has been started

    void Start() override;
    void Update() override;

    void InitializeAds();
    void InitializeController();
    engine::Routine StartLevelLoad();
    engine::Routine ActivateLevel();

    static void Fields(engine::FieldList<Zelk_LoadingScreen>& f);
};

}  // namespace Marlowood::Zelkora

namespace engine {
template <> struct EnumNames<Marlowood::Zelkora::Zelk_LoadingScreen::LoadingTypes> {
    using E = Marlowood::Zelkora::Zelk_LoadingScreen::LoadingTypes;
    static constexpr std::pair<E, const char*> entries[] = {{E::Bar, "Bar"}, {E::Icon, "Icon"}};
};
}  // namespace engine
