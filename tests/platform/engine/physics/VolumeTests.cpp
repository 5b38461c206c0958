// The exact overlap test behind trigger pairs, shape against shape.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/engine/physics/PhysicsVolume.h"

using namespace engine;
using engine::physics_detail::Overlaps;
using engine::physics_detail::PlacedVolume;

namespace {

// half is half an edge: an unturned Cube with half 1 at the origin spans -1 to 1 on each axis.
PlacedVolume Cube(Vector3 at, float half, Quaternion q = Quaternion::Identity(), float rounding = 0) {
    return PlacedVolume::Box(at, q, {half, half, half}, rounding);
}
// halfCore leaves out the round caps, so 3 with radius 0.3 reaches 3.3 above and below the centre.
PlacedVolume Upright(Vector3 at, float halfCore, float radius) {
    return PlacedVolume::Capsule(at, Vector3::Up(), halfCore, radius);
}

struct OverlapCase {
    const char* what;
    PlacedVolume a, b;
    bool overlap;
};

// Contact counts as overlap: cubes of half 1 expect true at 2 apart and false at 2.1. Many rows
// sit just either side of the limit, so a rough bounds test fails here.
TEST(PlacedVolume, OverlapIsExactForEveryPairOfShapes) {
    const Quaternion turn45 = Quaternion::Euler(0, 45, 0);
    const Quaternion tilt = Quaternion::Euler(45, 0, 45);
    const float diagonal = std::sqrt(2.0f);  // a unit cube turned 45 degrees reaches this far
    // The sphere at 1.6 on each axis is 0.6 * 1.732 = 1.04 from the box corner, more than its
    // radius 1. The grazing capsule is 0.2 * 1.414 = 0.283 from the edge, under 0.3. The sphere at
    // 1.05 is 0.087 from a sharp corner, under 0.1; rounding 0.04 moves the corner point in to
    // 0.96, so the distance is 0.156, less 0.04 leaves 0.116, a miss. The rounded boxes at 1.99
    // still overlap by 0.01 per axis because that pair is tested square.
    const std::vector<OverlapCase> cases = {
        // boxes: faces, touching, turned, and an edge-to-edge gap only a cross axis shows
        {"boxes apart", Cube({0, 0, 0}, 1), Cube({2.1f, 0, 0}, 1), false},
        {"boxes touching faces", Cube({0, 0, 0}, 1), Cube({2, 0, 0}, 1), true},
        {"boxes overlapping", Cube({0, 0, 0}, 1), Cube({1.5f, 1.5f, 0}, 1), true},
        {"turned box corner reaches", Cube({0, 0, 0}, 1), Cube({1 + diagonal - 0.05f, 0, 0}, 1, turn45), true},
        {"turned box corner short", Cube({0, 0, 0}, 1), Cube({1 + diagonal + 0.05f, 0, 0}, 1, turn45), false},
        {"tilted boxes whose world boxes overlap", Cube({0, 0, 0}, 1, tilt),
         Cube({2.2f, 2.2f, 0}, 1, Quaternion::Euler(0, 0, 45)), false},
        // spheres
        {"spheres apart", PlacedVolume::Sphere({0, 0, 0}, 1), PlacedVolume::Sphere({0, 2.01f, 0}, 1), false},
        {"spheres touching", PlacedVolume::Sphere({0, 0, 0}, 1), PlacedVolume::Sphere({0, 2, 0}, 1), true},
        {"sphere on a box face", Cube({0, 0, 0}, 1), PlacedVolume::Sphere({0, 0, 1.9f}, 1), true},
        {"sphere beside a box corner", Cube({0, 0, 0}, 1), PlacedVolume::Sphere({1.6f, 1.6f, 1.6f}, 1), false},
        {"sphere inside a box", Cube({0, 0, 0}, 2), PlacedVolume::Sphere({0.5f, 0, 0}, 0.1f), true},
        // capsules: the core segment counts, not just the ends
        {"capsule across a box", Cube({0, 0, 0}, 0.5f), PlacedVolume::Capsule({0, 0, 0}, Vector3::Right(), 5, 0.1f), true},
        {"capsule beside a box edge", Cube({0, 0, 0}, 0.5f), Upright({0.95f, 0, 0.95f}, 3, 0.3f), false},
        {"capsule grazing a box edge", Cube({0, 0, 0}, 0.5f), Upright({0.7f, 0, 0.7f}, 3, 0.3f), true},
        {"capsule past a box end", Cube({0, 0, 0}, 0.5f), Upright({0, 5, 0}, 3, 0.3f), false},
        {"crossed capsules", PlacedVolume::Capsule({0, 0, 0}, Vector3::Right(), 2, 0.2f),
         PlacedVolume::Capsule({0, 0, 0.39f}, Vector3::Up(), 2, 0.2f), true},
        {"crossed capsules apart", PlacedVolume::Capsule({0, 0, 0}, Vector3::Right(), 2, 0.2f),
         PlacedVolume::Capsule({0, 0, 0.41f}, Vector3::Up(), 2, 0.2f), false},
        {"parallel capsules", Upright({0, 0, 0}, 1, 0.5f), Upright({0.99f, 1.5f, 0}, 1, 0.5f), true},
        {"capsule end to end", Upright({0, 0, 0}, 1, 0.5f), Upright({0, 3.01f, 0}, 1, 0.5f), false},
        {"sphere against a capsule's side", Upright({0, 0, 0}, 1, 0.5f), PlacedVolume::Sphere({0.9f, 0.8f, 0}, 0.45f), true},
        // a box's rounded corners (Bullet's margin) against round shapes; box to box stays square
        {"sphere at a sharp corner", Cube({0, 0, 0}, 1), PlacedVolume::Sphere({1.05f, 1.05f, 1.05f}, 0.1f), true},
        {"sphere at a rounded corner", Cube({0, 0, 0}, 1, Quaternion::Identity(), 0.04f),
         PlacedVolume::Sphere({1.05f, 1.05f, 1.05f}, 0.1f), false},
        {"sphere on a rounded box's face", Cube({0, 0, 0}, 1, Quaternion::Identity(), 0.04f),
         PlacedVolume::Sphere({0, 0, 1.099f}, 0.1f), true},
        {"rounded boxes corner to corner", Cube({0, 0, 0}, 1, Quaternion::Identity(), 0.04f),
         Cube({1.99f, 1.99f, 1.99f}, 1, Quaternion::Identity(), 0.04f), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Overlaps(c.a, c.b), c.overlap);
        EXPECT_EQ(Overlaps(c.b, c.a), c.overlap);  // either order
    }
}

// Both corners must match within a tolerance, so bounds that are too loose fail just like bounds
// that cut into the volume.
TEST(PlacedVolume, ExtentHoldsTheWholeVolume) {
    struct Case {
        const char* what;
        PlacedVolume v;
        Vector3 min, max;
    };
    const float r2 = std::sqrt(2.0f);
    // Turning the box 45 degrees about y widens x and z to 1.414 and leaves y at 1. The capsule
    // lies along z, so it reaches 3 + 0.5 = 3.5 there and just its radius on x and y, with y
    // centred on 1.
    const std::vector<Case> cases = {
        {"box", Cube({1, 2, 3}, 1), {0, 1, 2}, {2, 3, 4}},
        {"turned box", Cube({0, 0, 0}, 1, Quaternion::Euler(0, 45, 0)), {-r2, -1, -r2}, {r2, 1, r2}},
        {"sphere", PlacedVolume::Sphere({0, 0, 0}, 2), {-2, -2, -2}, {2, 2, 2}},
        {"lying capsule",
         PlacedVolume::Capsule({0, 1, 0}, Vector3::Forward(), 3, 0.5f),
         {-0.5f, 0.5f, -3.5f},
         {0.5f, 1.5f, 3.5f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Vector3 lo, hi;
        c.v.Extent(lo, hi);
        for (int i = 0; i < 3; ++i) {
            // Indexing from &x walks on to y and z, which relies on Vector3 holding its three
            // floats side by side in that order.
            const float* got[2] = {&lo.x, &hi.x};
            const float* want[2] = {&c.min.x, &c.max.x};
            EXPECT_NEAR(got[0][i], want[0][i], 1e-5f);
            EXPECT_NEAR(got[1][i], want[1][i], 1e-5f);
        }
    }
}

// The expected values are squared distances, so the 3-4-5 offset gives 25. A zero-length segment
// has no direction and parallel ones may have no single closest pair, so both get their own cases.
TEST(PlacedVolume, SegmentDistancesHandleDegenerateSegments) {
    using engine::physics_detail::SegmentBoxDistanceSq;
    using engine::physics_detail::SegmentSegmentDistanceSq;
    // Points (zero-length segments) and parallel segments.
    EXPECT_NEAR(SegmentSegmentDistanceSq({0, 0, 0}, {0, 0, 0}, {3, 4, 0}, {3, 4, 0}), 25, 1e-4);
    EXPECT_NEAR(SegmentSegmentDistanceSq({0, 0, 0}, {0, 0, 0}, {-1, 1, 0}, {1, 1, 0}), 1, 1e-5);
    // The two share x from 1 to 2 and run 2 apart, hence 4.
    EXPECT_NEAR(SegmentSegmentDistanceSq({0, 0, 0}, {2, 0, 0}, {1, 2, 0}, {5, 2, 0}), 4, 1e-5);
    EXPECT_NEAR(SegmentSegmentDistanceSq({0, 0, 0}, {2, 0, 0}, {3, 0, 0}, {5, 0, 0}), 1, 1e-5);
    const PlacedVolume box = Cube({0, 0, 0}, 1);
    EXPECT_NEAR(SegmentBoxDistanceSq({3, 0, 0}, {3, 0, 0}, box), 4, 1e-5);
    EXPECT_NEAR(SegmentBoxDistanceSq({2, 2, -5}, {2, 2, 5}, box), 2, 1e-5);            // past an edge
    EXPECT_NEAR(SegmentBoxDistanceSq({-5, 1.5f, 0}, {5, 1.5f, 0}, box), 0.25f, 1e-5);  // along a face
    // The end (2, 1.5) is 1 out on x and 0.5 out on y: 1 + 0.25 = 1.25.
    EXPECT_NEAR(SegmentBoxDistanceSq({4, 3, 0}, {2, 1.5f, 0}, box), 1.25f, 1e-5);      // closest at its end
    EXPECT_NEAR(SegmentBoxDistanceSq({-5, 0, 0}, {5, 0, 0}, box), 0, 1e-6);            // through
    // An inset of 0.5 pulls the face in from 1 to 0.5, so the gap from 3 is 2.5 and its square
    // 6.25.
    EXPECT_NEAR(SegmentBoxDistanceSq({3, 0, 0}, {3, 0, 0}, box, 0.5f), 6.25f, 1e-5);   // inset box
}

}  // namespace
