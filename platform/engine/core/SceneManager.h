#pragma once
// Scenes are files assets/Scenes/<name>.json. Loading one replaces every object of the
// active scene except those kept across loads. An immediate load switches at the end of
// the current frame; a background load reports progress, stops at 0.9 while activation
// is held back, and switches at the end of the frame in which it is allowed.
#include <memory>
#include <string>
#include <string_view>

#include "platform/engine/core/AsyncOperation.h"
#include "platform/engine/core/CallbackList.h"

namespace engine {

struct Scene {
    std::string name;
    int handle = 0;
    bool operator==(const Scene&) const = default;
};

class SceneLoadOperation : public AsyncOperation {
public:
    bool activationAllowed = true;
    bool IsDone() const override { return done; }
    float Progress() const override { return progress; }
    std::string sceneName;
    float progress = 0;
    bool done = false;
    double startedAt = 0;  // real time
};

namespace SceneManager {
void LoadScene(std::string_view name);
std::shared_ptr<SceneLoadOperation> LoadSceneInBackground(std::string_view name);
Scene GetActiveScene();
bool SceneExists(std::string_view name);
// Real seconds a background load takes to reach 0.9 (the files load at once; the
// pacing makes a loading bar visible). Tests may set 0.
void SetBackgroundLoadSeconds(double seconds);
// Raised after the new scene's objects are awake: (previous, new).
CallbackList<const Scene&, const Scene&>& activeSceneChanged();
}  // namespace SceneManager

}  // namespace engine
