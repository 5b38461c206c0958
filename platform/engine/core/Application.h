#pragma once
// The application's identity, its persistent data folder, the screen, URLs and quitting.
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class ScreenOrientation { Portrait, LandscapeLeft };
enum class RuntimePlatform { Android, IPhone, Linux };

namespace Application {
const std::string& identifier();
const std::string& version();
const std::string& productName();
const std::string& persistentDataFolder();  // exists once the engine has started
RuntimePlatform platform();
void SetPlatform(RuntimePlatform platform);
// Records and logs the URL; the desktop front end may hand it to the system's opener.
void OpenURL(std::string_view url);
const std::vector<std::string>& openedUrls();
void Quit();
bool isPlaying();
}  // namespace Application

namespace Screen {
int width();
int height();
float dpi();
ScreenOrientation orientation();
void SetSize(int width, int height);  // the front end reports the window size
void SetDpi(float dpi);
// While set, the front end keeps the display from sleeping (a phone's screen while riding).
void SetKeepAwake(bool awake);
bool keepAwake();
}  // namespace Screen

}  // namespace engine
