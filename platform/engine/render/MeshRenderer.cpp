/*
 * Computes the world box of a primitive from its unit-scale half extents and its transform, afresh
 * on each call.
 */
#include "platform/engine/render/MeshRenderer.h"

#include "platform/engine/core/Transform.h"

namespace engine {

void MeshRenderer::Fields(FieldList<MeshRenderer>& f) {
    f.Add("primitive", &MeshRenderer::primitive)
        .Add("color", &MeshRenderer::color)
        .Add("castShadows", &MeshRenderer::castShadows);
}

Bounds MeshRenderer::bounds() const {
    Vector3 half{0.5f, 0.5f, 0.5f};
    switch (primitive) {
        case PrimitiveType::Capsule:
        case PrimitiveType::Cylinder:
            half = {0.5f, 1, 0.5f};
            break;
        case PrimitiveType::Plane:
            half = {5, 0, 5};
            break;
        case PrimitiveType::Quad:
            half = {0.5f, 0.5f, 0};
            break;
        // Sphere and cube keep the half-unit default.
        default:
            break;
    }
    const Transform& t = transform();
    Vector3 s = t.lossyScale();
    // Mirrored shapes have negative scale, which would give negative extents.
    half = {std::fabs(half.x * s.x), std::fabs(half.y * s.y), std::fabs(half.z * s.z)};
    Quaternion q = t.rotation();
    auto abs = [](Vector3 v) { return Vector3{std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}; };
    // Sums how far each rotated axis reaches along the world axes: a unit cube turned 45 degrees
    // about Y gets 0.707 on X and Z, so 1.414 wide.
    Vector3 e = abs(q * Vector3::Right()) * half.x + abs(q * Vector3::Up()) * half.y + abs(q * Vector3::Forward()) * half.z;
    return Bounds(t.position(), e * 2.0f);
}

}  // namespace engine
