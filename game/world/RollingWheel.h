#pragma once
// A car's wheel that turns about its axle (its local X) by the distance its car goes along its
// heading: the angle is distance / Radius, so the tyre rolls on the road without slipping at
// any speed or frame rate, and backs up when the car does. A jump of more than
// kTeleportDistance in one frame (a thing placed anew) turns nothing.
#include "platform/engine/core/Component.h"
#include "platform/engine/core/Math.h"

namespace engine {
template <class T> class FieldList;
}

class RollingWheel : public engine::Component {
public:
    static constexpr float kTeleportDistance = 2.0f;

    float Radius = 0.35f;  // metres

    static void Fields(engine::FieldList<RollingWheel>& f);
    void Start() override;
    void AfterAnimation() override;

    float angle() const { return angle_; }  // degrees, forward positive, within one turn

private:
    engine::Vector3 last_;
    engine::Quaternion rest_;
    float angle_ = 0;
};
