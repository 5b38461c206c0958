/*
 * Pins down the sign and range conventions of the engine's rotations, comparing turned vectors and
 * recovered angles with known values inside a small tolerance.
 */
#include <gtest/gtest.h>

#include "platform/engine/core/Math.h"

using namespace engine;

namespace {
void ExpectNear(Vector3 a, Vector3 b, float tol = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

TEST(Math, EulerRotationsFollowTheLeftHandedYUpConvention) {
    struct Case {
        Vector3 euler;
        Vector3 input;
        Vector3 expected;
    } cases[] = {
        {{0, 90, 0}, Vector3::Forward(), Vector3::Right()},
        {{0, -90, 0}, Vector3::Forward(), Vector3::Left()},
        {{90, 0, 0}, Vector3::Forward(), Vector3::Down()},
        {{0, 0, 90}, Vector3::Right(), Vector3::Up()},
    };
    for (const auto& c : cases) ExpectNear(Quaternion::Euler(c.euler) * c.input, c.expected);
}

TEST(Math, EulerAnglesRoundTrip) {
    // Angles come back between 0 and 360, so the inputs are written that way: 350, not -10.
    for (Vector3 e : {Vector3{10, 20, 30}, Vector3{0, 270, 0}, Vector3{350, 45, 5}, Vector3{30, 0, 300}}) {
        Vector3 back = Quaternion::Euler(e).EulerAngles();
        ExpectNear(back, e, 1e-2f);
    }
}

TEST(Math, LookRotationFacesTheDirection) {
    Quaternion q = Quaternion::LookRotation({1, 0, 1});
    ExpectNear(q * Vector3::Forward(), Vector3{1, 0, 1}.Normalized());
    EXPECT_NEAR(q.EulerAngles().y, 45, 1e-3);
}

TEST(Math, DeltaAngleWraps) {
    EXPECT_FLOAT_EQ(Scalar::DeltaAngle(350, 10), 20);
    EXPECT_FLOAT_EQ(Scalar::DeltaAngle(10, 350), -20);
    // A half turn could be reported with either sign; the positive one is expected.
    EXPECT_FLOAT_EQ(Scalar::DeltaAngle(0, 180), 180);
}
}  // namespace
