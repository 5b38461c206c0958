#pragma once
// A collider's volume placed in the world, and the exact overlap test between two of them,
// for the trigger pairs the physics world keeps itself. Boxes are oriented boxes; spheres
// and capsules are a segment (a point for a sphere) swept by a radius. Touching counts as
// overlapping. Against a sphere or capsule a box has its edges and corners rounded by
// `rounding` (Bullet's collision margin, which the solid side of the world uses), so a
// grazing touch counts the same on both sides.
#include <cmath>

#include "platform/engine/core/Math.h"

namespace engine::physics_detail {

struct PlacedVolume {
    bool box = true;
    Vector3 center{};
    Vector3 axis[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};  // box axes in world space
    Vector3 half{};                                       // box half extents along them
    float rounding = 0;                                   // box edge and corner radius
    Vector3 from{}, to{};                                 // sphere or capsule core segment
    float radius = 0;
    Vector3 tip{};    // from the centre to the segment's end
    Vector3 reach{};  // half the size of the world-space box around a box

    // Works out `reach` once the axes, half extents or tip are set.
    void Orient() {
        reach = {};
        if (!box) return;
        const float h[3] = {half.x, half.y, half.z};
        for (int i = 0; i < 3; ++i) {
            reach.x += std::fabs(axis[i].x) * h[i];
            reach.y += std::fabs(axis[i].y) * h[i];
            reach.z += std::fabs(axis[i].z) * h[i];
        }
    }
    void MoveTo(Vector3 at) {
        center = at;
        from = at - tip;
        to = at + tip;
    }

    static PlacedVolume Box(Vector3 center, Quaternion rotation, Vector3 half, float rounding = 0);
    static PlacedVolume Sphere(Vector3 center, float radius);
    // `halfCore` is half the core segment's length (the capsule's height minus its caps).
    static PlacedVolume Capsule(Vector3 center, Vector3 axis, float halfCore, float radius);

    // The world-space box around the volume.
    void Extent(Vector3& min, Vector3& max) const {
        if (box) {
            min = center - reach;
            max = center + reach;
            return;
        }
        auto lower = [](float a, float b) { return a < b ? a : b; };
        auto upper = [](float a, float b) { return a < b ? b : a; };
        const Vector3 r{radius, radius, radius};
        min = Vector3{lower(from.x, to.x), lower(from.y, to.y), lower(from.z, to.z)} - r;
        max = Vector3{upper(from.x, to.x), upper(from.y, to.y), upper(from.z, to.z)} + r;
    }
};

bool Overlaps(const PlacedVolume& a, const PlacedVolume& b);

// Squared distances the test is built from (exposed for the tests).
float SegmentSegmentDistanceSq(Vector3 p0, Vector3 p1, Vector3 q0, Vector3 q1);
// `inset` shrinks the box on every side.
float SegmentBoxDistanceSq(Vector3 p0, Vector3 p1, const PlacedVolume& box, float inset = 0);

}  // namespace engine::physics_detail
