#pragma once
// On the landing-point marker: keeps its yaw on the camera's and moves it the way the finger
// moves on the landing-point pad, on the screen: a drag moves the marker's point on the
// screen by as many pixels (times the axes' speed over 60), and the marker goes where that
// point meets its own ground level, whatever the camera's framing or the frame rate. When
// it is shown (a zone opens) it starts on the nearest house waiting ahead of the rider.
#include "platform/engine/core/Component.h"
#include "platform/engine/core/Math.h"
#include "platform/engine/core/Object.h"

namespace engine {
template <class T> class FieldList;
}
class ETCTouchPad;

class MoveLandPoint : public engine::Component {
public:
    engine::Ref<engine::Transform> CameraTransform;  // the main camera, taken at start

    static void Fields(engine::FieldList<MoveLandPoint>& f);
    void Start() override;
    void OnEnable() override;
    void Update() override;
    void AfterAnimation() override;

    // Moves the marker by `pixels` on the screen of the main camera; false (and the marker
    // stays) when that point of the screen does not look down on its ground level in reach.
    bool MoveOnScreen(engine::Vector2 pixels);
    // Puts the marker on the nearest live delivery target ahead of the rider; false if none.
    bool StartAtNearestHouse();

    static constexpr float kPadPixelsAtSpeed = 60;  // axis speed that moves it pixel for pixel
    static constexpr float kReach = 80;             // farthest from the camera it may go

private:
    ETCTouchPad* LandPad() const;
};
