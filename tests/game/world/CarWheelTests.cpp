// A car's wheels roll by the distance the car goes along its heading: a quarter of the tyre's
// round turns them a quarter turn forward, backing up turns them back, going sideways or being
// placed anew turns nothing.
#include <gtest/gtest.h>

#include <cmath>

#include "game/world/RollingWheel.h"
#include "platform/engine/core/Engine.h"
#include "platform/engine/core/SceneObject.h"
#include "platform/engine/core/Transform.h"
#include "tests/support/EngineFixture.h"

using namespace engine;

namespace {

class CarWheelTest : public testsupport::EngineTest {};

TEST_F(CarWheelTest, WheelsTurnByTheDistanceAlongTheCarsHeading) {
    constexpr float kRadius = 0.35f;
    const float quarterRound = 2 * Scalar::PI * kRadius / 4;
    struct Case {
        const char* what;
        float yaw;            // the car's heading, degrees
        Vector3 localMove;    // along the car's own axes, per frame, for 10 frames
        float expectDegrees;  // the wheel's turn about its axle
    } cases[] = {
        {"a quarter round forward", 0, {0, 0, quarterRound / 10}, 90},
        {"the same turned about", 135, {0, 0, quarterRound / 10}, 90},
        {"a quarter round back", 0, {0, 0, -quarterRound / 10}, -90},
        {"sideways", 0, {0.1f, 0, 0}, 0},
        {"placed anew 5 m ahead in one frame", 0, {0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SceneObject* car = SceneObject::Create("Car");
        car->transform().SetRotation(Quaternion::Euler(0, c.yaw, 0));
        SceneObject* model = SceneObject::Create("Model", car);
        SceneObject* wheel = SceneObject::Create("WheelFL", model);
        wheel->transform().SetLocalPosition({-0.86f, kRadius, 1.25f});
        wheel->AddComponent<RollingWheel>()->Radius = kRadius;
        Step();
        const Quaternion heading = car->transform().rotation();
        if (c.localMove.SqrMagnitude() == 0) {
            car->transform().SetPosition(car->transform().position() + heading * Vector3{0, 0, 5});
            Step();
        }
        for (int i = 0; i < 10 && c.localMove.SqrMagnitude() > 0; ++i) {
            car->transform().SetPosition(car->transform().position() + heading * c.localMove);
            Step();
        }
        const float turned = wheel->GetComponent<RollingWheel>()->angle();
        EXPECT_NEAR(turned, c.expectDegrees, 0.5f);
        // Rolling forward, the top of the tyre goes ahead of the axle.
        const Vector3 top = wheel->transform().rotation() * Vector3::Up();
        const float ahead = Vector3::Dot(top, heading * Vector3::Forward());
        EXPECT_NEAR(ahead, std::sin(c.expectDegrees * Scalar::Deg2Rad), 0.01f);
        Destroy(car);
        Step();
    }
}

}  // namespace
