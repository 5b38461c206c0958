#pragma once
// The SDL window with its OpenGL (3.3 core, or GLES 3.0) context.
#include <memory>
#include <string>

#include "platform/frontend/GlApi.h"

struct SDL_Window;

namespace frontend {

struct WindowSize {
    int width = 0, height = 0;
    bool operator==(const WindowSize&) const = default;
};
// The largest size of the same aspect as `wanted` that fits within `room`, never larger than
// `wanted` itself; `wanted` unchanged when the room is unknown (zero or less).
WindowSize FitWithin(WindowSize wanted, WindowSize room);

class Window {
public:
    // Null, with the reason in `whyNot`, when no display or no GL context can be had. On a
    // real display the window is scaled down, keeping its aspect, to fit the display's usable
    // area with its frame; the offscreen driver's windows are pictures of the asked size.
    static std::unique_ptr<Window> Open(int width, int height, const std::string& title, std::string& whyNot);
    ~Window();

    void Present();
    int width() const { return width_; }
    int height() const { return height_; }
    void UpdateSize();
    bool isGles() const { return gles_; }
    const GlApi& gl() const { return gl_; }
    // The line every shader starts with for this context.
    const char* shaderHeader() const;
    SDL_Window* handle() const { return window_; }

private:
    Window() = default;
    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    bool gles_ = false;
    GlApi gl_;
};

}  // namespace frontend
