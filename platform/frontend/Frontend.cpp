/*
 * Joins the engine to an SDL window: input goes in through PumpEvents, and Render puts a drawn
 * frame on screen. PumpEvents first refreshes the size, then drains SDL's queue, turning positions
 * into bottom-left pixels and handing them to the event system, which queues them for the engine's
 * input phase. Mouse and fingers share one space of pointer ids, kept in Impl along with the pause
 * and wake state. Sound and vibration are optional, while a missing window or renderer makes Open
 * return null.
 */
#include "platform/frontend/Frontend.h"

#include <SDL.h>

#include <map>

#include "platform/engine/core/Application.h"
#include "platform/engine/core/Engine.h"
#include "platform/engine/core/Haptics.h"
#include "platform/engine/core/Input.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/ui/EventSystem.h"
#include "platform/frontend/AudioOut.h"
#include "platform/frontend/PhoneHabits.h"
#include "platform/frontend/Screenshot.h"

namespace frontend {
namespace {
// Leaves out untouched when it returns false, so a caller must check the result before reading it.
bool KeyFor(SDL_Keycode k, engine::KeyCode& out) {
    using engine::KeyCode;
    switch (k) {
        case SDLK_LEFT:
            out = KeyCode::LeftArrow;
            return true;
        case SDLK_RIGHT:
            out = KeyCode::RightArrow;
            return true;
        case SDLK_UP:
            out = KeyCode::UpArrow;
            return true;
        case SDLK_DOWN:
            out = KeyCode::DownArrow;
            return true;
        case SDLK_a:
            out = KeyCode::A;
            return true;
        case SDLK_d:
            out = KeyCode::D;
            return true;
        case SDLK_w:
            out = KeyCode::W;
            return true;
        case SDLK_s:
            out = KeyCode::S;
            return true;
        case SDLK_SPACE:
            out = KeyCode::Space;
            return true;
        case SDLK_RETURN:
            out = KeyCode::Return;
            return true;
        case SDLK_ESCAPE:
        case SDLK_AC_BACK:
            out = KeyCode::Escape;
            return true;
        default:
            return false;
    }
}
// PointerFor hands out ids from 1 up, so the mouse never shares one with a finger.
constexpr int kMousePointer = 0;
}  // namespace

// Members are destroyed in reverse, so audio and renderer go before the window the renderer was
// created on.
struct Frontend::Impl {
    std::unique_ptr<Window> window;
    std::unique_ptr<Renderer> renderer;
    std::unique_ptr<AudioOut> audio;
    std::map<SDL_FingerID, int> fingers;  // SDL finger -> engine pointer id
    bool mouseDown = false;
    bool paused = false;

