#pragma once
// The game on screen: window, renderer, touch / mouse / keyboard into the engine, sound out.
#include <memory>
#include <string>

#include "platform/frontend/RenderChoices.h"
#include "platform/frontend/Renderer.h"

namespace engine {
class Engine;
}

namespace frontend {

class Frontend {
public:
    // Null, with one line saying why, when no window can be had (then run headless).
    // `shadowMap`: the sun's shadow map, else blob shadows under moving things.
    static std::unique_ptr<Frontend> Open(int width, int height, std::string& whyNot, bool shadowMap = ShadowMapWanted());
    ~Frontend();

    // Feeds pending window events to the engine; false once the window is closed.
    bool PumpEvents(engine::Engine& engine);
    void Render();
    bool Screenshot(const std::string& path);
    const FrameStats& lastFrame() const;

    struct Impl;

private:
    explicit Frontend(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace frontend
