#include "platform/engine/render/Camera.h"

#include <cmath>

#include "platform/engine/core/Application.h"
#include "platform/engine/core/Engine.h"
#include "platform/engine/core/Transform.h"

namespace engine {

void Camera::Fields(FieldList<Camera>& f) {
    f.Add("fieldOfView", &Camera::fieldOfView)
        .Add("nearClipPlane", &Camera::nearClipPlane)
        .Add("farClipPlane", &Camera::farClipPlane)
        .Add("backgroundColor", &Camera::backgroundColor)
        .Add("orthographic", &Camera::orthographic)
        .Add("orthographicSize", &Camera::orthographicSize)
        .Add("depth", &Camera::depth);
}

Camera* Camera::main() {
    if (!Engine::HasCurrent()) return nullptr;
    for (SceneObject* o : Engine::Current().AllObjects()) {
        if (!o->CompareTag("MainCamera") || !o->activeInHierarchy()) continue;
        for (Camera* c : o->GetComponents<Camera>())
            if (c->enabled()) return c;
    }
    return nullptr;
}

float Camera::aspect() const {
    int h = Screen::height();
    return h > 0 ? static_cast<float>(Screen::width()) / static_cast<float>(h) : 1.0f;
}

Vector3 Camera::WorldToScreenPoint(Vector3 world) const {
    const Transform& t = transform();
    Vector3 v = Quaternion::Inverse(t.rotation()) * (world - t.position());
    float w = static_cast<float>(Screen::width()), h = static_cast<float>(Screen::height());
    float halfH = orthographic ? orthographicSize : std::tan(fieldOfView * 0.5f * Scalar::Deg2Rad) * v.z;
    if (std::fabs(halfH) < 1e-6f) halfH = 1e-6f;
    float halfW = halfH * aspect();
    return {(v.x / halfW * 0.5f + 0.5f) * w, (v.y / halfH * 0.5f + 0.5f) * h, v.z};
}

Ray Camera::ScreenPointToRay(Vector2 screen) const {
    const Transform& t = transform();
    float w = static_cast<float>(Screen::width()), h = static_cast<float>(Screen::height());
    float nx = w > 0 ? screen.x / w * 2 - 1 : 0;
    float ny = h > 0 ? screen.y / h * 2 - 1 : 0;
    Ray ray;
    if (orthographic) {
        ray.origin = t.position() + t.rotation() * Vector3{nx * orthographicSize * aspect(), ny * orthographicSize, 0};
        ray.direction = t.forward();
        return ray;
    }
    float tanHalf = std::tan(fieldOfView * 0.5f * Scalar::Deg2Rad);
    Vector3 local{nx * tanHalf * aspect(), ny * tanHalf, 1};
    ray.origin = t.position();
    ray.direction = (t.rotation() * local).Normalized();
    return ray;
}

}  // namespace engine
