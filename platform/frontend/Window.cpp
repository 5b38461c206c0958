/*
 * Opens an SDL window with a GL context and shrinks it to fit its display. Open works in a fixed
 * order: video, framebuffer attributes, hidden window, fitting, context, then the GL functions
 * once that context is current. The kind of context obtained is kept in gles_ and picks the shader
 * header.
 */
#include "platform/frontend/Window.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace frontend {
namespace {
SDL_GLContext TryContext(SDL_Window* w, int profile, int major, int minor) {
    // SDL reads these attributes when it creates the context and keeps them afterwards, so each
    // attempt sets all three.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, profile);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, major);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, minor);
    return SDL_GL_CreateContext(w);
}
// Fits the window and its frame into the usable area of the display it opens on.
void FitToDisplay(SDL_Window* window, WindowSize wanted) {
    const char* driver = SDL_GetCurrentVideoDriver();
    // No display to fit offscreen; in a browser the page lays out the canvas.
    if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "emscripten") == 0)) return;
    // A failed lookup gives a negative index, which becomes display 0.
    const int display = std::max(0, SDL_GetWindowDisplayIndex(window));
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(display, &usable) != 0) return;
    int top = 0, left = 0, bottom = 0, right = 0;
    if (SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) != 0) top = left = bottom = right = 0;
    const WindowSize fitted = FitWithin(wanted, {usable.w - left - right, usable.h - top - bottom});
    if (fitted == wanted) return;
    SDL_SetWindowSize(window, fitted.width, fitted.height);
    // SDL positions the client area, not the frame, so the left and top borders are added before
    // centring in what remains.
    SDL_SetWindowPosition(window, usable.x + left + (usable.w - left - right - fitted.width) / 2,
                          usable.y + top + (usable.h - top - bottom - fitted.height) / 2);
}
}  // namespace

WindowSize FitWithin(WindowSize wanted, WindowSize room) {
    if (room.width <= 0 || room.height <= 0 || wanted.width <= 0 || wanted.height <= 0) return wanted;
    // The tighter side decides: 1600x1200 in a room of 1000x600 gives 0.625 and 0.5, so the result
    // is 800x600.
    const double scale =
        std::min({1.0, static_cast<double>(room.width) / wanted.width, static_cast<double>(room.height) / wanted.height});
    if (scale >= 1.0) return wanted;
    // Rounding down stays inside the room; the minimum of 1 keeps a thin size from vanishing, as
    // 1000x1 at half scale would.
    return {std::max(1, static_cast<int>(std::floor(wanted.width * scale))),
            std::max(1, static_cast<int>(std::floor(wanted.height * scale)))};
}

std::unique_ptr<Window> Window::Open(int width, int height, const std::string& title, std::string& whyNot) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        whyNot = std::string("no video: ") + SDL_GetError();
        return nullptr;
    }
    // Set before the window is created, since they shape its pixel format.
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    std::unique_ptr<Window> w(new Window());
    w->window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                  SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN);
    if (!w->window_) {
        whyNot = std::string("no window: ") + SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    // Once before it shows and once after: a window manager tells its frame only then.
    FitToDisplay(w->window_, {width, height});
    SDL_ShowWindow(w->window_);
    FitToDisplay(w->window_, {width, height});
    w->context_ = TryContext(w->window_, SDL_GL_CONTEXT_PROFILE_CORE, 3, 3);
    if (!w->context_) {
        w->context_ = TryContext(w->window_, SDL_GL_CONTEXT_PROFILE_ES, 3, 0);
        w->gles_ = w->context_ != nullptr;
    }
    if (!w->context_) {
        whyNot = std::string("no OpenGL 3.3 or GLES 3.0 context: ") + SDL_GetError();
        return nullptr;
    }
    SDL_GL_MakeCurrent(w->window_, w->context_);
    SDL_GL_SetSwapInterval(1);
    const char* missing = "";
    if (!LoadGl(w->gl_, &missing)) {
        whyNot = std::string("the GL driver lacks ") + missing;
        return nullptr;
    }
    w->UpdateSize();
    return w;
}

Window::~Window() {
    if (context_) SDL_GL_DeleteContext(context_);
    if (window_) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// Measures in pixels, which on high-DPI displays can exceed the window size; the stored values
// stay stale after a resize until this runs again.
void Window::UpdateSize() { SDL_GL_GetDrawableSize(window_, &width_, &height_); }

void Window::Present() { SDL_GL_SwapWindow(window_); }

// GLES fragment shaders have no default float precision, so that header declares one.
const char* Window::shaderHeader() const { return gles_ ? "#version 300 es\nprecision mediump float;\n" : "#version 330 core\n"; }

}  // namespace frontend
