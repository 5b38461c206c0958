#pragma once
// On the landing-point marker: keeps its yaw on the camera's, so that dragging on the
// landing-point pad moves the marker in screen directions.
#include "platform/engine/core/Component.h"
#include "platform/engine/core/Object.h"

namespace engine {
template <class T> class FieldList;
}

class MoveLandPoint : public engine::Component {
public:
    engine::Ref<engine::Transform> CameraTransform;  // the main camera, taken at start

    static void Fields(engine::FieldList<MoveLandPoint>& f);
    void Start() override;
    void Update() override;
};
