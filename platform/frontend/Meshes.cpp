/*
 * Builds the primitive shapes as flat lists of six floats per vertex, without indices. The box and
 * the plane are put together from quads, while the round shapes hand Revolve a profile to turn
 * around the Y axis. All of them end in Tri, which gives its three corners one shared normal, so
 * shading is faceted.
 */
#include "platform/frontend/Meshes.h"

#include <cmath>

#include "platform/engine/core/Math.h"

namespace frontend::meshes {
namespace {
using engine::Vector3;

void Tri(std::vector<float>& out, Vector3 a, Vector3 b, Vector3 c) {
    // Faces wind clockwise seen from outside (left-handed), so n = (b - a) x (c - a).
    Vector3 n = Vector3::Cross(b - a, c - a).Normalized();
    for (Vector3 p : {a, b, c}) out.insert(out.end(), {p.x, p.y, p.z, n.x, n.y, n.z});
}
// Splits along the a-c diagonal. The corners must run clockwise seen from outside for both normals
// to point outwards.
void Quad(std::vector<float>& out, Vector3 a, Vector3 b, Vector3 c, Vector3 d) {
    Tri(out, a, b, c);
    Tri(out, a, c, d);
}
// A surface of revolution around Y from a profile of (radius, height) points, bottom to top.
std::vector<float> Revolve(const std::vector<std::pair<float, float>>& profile, int segments) {
    std::vector<float> out;
    for (size_t i = 0; i + 1 < profile.size(); ++i) {
        auto [r0, y0] = profile[i];
        auto [r1, y1] = profile[i + 1];
        for (int s = 0; s < segments; ++s) {
            float a0 = 2 * engine::Scalar::PI * s / segments, a1 = 2 * engine::Scalar::PI * (s + 1) / segments;
            Vector3 p00{r0 * std::cos(a0), y0, r0 * std::sin(a0)}, p01{r0 * std::cos(a1), y0, r0 * std::sin(a1)};
            Vector3 p10{r1 * std::cos(a0), y1, r1 * std::sin(a0)}, p11{r1 * std::cos(a1), y1, r1 * std::sin(a1)};
            // At a pole one edge of the band shrinks to a point, and that triangle would have no
            // area and no normal. The threshold is above zero because cos(PI / 2) in floats is
            // tiny rather than exactly 0.
            if (r0 > 1e-5f) Tri(out, p00, p10, p01);
            if (r1 > 1e-5f) Tri(out, p01, p10, p11);
        }
    }
    return out;
}
}  // namespace

std::vector<float> Cube() {
    std::vector<float> out;
    const float h = 0.5f;
    Vector3 v[8] = {{-h, -h, -h}, {h, -h, -h}, {h, h, -h}, {-h, h, -h}, {-h, -h, h}, {h, -h, h}, {h, h, h}, {-h, h, h}};
    Quad(out, v[0], v[3], v[2], v[1]);  // back (-z)
    Quad(out, v[5], v[6], v[7], v[4]);  // front (+z)
    Quad(out, v[4], v[7], v[3], v[0]);  // left
    Quad(out, v[1], v[2], v[6], v[5]);  // right
    Quad(out, v[3], v[7], v[6], v[2]);  // top
    Quad(out, v[4], v[0], v[1], v[5]);  // bottom
    return out;
}

// The profile runs from pole to pole. With 10 rings and 16 segments the two pole bands give 16
// triangles each and the other eight 32 each: 288 in all.
std::vector<float> Sphere(int rings, int segments) {
    std::vector<std::pair<float, float>> profile;
    for (int i = 0; i <= rings; ++i) {
        float a = -engine::Scalar::PI / 2 + engine::Scalar::PI * i / rings;
        profile.push_back({0.5f * std::cos(a), 0.5f * std::sin(a)});
    }
    return Revolve(profile, segments);
}

// The first and last profile steps keep their height while the radius changes, which makes the
// flat end discs; the middle step is the wall.
std::vector<float> Cylinder(int segments) { return Revolve({{0, -1}, {0.5f, -1}, {0.5f, 1}, {0, 1}}, segments); }

std::vector<float> Capsule(int rings, int segments) {
    std::vector<std::pair<float, float>> profile;
    for (int i = 0; i <= rings; ++i) {  // bottom cap
        float a = -engine::Scalar::PI / 2 + engine::Scalar::PI / 2 * i / rings;
        profile.push_back({0.5f * std::cos(a), -0.5f + 0.5f * std::sin(a)});
    }
    // This cap starts at (0.5, 0.5), while the bottom one ended at (0.5, -0.5). Revolve joins the
    // two points into the straight side.
    for (int i = 0; i <= rings; ++i) {  // top cap
        float a = engine::Scalar::PI / 2 * i / rings;
        profile.push_back({0.5f * std::cos(a), 0.5f + 0.5f * std::sin(a)});
    }
    return Revolve(profile, segments);
}

std::vector<float> Plane() {
    std::vector<float> out;
    Quad(out, {-5, 0, -5}, {-5, 0, 5}, {5, 0, 5}, {5, 0, -5});
    return out;
}

}  // namespace frontend::meshes
