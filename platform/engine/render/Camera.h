#pragma once
// A perspective (or orthographic) view for the renderer. Camera::main() is the first
// enabled camera on an active object tagged "MainCamera".
#include "platform/engine/core/Component.h"
#include "platform/engine/core/Math.h"
#include "platform/engine/core/Object.h"
#include "platform/engine/core/Reflection.h"

namespace engine {

struct Ray {
    Vector3 origin{};
    Vector3 direction{0, 0, 1};  // unit length
    Vector3 GetPoint(float distance) const { return origin + direction * distance; }
};

class MeshRenderer;

// The sight from a camera to what it follows: an upright stick from the focus's position, seen
// from the camera. A shape that crosses it (or stands around the camera) would hide the focus
// or be cut open by the view, so the renderer leaves it out; the focus's own shapes stay.
struct FocusSight {
    bool active = false;
    const Transform* focus = nullptr;
    Vector3 eye{};
    Vector3 points[3]{};   // low, middle and top of the stick
    float margin = 0.35f;  // clearance round the sight lines, world units
    bool Blocks(const MeshRenderer& mesh) const;
    // A box of these half extents round `center`, both in the object's own space.
    bool Blocks(const Transform& object, Vector3 center, Vector3 half) const;
};

class Camera : public Component {
public:
    float fieldOfView = 60;  // vertical, degrees
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000;
    Color backgroundColor{0.19f, 0.3f, 0.47f, 1};
    bool orthographic = false;
    float orthographicSize = 5;  // half the view height in world units
    float depth = 0;             // cameras draw in increasing depth
    // What must never be hidden (set by a follow camera): shapes between it and the camera
    // are not drawn. Unset: everything is drawn.
    Ref<Transform> focus;
    float focusHeight = 2;  // the focus stands this tall above its position

    static Camera* main();

    // Screen points are in pixels of the engine's screen, origin bottom left; z of the
    // result is the distance in front of the camera.
    Vector3 WorldToScreenPoint(Vector3 world) const;
    Ray ScreenPointToRay(Vector2 screen) const;
    float aspect() const;
    FocusSight Sight() const;

    static void Fields(FieldList<Camera>& f);
    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace engine
