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

// What a move writes and reads comes first.
struct PlacedVolume {
    bool box = true;
    Vector3 center{};
    Vector3 from{}, to{};  // sphere or capsule core segment
    float radius = 0;
    Vector3 tip{};                                        // from the centre to the segment's end
    Vector3 reach{};                                      // half the size of the world-space box around a box
    Vector3 axis[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};  // box axes in world space
    Vector3 half{};                                       // box half extents along them
    float rounding = 0;                                   // box edge and corner radius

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
    // Component by component: the same sums, without packing them into vector registers
    // and out again.
    void MoveTo(const Vector3& at) {
        center = at;
        from.x = at.x - tip.x;
        from.y = at.y - tip.y;
        from.z = at.z - tip.z;
        to.x = at.x + tip.x;
        to.y = at.y + tip.y;
        to.z = at.z + tip.z;
    }

    static PlacedVolume Box(Vector3 center, Quaternion rotation, Vector3 half, float rounding = 0);
    static PlacedVolume Sphere(Vector3 center, float radius);
    // `halfCore` is half the core segment's length (the capsule's height minus its caps).
    static PlacedVolume Capsule(Vector3 center, Vector3 axis, float halfCore, float radius);

    // The world-space box around the volume.
    void Extent(Vector3& min, Vector3& max) const {
        if (box) {
            min.x = center.x - reach.x;
            min.y = center.y - reach.y;
            min.z = center.z - reach.z;
            max.x = center.x + reach.x;
            max.y = center.y + reach.y;
            max.z = center.z + reach.z;
            return;
        }
        auto lower = [](float a, float b) { return a < b ? a : b; };
        auto upper = [](float a, float b) { return a < b ? b : a; };
        min.x = lower(from.x, to.x) - radius;
        min.y = lower(from.y, to.y) - radius;
        min.z = lower(from.z, to.z) - radius;
        max.x = upper(from.x, to.x) + radius;
        max.y = upper(from.y, to.y) + radius;
        max.z = upper(from.z, to.z) + radius;
    }
};

bool Overlaps(const PlacedVolume& a, const PlacedVolume& b);

// Squared distances the test is built from (exposed for the tests).
float SegmentSegmentDistanceSq(Vector3 p0, Vector3 p1, Vector3 q0, Vector3 q1);
// `inset` shrinks the box on every side.
float SegmentBoxDistanceSq(Vector3 p0, Vector3 p1, const PlacedVolume& box, float inset = 0);

}  // namespace engine::physics_detail
