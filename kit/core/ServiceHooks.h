#pragma once
// Services of the layers above the kit core that the core and the game manager start
// without depending on them. Each layer fills its hooks when it registers its types
// (process-wide; they survive the reset between runs). An unset hook is skipped.
#include <functional>

namespace engine {
class SceneObject;
}

namespace Marlowood::Zelkora {

struct ServiceHooks {
    // Adds the scene-fade component to the new persistent "FadeSystem" object (kit shell).
    std::function<void(engine::SceneObject&)> addFadeSystem;
    // True when the loaded scenes already hold a mediation controller (monetisation).
    // Unset: an object named "Tessel" counts as one.
    std::function<bool()> tesselExists;
    // Adds the mediation controller to the new persistent "Tessel" object (monetisation).
    std::function<void(engine::SceneObject&)> addTessel;
    // Tessel.Instance.Initialize(), after the project record arrived (monetisation).
    std::function<void()> initializeTessel;
    // The sound controller's instance exists and is alive (kit shell).
    std::function<bool()> sfxControllerAvailable;
    // Opens the coin store without stopping time when its instance exists; false when there
    // is none (kit shell).
    std::function<bool(bool stopTime)> openStore;
};

ServiceHooks& Hooks();

}  // namespace Marlowood::Zelkora
