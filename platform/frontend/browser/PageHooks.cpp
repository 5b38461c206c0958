// What the page (and the browser test) may ask the running game: the active scene, the
// time scale, the videos playing, where an interface object is on the screen (in the page's
// CSS pixels from the top left), where an object is in the world, and what a text shows.
#include <emscripten.h>

#include <string>

#include "platform/engine/core/SceneManager.h"
#include "platform/engine/core/SceneObject.h"
#include "platform/engine/core/Time.h"
#include "platform/engine/core/Transform.h"
#include "platform/engine/media/AudioClip.h"
#include "platform/engine/media/VideoPlayer.h"
#include "platform/engine/ui/Text.h"
#include "platform/engine/ui/UITesting.h"

extern "C" {

EMSCRIPTEN_KEEPALIVE const char* zelk_active_scene() {
    static std::string name;
    name = engine::SceneManager::GetActiveScene().name;
    return name.c_str();
}

// Below 1 while the game runs slowed down (the rider in a delivery zone).
EMSCRIPTEN_KEEPALIVE float zelk_time_scale() { return engine::Time::timeScale(); }

// Video players playing with a picture on their texture.
EMSCRIPTEN_KEEPALIVE int zelk_videos_playing() { return engine::VideoPlayer::PlayingWithPicture(); }

namespace {

// The page's CSS pixels from the top left; the engine counts pixels from the bottom.
void ToPage(engine::Vector2 at, float* xy) {
    const double ratio = EM_ASM_DOUBLE({ return window.devicePixelRatio || 1; });
    const double height = EM_ASM_DOUBLE({ return Module.canvas.height; });
    xy[0] = static_cast<float>(at.x / ratio);
    xy[1] = static_cast<float>((height - at.y) / ratio);
}

}  // namespace

// Fills xy (when given) with the object's centre; 0 when it is missing or inactive.
EMSCRIPTEN_KEEPALIVE int zelk_center_of(const char* path, float* xy) {
    engine::Vector2 at;
    if (!path || !engine::UITesting::ScreenCenterOf(path, at)) return 0;
    if (xy) ToPage(at, xy);
    return 1;
}

// The same, and 0 while something covers the object's centre, so a tap there would miss it.
EMSCRIPTEN_KEEPALIVE int zelk_reachable_center_of(const char* path, float* xy) {
    engine::Vector2 at;
    if (!path || !engine::UITesting::ReachableCenterOf(path, at)) return 0;
    if (xy) ToPage(at, xy);
    return 1;
}

// The world position of the object at this path; 0 when it is missing or inactive.
EMSCRIPTEN_KEEPALIVE int zelk_position_of(const char* path, float* xyz) {
    engine::SceneObject* o = path ? engine::SceneObject::Find(path) : nullptr;
    if (!o || !o->activeInHierarchy()) return 0;
    const engine::Vector3 p = o->transform().position();
    if (xyz) {
        xyz[0] = p.x;
        xyz[1] = p.y;
        xyz[2] = p.z;
    }
    return 1;
}

// What the text at this path shows; empty when there is none.
EMSCRIPTEN_KEEPALIVE const char* zelk_text_of(const char* path) {
    static std::string shown;
    engine::SceneObject* o = path ? engine::SceneObject::Find(path) : nullptr;
    engine::Text* text = o ? o->GetComponent<engine::Text>() : nullptr;
    shown = text ? text->text : "";
    return shown.c_str();
}

// The length of the sound in this file as the game decodes it; -1 when it cannot.
EMSCRIPTEN_KEEPALIVE float zelk_sound_seconds(const char* file) {
    auto clip = file ? engine::AudioClip::LoadFile(file) : nullptr;
    return clip ? clip->length() : -1.0f;
}

}  // extern "C"
