/*
 * Converts between world points and screen pixels, decides which shapes stand between a camera and
 * its focus, and picks the main camera. Sight takes a snapshot of the eye and three points on the
 * focus, and Blocks then tests one shape at a time against the lines joining them. Enabling and
 * disabling keep a shared list of cameras, which main() filters and orders on every call.
 */
#include "platform/engine/render/Camera.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/engine/core/Application.h"
#include "platform/engine/core/Engine.h"
#include "platform/engine/core/Transform.h"
#include "platform/engine/render/MeshRenderer.h"

namespace engine {

void Camera::Fields(FieldList<Camera>& f) {
    f.Add("fieldOfView", &Camera::fieldOfView)
        .Add("nearClipPlane", &Camera::nearClipPlane)
        .Add("farClipPlane", &Camera::farClipPlane)
        .Add("backgroundColor", &Camera::backgroundColor)
        .Add("orthographic", &Camera::orthographic)
        .Add("orthographicSize", &Camera::orthographicSize)
        .Add("depth", &Camera::depth)
        .Add("focus", &Camera::focus)
        .Add("focusHeight", &Camera::focusHeight);
}

FocusSight Camera::Sight() const {
    FocusSight sight;
    const Transform* f = focus.Get();
    // With the focus unset or inactive the sight stays inactive, and Blocks then answers false for
    // every shape.
    if (!f || !f->sceneObject().activeInHierarchy()) return sight;
    sight.active = true;
    sight.focus = f;
    sight.eye = transform().position();
    // From a little above his feet (the road under him never counts) to the top of his head,
    // straight up whatever his own tilt: a fallen rider's sight still clears the ground.
    const Vector3 base = f->position(), up = Vector3::Up();
    // A focusHeight of 2 gives points at 0.6, 1.3 and 2 above the base; a height of 1 gives 0.3,
    // 0.65 and 1, so the low point stays below the top on a small focus.
    const float low = std::min(0.6f, focusHeight * 0.3f);
    sight.points[0] = base + up * low;
    sight.points[1] = base + up * ((low + focusHeight) * 0.5f);
    sight.points[2] = base + up * focusHeight;
    return sight;
}

namespace {
// Half extents of each primitive at unit scale, by PrimitiveType (see MeshRenderer).
constexpr Vector3 kHalfExtents[6] = {{0.5f, 0.5f, 0.5f}, {0.5f, 1, 0.5f}, {0.5f, 1, 0.5f},
                                     {0.5f, 0.5f, 0.5f}, {5, 0, 5},       {0.5f, 0.5f, 0}};

// The segment a-b meets the box of half extents `h` round the origin (slab test).
bool SegmentMeetsBox(Vector3 a, Vector3 b, Vector3 h) {
    // Both are fractions of the way from a to b; starting at 0 and 1 keeps hits beyond either end
    // from counting.
    float enter = 0, leave = 1;
    const float from[3] = {a.x, a.y, a.z}, to[3] = {b.x, b.y, b.z}, half[3] = {h.x, h.y, h.z};
    for (int i = 0; i < 3; ++i) {
        const float d = to[i] - from[i];
        // Running parallel to this pair of faces, the segment would divide by almost zero; it
        // either misses outright or is not limited by this axis.
        if (std::fabs(d) < 1e-7f) {
            if (from[i] < -half[i] || from[i] > half[i]) return false;
            continue;
        }
        // From x = -2 to x = 2 with a half extent of 0.5, the segment is between the faces from
        // 0.375 to 0.625. Travelling the other way yields the far face first, hence the swap.
        float t0 = (-half[i] - from[i]) / d, t1 = (half[i] - from[i]) / d;
        if (t0 > t1) std::swap(t0, t1);
        enter = std::max(enter, t0);
        leave = std::min(leave, t1);
        if (enter > leave) return false;
    }
    // A segment starting inside the box also ends here, since enter stays at 0; that is how a
    // shape around the camera counts as blocking.
    return true;
}
}  // namespace

bool FocusSight::Blocks(const MeshRenderer& mesh) const {
    // The clamp keeps an out-of-range primitive value inside the six-entry table.
    return Blocks(mesh.transform(), Vector3{}, kHalfExtents[std::clamp(static_cast<int>(mesh.primitive), 0, 5)]);
}

bool FocusSight::Blocks(const Transform& t, Vector3 center, Vector3 half) const {
    if (!active) return false;
    if (focus && t.IsChildOf(*focus)) return false;
    const Vector3 scale = t.lossyScale();
    const float sx = std::fabs(scale.x), sy = std::fabs(scale.y), sz = std::fabs(scale.z);
    // The scales are divisors below, so a shape flattened to nothing on one axis is left as not
    // blocking.
    if (sx < 1e-6f || sy < 1e-6f || sz < 1e-6f) return false;
    const Quaternion rotation = t.rotation();
    // The centre offset uses the signed scale, so a mirrored object keeps its box on the correct
    // side.
    const Vector3 position = t.position() + rotation * Vector3::Scale(center, scale);
    // Cheap first: the shape's bounding sphere against the box round all sight lines.
    const float radius = Vector3{half.x * sx, half.y * sy, half.z * sz}.Magnitude() + margin;
    Vector3 lo = eye, hi = eye;
    for (const Vector3& p : points) {
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    if (position.x + radius < lo.x || position.x - radius > hi.x || position.y + radius < lo.y || position.y - radius > hi.y ||
        position.z + radius < lo.z || position.z - radius > hi.z)
        return false;
    const Quaternion toLocal = Quaternion::Inverse(rotation);
    // Undoes position, rotation and size so the box sits unrotated round the origin. Absolute
    // scales are enough because the box is symmetric about its centre.
    auto local = [&](Vector3 world) {
        const Vector3 v = toLocal * (world - position);
        return Vector3{v.x / sx, v.y / sy, v.z / sz};
    };
    // The margin is in world units, so it is divided by the scale: half 0.5 at scale 2 grows by
    // 0.175 to 0.675, which is 1 + 0.35 in the world.
    const Vector3 grown{half.x + margin / sx, half.y + margin / sy, half.z + margin / sz};
    const Vector3 from = local(eye);
    for (const Vector3& p : points)
        if (SegmentMeetsBox(from, local(p), grown)) return true;
    return false;
}

namespace {
// The cameras enabled on active objects: main() is asked several times a frame, and a walk
// of every object grows with the road.
std::vector<Ref<Camera>>& EnabledCameras() {
    static std::vector<Ref<Camera>> cameras;
    return cameras;
}
}  // namespace

void Camera::OnEnable() { EnabledCameras().emplace_back(this); }

void Camera::OnDisable() {
    auto& cameras = EnabledCameras();
    // Clears out references whose camera is gone along with this one.
    std::erase_if(cameras, [this](const Ref<Camera>& c) { return !c || c.Get() == this; });
}

Camera* Camera::main() {
    if (!Engine::HasCurrent()) return nullptr;
    // The first in the objects' creation order, and on one object the first added.
    Camera* best = nullptr;
    // Cameras sharing an object have the same creation number, so its component list decides which
    // came first.
    auto before = [](Camera* a, Camera* b) {
        const SceneObject& oa = a->sceneObject();
        const SceneObject& ob = b->sceneObject();
        if (&oa != &ob) return oa.creationNumber() < ob.creationNumber();
        for (Camera* c : oa.GetComponents<Camera>()) {
            if (c == a) return true;
            if (c == b) return false;
        }
        return false;
    };
    for (const Ref<Camera>& ref : EnabledCameras()) {
        Camera* c = ref.Get();
        // Being in the list is not enough: tag, activity and pending destruction are checked anew
        // on each call.
        if (!c || !c->enabled() || c->sceneObject().isDestroying() || !c->sceneObject().CompareTag("MainCamera") ||
            !c->sceneObject().activeInHierarchy())
            continue;
        if (!best || before(c, best)) best = c;
    }
    return best;
}

float Camera::aspect() const {
    int h = Screen::height();
    return h > 0 ? static_cast<float>(Screen::width()) / static_cast<float>(h) : 1.0f;
}

Vector3 Camera::WorldToScreenPoint(Vector3 world) const {
    const Transform& t = transform();
    Vector3 v = Quaternion::Inverse(t.rotation()) * (world - t.position());
    float w = static_cast<float>(Screen::width()), h = static_cast<float>(Screen::height());
    // Half the view's height at the point's depth: 60 degrees at depth 10 gives about 5.77. Behind
    // a perspective camera it turns negative and mirrors x and y, so check that z is positive
    // before using them.
    float halfH = orthographic ? orthographicSize : std::tan(fieldOfView * 0.5f * Scalar::Deg2Rad) * v.z;
    // A point level with a perspective camera would otherwise divide by zero.
    if (std::fabs(halfH) < 1e-6f) halfH = 1e-6f;
    float halfW = halfH * aspect();
    return {(v.x / halfW * 0.5f + 0.5f) * w, (v.y / halfH * 0.5f + 0.5f) * h, v.z};
}

Ray Camera::ScreenPointToRay(Vector2 screen) const {
    const Transform& t = transform();
    float w = static_cast<float>(Screen::width()), h = static_cast<float>(Screen::height());
    // Maps pixels to -1..1 across the screen: 960 of 1280 becomes 0.5. A screen without size gives
    // the centre.
    float nx = w > 0 ? screen.x / w * 2 - 1 : 0;
    float ny = h > 0 ? screen.y / h * 2 - 1 : 0;
    Ray ray;
    if (orthographic) {
        // Orthographic rays are parallel, so the pixel shifts the origin instead of the direction.
        ray.origin = t.position() + t.rotation() * Vector3{nx * orthographicSize * aspect(), ny * orthographicSize, 0};
        ray.direction = t.forward();
        return ray;
    }
    float tanHalf = std::tan(fieldOfView * 0.5f * Scalar::Deg2Rad);
    // A point on the view plane one unit ahead; normalising it afterwards keeps Ray's unit-length
    // promise.
    Vector3 local{nx * tanHalf * aspect(), ny * tanHalf, 1};
    ray.origin = t.position();
    ray.direction = (t.rotation() * local).Normalized();
    return ray;
}

}  // namespace engine
