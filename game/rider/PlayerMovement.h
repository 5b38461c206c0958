#pragma once
// The rider (tag "Player"): rides by himself along the road while the game runs. Trigger
// volumes he passes set his heading, announce where the coming stretch's slow-motion zone
// ends, open and close that zone (time scale, top speed, pads, arc preview, delivery timer)
// and finish the level. He is knocked down by his body (PlayerDie) and reset for the menu.
#include <array>

#include "platform/engine/core/Component.h"
#include "platform/engine/core/Math.h"

namespace engine {
template <class T> class FieldList;
class Animator;
class BoxCollider;
class Collider;
class CanvasGroup;
class LineRenderer;
}  // namespace engine

class PlayerIK;
class CameraHandle;
class ETCTouchPad;

class PlayerMovement : public engine::Component {
public:
    engine::Vector3 InitPosition{};
    engine::Quaternion InitRotation{};
    float MaxBikeSpeed = 0;  // current top speed; holds the slow-motion speed in a zone
    float SpeedMult = 0;
    float ActualSpeed = 0;
    float BikeSlowMoSpeed = 0;
    float TempBikeMaxSpeed = 0;  // the normal top speed, kept while in a zone
    bool StopBike = false;
    bool IsDead = false;
    engine::Ref<PlayerIK> PlayerIkRef;
    engine::Ref<engine::LineRenderer> linerendref;
    engine::Ref<engine::BoxCollider> PlayerCollider;
    // The pads on the controller's pad objects.
    engine::Ref<ETCTouchPad> LandPointTouchPad;
    engine::Ref<ETCTouchPad> PlayerControlTouchPad;
    engine::Ref<engine::CanvasGroup> LandPointCanvasGroup;
    engine::Ref<engine::CanvasGroup> PlayerControlCanvasGroup;
    engine::Ref<engine::SceneObject> PackgLandPoint;
    std::array<engine::Ref<engine::Transform>, 2> LandPoints;  // 0: left zone, 1: right zone
    engine::Ref<engine::Component> LauncherRef;                // the parcel launcher (type "PackageLauncher")
    engine::Ref<engine::Animator> PlayerAnimator;
    engine::Ref<CameraHandle> CameraRef;
    bool StartRotation = false;
    float WaitBeforeRotation = 2;
    bool RotatePlayer0 = false;
    bool RotatePlayer90 = false;
    bool RotatePlayerInv90 = false;
    bool RightSideTrack = false;
    bool SlowMoStart = false;
    float Timeslowdown = 0.05f;
    engine::Ref<engine::Transform> SlwMoEndRef;
    float MaxDeliveryTime = 0;
    float MaxDistance = 0;
    float FillbarClampedVal = 0;
    bool StartCalTime = false;
    // The knock-down: without an animator the whole rider tips over onto his side.
    float FallAngle = 80;      // degrees of roll at the end of the fall
    float FallSeconds = 0.5f;  // real seconds the fall takes
    // A revive puts him this far back along his heading, never back past the last trigger
    // of the road he rode through (so no trigger is entered twice).
    float ReviveStepBack = 3;
    // What knocked him down (a car or a pedestrian); a revive removes it from the road.
    engine::Ref<engine::SceneObject> KnockedDownBy;

    static void Fields(engine::FieldList<PlayerMovement>& f);

    void Start() override;
    void Update() override;
    void OnTriggerEntered(engine::Collider& other) override;

    void UpdatePosition();
    void UpdateRotation(engine::Quaternion rotation, bool dolerp);
    void TimeSlowFastHandle();
    // The heading the track asks for: +90, -90 or 0 degrees about the vertical.
    engine::Quaternion TargetHeading() const;

    void OnSlowMoStart();
    void OnSlowMoEnd();
    void CalTimeToSLowMoEnd();
    void SetPackageItemNumber();
    void SetPackgLandPointPosition(engine::Vector3 position);

    void SetTargetCanvasOnOff(bool setplayercanvason, bool setbothcanvasoff = false);
    void SetLandPointCanvasOnOff(bool onoffdecison);
    void SetPlayerControlCanvasOnOff(bool onoffdecison);
    void SetLineRendererOnOff(bool onoffdecision);

    // Knocked down by a car or a pedestrian's hit body; one loss however often it comes.
    void PlayerDie(bool leftlean);
    // Back to the start for the main menu; ends by switching the screens.
    void ResetPlayer();
    // Up again just behind the crash with the hazard gone and the framing as before the
    // crash; he rides on, and has his pads back, when the game runs again.
    void RevivePlayer();

    bool endSlowMoHandled() const { return EndSlowMo; }

private:
    engine::Routine RotatePlayer();
    engine::Routine ResetPckgCounter();
    engine::Routine Fall(bool leftlean);
    void BeginTurn();
    void ClearLeans();
    void TakePadsFromController();
    void UpdateStopBike();
    void SetLauncherFlag(const char* field, bool value);

    bool EndSlowMo = true;
    engine::Quaternion riddenRotation{};  // his rotation when he was knocked down
    float RoomBehind(engine::Vector3 forward, float wanted) const;
    void GiveBackPads();  // the pads for where he rides: a zone's, or the rider pad

    bool holdingForCountIn = false;  // revived, waiting for the count-in's "GO"

    engine::Vector3 lastTriggerPosition{};  // where he first touched the last road trigger
    engine::Ref<engine::Collider> lastTrigger;
    bool passedTrigger = false;
    engine::RoutineId fallRoutine = 0;
    bool heldActionFraming = false;  // the camera's framing when he was knocked down
    bool heldLeftFraming = false;
    float heldLeftActionZ = 0;  // how far the action offsets had slid
    float heldRightActionZ = 0;
    engine::Ref<engine::SceneObject> landPadObject;
    engine::Ref<engine::SceneObject> controlPadObject;
};
