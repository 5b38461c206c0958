/*
 * Answers application and screen queries from the current engine's config and internals. Only the
 * platform is kept outside the engine, in a variable of its own, so it can be set before an engine
 * exists and outlasts one; isPlaying just asks whether there is one.
 */
#include "platform/engine/core/Application.h"

#include "platform/engine/core/EngineInternals.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/core/OutsideInput.h"

namespace engine {
namespace {
RuntimePlatform currentPlatform = RuntimePlatform::Android;
Engine::Internals& In() { return Engine::Current().internals(); }
}  // namespace

namespace Application {
const std::string& identifier() { return Engine::Current().config().identifier; }
const std::string& version() { return Engine::Current().config().version; }
const std::string& productName() { return Engine::Current().config().productName; }
const std::string& persistentDataFolder() { return In().persistentDataFolder; }
RuntimePlatform platform() { return currentPlatform; }
void SetPlatform(RuntimePlatform p) { currentPlatform = p; }
void OpenURL(std::string_view url) {
    Log::Info("open URL: " + std::string(url));
    // Each call adds an entry, so a URL opened twice is listed twice.
    In().openedUrls.emplace_back(url);
}
const std::vector<std::string>& openedUrls() { return In().openedUrls; }
void Quit() {
    Log::Info("application quit requested");
    Engine::Current().RequestQuit();
}
bool isPlaying() { return Engine::HasCurrent(); }
}  // namespace Application

namespace Screen {
int width() { return In().screenWidth; }
int height() { return In().screenHeight; }
float dpi() { return In().screenDpi; }
ScreenOrientation orientation() {
    // A square screen counts as landscape.
    return In().screenHeight > In().screenWidth ? ScreenOrientation::Portrait : ScreenOrientation::LandscapeLeft;
}
void SetSize(int w, int h) {
    // An unchanged size returns before Outside::ScreenSized is consulted. When that returns false,
    // the old width and height both stay in place.
    if (w == In().screenWidth && h == In().screenHeight) return;
    if (!Outside::ScreenSized(w, h)) return;
    In().screenWidth = w;
    In().screenHeight = h;
}
void SetDpi(float d) { In().screenDpi = d; }
void SetKeepAwake(bool awake) { In().keepAwake = awake; }
bool keepAwake() { return In().keepAwake; }
}  // namespace Screen

}  // namespace engine
