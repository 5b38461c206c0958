#pragma once
// Draws the engine's state: the 3D scene from the main camera (meshes, lines, particles),
// then every root canvas in sorting order. Reads components; never changes them.
#include <memory>
#include <string>

#include "platform/frontend/Window.h"

namespace frontend {

struct FrameStats {
    int drawCalls = 0;
    int meshes = 0;       // drawn
    int culled = 0;       // outside the camera's view, not drawn
    int hidden = 0;       // between the camera and its focus, not drawn
    int blobShadows = 0;  // drawn under moving things (without the shadow map)
    int uiElements = 0;
};

class Renderer {
public:
    // Null (with the reason) when the shaders cannot be built on this context. Without the
    // shadow map (or where the context cannot draw one) moving things get blob shadows.
    static std::unique_ptr<Renderer> Create(Window& window, std::string& whyNot, bool shadowMap);
    ~Renderer();
    void Draw();
    const FrameStats& lastFrame() const;

    struct Impl;

private:
    explicit Renderer(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace frontend
