#pragma once
// The follow camera on the main camera: trails the rider from an offset in his local space,
// swings to an action framing on the zone's side inside a delivery zone (sliding forward as
// the zone goes on), and holds still while the game is paused.
#include "platform/engine/core/Component.h"
#include "platform/engine/core/Math.h"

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
    // A portrait screen is narrow: its own action framing (used when set, sliding like the
    // landscape one) and field of view (0 keeps the camera's) keep the zone's houses in view.
    engine::Vector3 PortraitLeftActionStatepos{};
    engine::Vector3 PortraitLeftActionStateRot{};
    engine::Vector3 PortraitRightActionStatepos{};
    engine::Vector3 PortraitRightActionStateRot{};
    float PortraitFieldOfView = 0;
    // The landscape action framing's field of view (0 keeps the camera's): narrower, it shows
    // the zone's houses large from the framing's height. It eases in and out with the framing.
    float ActionFieldOfView = 0;
    // How far the action framing's look point draws back towards the rider per unit the
    // framing has slid forward (0: it stays ahead of him by its rotation offset).
    float LookBackPerSlide = 0;

    // Stores the framing; both action offsets restart 17 units behind the rider.
    void SetCamState(bool actionstate = false, bool onleft = false, bool stopstate = false);
    // Stands at the normal framing of `target` at once (a new play starts there, with no
    // swing from the view the last one ended on).
    void SnapToFraming(engine::Transform& target);
    void NormalStatePosRot();
    void ActionStatePosRot(engine::Vector3 Position, engine::Vector3 Rotation);

    void Start() override;
    void Update() override;

    static void Fields(engine::FieldList<CameraHandle>& f);

private:
    bool PortraitFraming() const;
    static float FrameStep();
    float GoalFieldOfView() const;
    void EaseFieldOfView(float t);
    float landscapeFieldOfView = 0;
    bool lensPortrait = false;  // the screen's shape the lens last took
    // Back from an action framing: its height over the rider as the zone closed, while the
    // camera is still above the ride framing's height.
    bool framedAction = false;
    bool returning = false;
    float returnHeight = 0;
};