    engine::Vector2 FromWindow(float x, float y) const {
        // Window points to drawable pixels, origin bottom left.
        int ww = 1, wh = 1;
        SDL_GetWindowSize(window->handle(), &ww, &wh);
        // A 400 by 800 point window with 800 by 1600 pixels has scale 2, so the point (100, 200)
        // becomes (200, 1200).
        float sx = static_cast<float>(window->width()) / std::max(1, ww);
        float sy = static_cast<float>(window->height()) / std::max(1, wh);
        return {x * sx, window->height() - y * sy};
    }
    // Without create, an unknown finger gives -1, so a motion or lift with no recorded press is
    // ignored.
    int PointerFor(SDL_FingerID f, bool create) {
        if (auto it = fingers.find(f); it != fingers.end()) return it->second;
        if (!create) return -1;
        int id = 1;
        // Takes the lowest free id: with 1 and 3 held, the new finger gets 2. The break skips the
        // increment, so id stays on the free number.
        for (bool taken = true; taken; ++id) {
            taken = false;
            for (auto& [k, v] : fingers) taken |= v == id;
            if (!taken) break;
        }
        fingers[f] = id;
        return id;
    }
    void SetPaused(engine::Engine& e, bool p) {
        if (paused == p) return;
        paused = p;
        e.SetAppPaused(p);
    }
    bool awake = false;  // the screen is kept on
};

std::unique_ptr<Frontend> Frontend::Open(int width, int height, std::string& whyNot, bool shadowMap) {
    auto impl = std::make_unique<Impl>();
    impl->window = Window::Open(width, height, "Zelkora Delivery", whyNot);
    if (!impl->window) return nullptr;
    impl->renderer = Renderer::Create(*impl->window, whyNot, shadowMap);
    if (!impl->renderer) return nullptr;
    // Otherwise SDL would also report touches as mouse events, and one tap could come in as two
    // pointers.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    impl->audio = AudioOut::Open();
    if (impl->audio) engine::Audio::SetSink(impl->audio.get());
    if (HasMotor()) engine::Haptics::SetMotor(&Vibrate);
    return std::unique_ptr<Frontend>(new Frontend(std::move(impl)));
}

Frontend::Frontend(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Frontend::~Frontend() {
    engine::Haptics::SetMotor(nullptr);
    // Runs before impl_ is freed, so the sink is cleared while still alive; a sink someone else
    // has set since is left in place.
    if (impl_->audio && engine::Audio::sink() == impl_->audio.get()) engine::Audio::SetSink(nullptr);
}

bool Frontend::PumpEvents(engine::Engine& e) {
    auto& in = *impl_;
    // The size must be current before any event is read, since both mouse and finger positions are
    // scaled by it.
    in.window->UpdateSize();
    engine::Screen::SetSize(in.window->width(), in.window->height());
    SDL_Event ev;
    bool open = true;
    while (SDL_PollEvent(&ev)) {
        switch (ev.type) {
            case SDL_QUIT:
                // The rest of the queue is still drained before false is returned.
                open = false;
                break;
            case SDL_WINDOWEVENT:
                // A hidden window is a browser tab out of sight, or a phone's app sent away.
                if (ev.window.event == SDL_WINDOWEVENT_MINIMIZED || ev.window.event == SDL_WINDOWEVENT_FOCUS_LOST ||
                    ev.window.event == SDL_WINDOWEVENT_HIDDEN)
                    in.SetPaused(e, true);
                else if (ev.window.event == SDL_WINDOWEVENT_RESTORED || ev.window.event == SDL_WINDOWEVENT_FOCUS_GAINED ||
                         ev.window.event == SDL_WINDOWEVENT_SHOWN)
                    in.SetPaused(e, false);
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
                if (ev.button.which == SDL_TOUCH_MOUSEID || ev.button.button != SDL_BUTTON_LEFT) break;
                in.mouseDown = ev.type == SDL_MOUSEBUTTONDOWN;
                engine::EventSystem::InjectPointer(
                    kMousePointer, in.mouseDown ? engine::PointerPhase::Down : engine::PointerPhase::Up,
                    in.FromWindow(static_cast<float>(ev.button.x), static_cast<float>(ev.button.y)));
                break;
            case SDL_MOUSEMOTION:
                if (ev.motion.which == SDL_TOUCH_MOUSEID) break;
                engine::EventSystem::InjectPointer(
                    kMousePointer, engine::PointerPhase::Move,
                    in.FromWindow(static_cast<float>(ev.motion.x), static_cast<float>(ev.motion.y)));
                break;
            case SDL_FINGERDOWN:
            case SDL_FINGERMOTION:
            case SDL_FINGERUP: {
                // Finger positions are fractions of the window with y down: (0.5, 0.25) on 1080 by
                // 1920 gives (540, 1440).
                engine::Vector2 p{ev.tfinger.x * in.window->width(), (1 - ev.tfinger.y) * in.window->height()};
                int id = in.PointerFor(ev.tfinger.fingerId, ev.type == SDL_FINGERDOWN);
                if (id < 0) break;
                auto phase = ev.type == SDL_FINGERDOWN ? engine::PointerPhase::Down
                             : ev.type == SDL_FINGERUP ? engine::PointerPhase::Up
                                                       : engine::PointerPhase::Move;
                engine::EventSystem::InjectPointer(id, phase, p);
                // Erased only after the Up is injected under its id; from then on a new finger may
                // reuse the number.
                if (ev.type == SDL_FINGERUP) in.fingers.erase(ev.tfinger.fingerId);
                break;
            }
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                engine::KeyCode key;
                // Repeats of a held key are dropped, so SetKey hears only real presses and
                // releases.
                if (!ev.key.repeat && KeyFor(ev.key.keysym.sym, key)) engine::Input::SetKey(key, ev.type == SDL_KEYDOWN);
                break;
            }
            default:
                break;
        }
    }
    // Compared with the last value applied, so the platform call is made only when the wish
    // changes.
    if (engine::Screen::keepAwake() != in.awake) {
        in.awake = engine::Screen::keepAwake();
        KeepScreenAwake(in.awake);
    }
    return open;
}

void Frontend::Render() {
    impl_->renderer->Draw();
    impl_->window->Present();
}

bool Frontend::Screenshot(const std::string& path) {
    impl_->renderer->Draw();  // the back buffer is undefined after a swap: draw it again
    return WriteScreenshot(impl_->window->gl(), impl_->window->width(), impl_->window->height(), path);
}

const FrameStats& Frontend::lastFrame() const { return impl_->renderer->lastFrame(); }

}  // namespace frontend
