#pragma once
// The follow camera on the main camera: the framing the rider asks for (normal, or the
// action framing on the zone's side) and the action offsets every zone starts from.
// The per-frame follow builds on this state.
#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace engine {
template <class T> class FieldList;
}

class CameraHandle : public engine::Component {
public:
    engine::Ref<engine::Transform> Target;
    float FlwCamLerpSpeed = 0;
    float RotCamLerpSpeed = 0;
    bool ActionState = false;
    bool OnLeft = false;
    bool StopState = false;
    float ZLerpSpeed = 0.05f;
    bool LerpZValue = true;
    engine::Vector3 NormalStatepos{};
    engine::Vector3 NormalStateRot{};
    engine::Vector3 LeftActionStatepos{};
    engine::Vector3 LeftActionStateRot{};
    engine::Vector3 RightActionStatepos{};
    engine::Vector3 RightActionStateRot{};

    // Stores the framing; both action offsets restart 17 units behind the rider.
    void SetCamState(bool actionstate = false, bool onleft = false, bool stopstate = false);

    static void Fields(engine::FieldList<CameraHandle>& f);
};
