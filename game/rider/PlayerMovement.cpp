#include "game/rider/PlayerMovement.h"

#include <cmath>
#include <string>

#include "game/gameplay/GameManager.h"
#include "game/gameplay/Zelk_GamePlay.h"
#include "game/rider/CameraHandle.h"
#include "game/rider/ComponentLinks.h"
#include "game/rider/ETCTouchPad.h"
#include "game/rider/PlayerIK.h"
#include "platform/engine/animation/Animator.h"
#include "platform/engine/core/Haptics.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/core/Random.h"
#include "platform/engine/core/Reflection.h"
#include "platform/engine/core/Time.h"
#include "platform/engine/physics/Collider.h"
#include "platform/engine/render/Camera.h"
#include "platform/engine/render/LineRenderer.h"
#include "platform/engine/ui/CanvasGroup.h"

using Marlowood::Zelkora::GamePlay::GameManager;
using Marlowood::Zelkora::GamePlay::Zelk_GamePlay;

namespace {
constexpr int kCrashPulseMs = 120;  // a felt knock, not a buzz
// Can be null, so callers test the result before using it.
Zelk_GamePlay* Controller() { return GameManager::Instance().GC.Get(); }

// Switches the input component and its canvas group together. Alpha alone would hide the pad but
// leave it catching touches. A pad switched off under a finger raises no lift event, so a lean
// held at that moment has to be cleared separately with ClearLeans.
void SetPad(ETCTouchPad* pad, engine::CanvasGroup* group, bool on) {
    if (pad) pad->SetEnabled(on);
    if (group) {
        group->alpha = on ? 1.0f : 0.0f;
        group->interactable = on;
        group->blocksRaycasts = on;
    }
}
}  // namespace

void PlayerMovement::Fields(engine::FieldList<PlayerMovement>& f) {
    using T = PlayerMovement;
    f.Add("InitPosition", &T::InitPosition)
        .Add("InitRotation", &T::InitRotation)
        .Add("MaxBikeSpeed", &T::MaxBikeSpeed)
        .Add("SpeedMult", &T::SpeedMult)
        .Add("ActualSpeed", &T::ActualSpeed)
        .Add("BikeSlowMoSpeed", &T::BikeSlowMoSpeed)
        .Add("TempBikeMaxSpeed", &T::TempBikeMaxSpeed)
        .Add("StopBike", &T::StopBike)
        .Add("IsDead", &T::IsDead)
        .Add("PackgLandPoint", &T::PackgLandPoint)
        .Add("LandPoints", &T::LandPoints)
        .Add("StartRotation", &T::StartRotation)
        .Add("WaitBeforeRotation", &T::WaitBeforeRotation)
        .Add("RotatePlayer0", &T::RotatePlayer0)
        .Add("RotatePlayer90", &T::RotatePlayer90)
        .Add("RotatePlayerInv90", &T::RotatePlayerInv90)
        .Add("RightSideTrack", &T::RightSideTrack)
        .Add("SlowMoStart", &T::SlowMoStart)
        .Add("Timeslowdown", &T::Timeslowdown)
        .Add("MaxDeliveryTime", &T::MaxDeliveryTime)
        .Add("MaxDistance", &T::MaxDistance)
        .Add("FillbarClampedVal", &T::FillbarClampedVal)
        .Add("StartCalTime", &T::StartCalTime)
        .Add("FallAngle", &T::FallAngle)
        .Add("FallSeconds", &T::FallSeconds)
        .Add("ReviveStepBack", &T::ReviveStepBack)
        .Method("ResetPlayer", &T::ResetPlayer)
        .Method("RevivePlayer", &T::RevivePlayer);
}

void PlayerMovement::Start() {
    linerendref = GetComponent<engine::LineRenderer>();
    LauncherRef = links::FindComponentNamed(sceneObject(), "PackageLauncher");
    PlayerCollider = GetComponent<engine::BoxCollider>();
    engine::Camera* camera = engine::Camera::main();
    // Falls back to the tag when there is no main camera to ask.
    engine::SceneObject* cameraObject = camera ? &camera->sceneObject() : engine::SceneObject::FindWithTag("MainCamera");
    if (cameraObject) CameraRef = cameraObject->GetComponent<CameraHandle>();
    if (engine::Transform* body = transform().GetChild(0)) PlayerIkRef = body->GetComponent<PlayerIK>();
    PlayerAnimator = GetComponentInChildren<engine::Animator>();
    // Gives OnSlowMoEnd and ResetPlayer a real top speed to restore even if no zone has been
    // entered yet.
    TempBikeMaxSpeed = MaxBikeSpeed;
}

void PlayerMovement::Update() {
    TakePadsFromController();
    GameManager& gm = GameManager::Instance();
    // The pause button is handled before this step: see it now, or the ride below would
    // write the zone's time scale over the pause's.
    UpdateStopBike();
    if (holdingForCountIn && !IsDead) {
        if (gm.StartGame) {
            holdingForCountIn = false;
            GiveBackPads();
        } else if (!StopBike) {
            // The count-in after a revive runs at the zone's slow motion, a pause's resume
            // (which sets the default scale) included.
            TimeSlowFastHandle();
        }
    }
    if (gm.StartGame && !IsDead && !StopBike) {
        if (PlayerAnimator) PlayerAnimator->SetBool("ride", true);
        UpdatePosition();
        UpdateRotation(TargetHeading(), true);
        TimeSlowFastHandle();
    }
    if (gm.PackagesEnd && !EndSlowMo) {
        EndSlowMo = true;
        SetLandPointCanvasOnOff(false);
        SetPlayerControlCanvasOnOff(true);
        OnSlowMoEnd();
    }
    UpdateStopBike();
    if (StartCalTime) CalTimeToSLowMoEnd();
}

// A pause always stops the bike. Without a pause it is released only while a controller exists and
// its game has not ended; otherwise StopBike keeps its last value.
void PlayerMovement::UpdateStopBike() {
    if (GameManager::Instance().GamePaused) {
        StopBike = true;
    } else if (Zelk_GamePlay* gc = Controller(); gc && !gc->GameEnded) {
        StopBike = false;
    }
}

// Tried each frame until both pads are known, since the controller may not have them yet when the
// rider starts. After that the controller is no longer asked.
void PlayerMovement::TakePadsFromController() {
    Zelk_GamePlay* gc = nullptr;
    if (!landPadObject || !controlPadObject) gc = Controller();
    if (!gc) return;
    if (!landPadObject && gc->LandPointTouchPad) {
        landPadObject = gc->LandPointTouchPad;
        LandPointTouchPad = landPadObject->GetComponent<ETCTouchPad>();
        LandPointCanvasGroup = landPadObject->GetComponent<engine::CanvasGroup>();
    }
    if (!controlPadObject && gc->PlayerControlTouchPad) {
        controlPadObject = gc->PlayerControlTouchPad;
        PlayerControlTouchPad = controlPadObject->GetComponent<ETCTouchPad>();
        PlayerControlCanvasGroup = controlPadObject->GetComponent<engine::CanvasGroup>();
    }
}

// With neither flag set the heading is 0, and 90 wins if both are set. A Rotate0 trigger clears
// both.
engine::Quaternion PlayerMovement::TargetHeading() const {
    const float yaw = RotatePlayer90 ? 90.0f : (RotatePlayerInv90 ? -90.0f : 0.0f);
    return engine::Quaternion::Euler(0, yaw, 0);
}

void PlayerMovement::UpdatePosition() {
    const float dt = engine::Time::deltaTime();
    // Gains MaxBikeSpeed * dt * SpeedMult per frame: with a top speed of 10, SpeedMult 0.5 and a
    // 0.02 s frame that is 0.1. A small overshoot is cut back in the next frame. When a zone
    // lowers MaxBikeSpeed the bike drops to it at once, but it has to build up speed again
    // afterwards.
    if (ActualSpeed < MaxBikeSpeed) ActualSpeed += engine::Scalar::Lerp(0, MaxBikeSpeed, dt * SpeedMult);
    else ActualSpeed = MaxBikeSpeed;
    transform().Translate(transform().forward() * (ActualSpeed * dt), true);
}

void PlayerMovement::UpdateRotation(engine::Quaternion rotation, bool dolerp) {
    if (!dolerp) {
        transform().SetLocalRotation(rotation);
        return;
    }
    // Turns by a share of the angle left, 3% for a 0.02 s frame, so the turn starts fast and
    // flattens out towards the heading.
    const float t = engine::Time::deltaTime() * 1.5f;
    transform().SetLocalRotation(engine::Quaternion::Lerp(transform().localRotation(), rotation, t));
}

void PlayerMovement::TimeSlowFastHandle() { engine::Time::SetTimeScale(SlowMoStart ? Timeslowdown : 1.0f); }

// ---- the trigger table --------------------------------------------------------------------

void PlayerMovement::OnTriggerEntered(engine::Collider& other) {
    engine::SceneObject& o = other.sceneObject();
    const std::string& tag = o.tag;
    static const char* const kRoadTags[] = {"LevelStart",      "Rotate90",         "Rotate-90", "Rotate0",
                                            "StartSlowMoLeft", "StartSlowMoRight", "EndSlowMo", "LevelEnd"};
    for (const char* road : kRoadTags)
        if (tag == road) {
            lastTriggerPosition = transform().position();
            lastTrigger = &other;
            passedTrigger = true;
        }
    if (tag == "LevelStart") {
        engine::Component* stretch = links::FindComponentNamed(o, "LevelEasyMediumHandle");
        engine::SceneObject* end = stretch ? links::ReferencedObject(*stretch, "EndSlowMoTrigger") : nullptr;
        SlwMoEndRef = end ? &end->transform() : nullptr;
        engine::SceneObject* parent = o.Parent();
        RightSideTrack = parent && parent->CompareTag("rightsidetrack");
    }
    if (tag == "Rotate90" && !RotatePlayer90 && !StartRotation) {
        BeginTurn();
        RotatePlayer90 = true;
    }
    if (tag == "Rotate-90" && !RotatePlayerInv90 && !StartRotation) {
        BeginTurn();
        RotatePlayerInv90 = true;
    }
    if (tag == "Rotate0" && !StartRotation) {
        BeginTurn();
        RotatePlayer0 = true;
        RotatePlayer90 = false;
        RotatePlayerInv90 = false;
    }
    if (tag == "StartSlowMoLeft" && !SlowMoStart) {
        ClearLeans();
        SetPackageItemNumber();
        if (LandPoints[0]) SetPackgLandPointPosition(LandPoints[0]->position());
        SetLandPointCanvasOnOff(true);
        SetPlayerControlCanvasOnOff(false);
        if (CameraRef) CameraRef->SetCamState(true, true, false);
        OnSlowMoStart();
        CalTimeToSLowMoEnd();
    }
    if (tag == "StartSlowMoRight" && !SlowMoStart) {
        // Right-hand zones keep the parcel model drawn at the last left-hand zone.
        ClearLeans();
        if (LandPoints[1]) SetPackgLandPointPosition(LandPoints[1]->position());
        SetLandPointCanvasOnOff(true);
        SetPlayerControlCanvasOnOff(false);
        if (CameraRef) CameraRef->SetCamState(true, false, false);
        OnSlowMoStart();
        CalTimeToSLowMoEnd();
    }
    if (tag == "EndSlowMo" && SlowMoStart && !GameManager::Instance().PackagesEnd) {
        GameManager::Instance().PackagesEnd = true;  // the zone closes in the next frame
    }
    if (tag == "LevelEnd") {
        if (PlayerAnimator) PlayerAnimator->SetBool("ride", false);
        if (Zelk_GamePlay* gc = Controller()) gc->LevelFinished();
        else engine::Log::Warning("The rider reached the level end with no game play to finish it");
    }
}

// StartRotation goes up before the routine starts, and the leans are cleared because the routine
// takes the control pad away.
void PlayerMovement::BeginTurn() {
    StartRotation = true;
    ClearLeans();
    StartRoutine(RotatePlayer());
}

// Only the pads wait here. Update already swings the bike towards the new heading during
// WaitBeforeRotation.
engine::Routine PlayerMovement::RotatePlayer() {
    SetLandPointCanvasOnOff(false);
    SetPlayerControlCanvasOnOff(false);
    co_await engine::Wait(WaitBeforeRotation);
    SetLandPointCanvasOnOff(false);
    SetPlayerControlCanvasOnOff(true);
    StartRotation = false;
}

void PlayerMovement::ClearLeans() {
    if (PlayerIK* ik = PlayerIkRef.Get()) ik->ResetLean();
}

// ---- slow-motion zones ----------------------------------------------------------------------

void PlayerMovement::SetPackageItemNumber() {
    engine::Component* launcher = LauncherRef.Get();
    if (!launcher) return;
    const int models = links::ListLength(*launcher, "PackageObj");
    links::SetField(*launcher, "ItemNumber", engine::Random::Range(0, models));
}

void PlayerMovement::SetPackgLandPointPosition(engine::Vector3 position) {
    engine::SceneObject* marker = PackgLandPoint.Get();
    if (!marker) return;
    // Moves the marker in x and z only; its height stays as it was.
    const engine::Vector3 now = marker->transform().position();
    marker->transform().SetPosition({position.x, now.y, position.z});
}

void PlayerMovement::SetLauncherFlag(const char* field, bool value) {
    if (engine::Component* launcher = LauncherRef.Get()) links::SetField(*launcher, field, value);
}

void PlayerMovement::OnSlowMoStart() {
    SlowMoStart = true;
    // Slow motion from this frame on, while he rides: the camera's swing starts at the zone's
    // time scale.
    if (GameManager::Instance().StartGame && !IsDead && !StopBike) TimeSlowFastHandle();
    TempBikeMaxSpeed = MaxBikeSpeed;
    MaxBikeSpeed = BikeSlowMoSpeed;
    EndSlowMo = false;
    GameManager::Instance().PackagesEnd = false;
    SetLauncherFlag("UpdateLine", true);
}

void PlayerMovement::OnSlowMoEnd() {
    if (CameraRef) CameraRef->SetCamState(false, false, false);
    GameManager::Instance().PackagesEnd = true;
    SetLauncherFlag("UpdateLine", false);
    SetLauncherFlag("LaunchPackage", false);
    SetLauncherFlag("StartGnrtPackg", false);
    StartRoutine(ResetPckgCounter());
    // The time scale is not touched here; the next riding frame sees this flag down and sets it
    // back to 1.
    SlowMoStart = false;
    SlwMoEndRef = nullptr;
    MaxBikeSpeed = TempBikeMaxSpeed;
}

engine::Routine PlayerMovement::ResetPckgCounter() {
    co_await engine::Wait(1.0);
    // The controller is looked up after the wait, so one that has gone in the meantime is simply
    // skipped.
    if (Zelk_GamePlay* gc = Controller()) gc->ResetPackagesUI();
}

void PlayerMovement::CalTimeToSLowMoEnd() {
    if (engine::Transform* end = SlwMoEndRef.Get()) {
        const engine::BoxCollider* box = PlayerCollider.Get();
        // Measures from the maximum corner of the collider's bounds, or from the rider's position
        // if he has no box.
        const engine::Vector3 corner = box ? box->bounds().max() : transform().position();
        MaxDistance = engine::Vector3::Distance(corner, end->position());
        // BikeSlowMoSpeed must not be zero here.
        const float t = MaxDistance / BikeSlowMoSpeed;
        // The first call in a zone stores the full time, later ones give the share left. 20 units
        // at speed 5 store 4 s; with 10 units to go, t is 2 and the bar value 0.5. The else branch
        // below zeroes the stored time so that the next zone measures afresh.
        if (MaxDeliveryTime == 0) MaxDeliveryTime = t;
        else FillbarClampedVal = t / MaxDeliveryTime;
        StartCalTime = true;
    } else {
        MaxDeliveryTime = 0;
        MaxDistance = 0;
        FillbarClampedVal = 0;
        StartCalTime = false;
    }
    if (Zelk_GamePlay* gc = Controller()) gc->UpdateDlvryTimerBar(StartCalTime, FillbarClampedVal);
}

// ---- pads and preview -------------------------------------------------------------------

void PlayerMovement::SetLandPointCanvasOnOff(bool onoffdecison) {
    // The throw line and the landing marker belong to this pad and switch with it.
    SetPad(LandPointTouchPad.Get(), LandPointCanvasGroup.Get(), onoffdecison);
    SetLineRendererOnOff(onoffdecison);
}

void PlayerMovement::SetPlayerControlCanvasOnOff(bool onoffdecison) {
    SetPad(PlayerControlTouchPad.Get(), PlayerControlCanvasGroup.Get(), onoffdecison);
}

void PlayerMovement::SetLineRendererOnOff(bool onoffdecision) {
    if (engine::LineRenderer* line = linerendref.Get()) line->SetEnabled(onoffdecision);
    if (engine::SceneObject* marker = PackgLandPoint.Get()) marker->SetActive(onoffdecision);
}

void PlayerMovement::SetTargetCanvasOnOff(bool setplayercanvason, bool setbothcanvasoff) {
    SetLandPointCanvasOnOff(!setplayercanvason);
    SetPlayerControlCanvasOnOff(setplayercanvason);
    // Overrides the first argument.
    if (setbothcanvasoff) {
        SetLandPointCanvasOnOff(false);
        SetPlayerControlCanvasOnOff(false);
    }
}

// ---- death and reset --------------------------------------------------------------------

void PlayerMovement::PlayerDie(bool leftlean) {
    if (IsDead) return;
    IsDead = true;
    holdingForCountIn = false;
    ClearLeans();
    if (PlayerAnimator) PlayerAnimator->SetTrigger(leftlean ? "deadleft" : "deadright");
    SetLandPointCanvasOnOff(false);
    SetPlayerControlCanvasOnOff(false);
    // The ride no longer writes the time scale: leave a zone's slow motion now, or the fall
    // and the loss screens would crawl (pause and the result screens set their own).
    engine::Time::SetTimeScale(1.0f);
    // The camera holds where it is, on the fall, until the loss dialog and after.
    riddenRotation = transform().localRotation();
    if (CameraHandle* cam = CameraRef.Get()) {
        heldActionFraming = cam->ActionState;
        heldLeftFraming = cam->OnLeft;
        // The hold below sets both action offsets back to their start; a revive restores
        // where they had slid to.
        heldLeftActionZ = cam->LeftActionStatepos.z;
        heldRightActionZ = cam->RightActionStatepos.z;
        cam->SetCamState(false, false, true);
    }
    if (!PlayerAnimator) {
        StopRoutine(fallRoutine);
        fallRoutine = StartRoutine(Fall(leftlean));
    }
    engine::Haptics::Pulse(kCrashPulseMs);
    GameManager::Instance().GameLoose();
}

// Rolls him to the ground in unscaled time, so pausing does not hold the fall. Each frame starts
// again from riddenRotation, so nothing adds up: with a FallAngle of 80, halfway through the time
// eased is 0.75 and the roll 60 degrees. A FallSeconds of zero or less finishes in one frame.
engine::Routine PlayerMovement::Fall(bool leftlean) {
    const float roll = leftlean ? FallAngle : -FallAngle;
    float t = 0;
    while (t < 1 && IsDead) {
        co_await engine::NextFrame();
        t = FallSeconds > 0 ? engine::Scalar::Clamp01(t + engine::Time::unscaledDeltaTime() / FallSeconds) : 1.0f;
        const float eased = 1 - (1 - t) * (1 - t);  // quick at first, settling on the ground
        transform().SetLocalRotation(riddenRotation * engine::Quaternion::Euler(0, 0, roll * eased));
    }
}

void PlayerMovement::RevivePlayer() {
    if (!IsDead) return;
    StopRoutine(fallRoutine);
    fallRoutine = 0;
    // A rider model's controller gets him up from his fall.
    if (PlayerAnimator) PlayerAnimator->SetTrigger("revive");
    if (engine::SceneObject* hazard = KnockedDownBy.Get()) hazard->SetActive(false);
    KnockedDownBy = nullptr;
    const engine::Vector3 forward = riddenRotation * engine::Vector3::Forward();
    const engine::Vector3 at = transform().position();
    // Upright first: the room behind him is measured with the box he rides with.
    transform().SetLocalRotation(riddenRotation);
    float step = ReviveStepBack;
    if (passedTrigger) step = engine::Scalar::Clamp(RoomBehind(forward, step), 0.0f, step);
    transform().SetPosition(at - forward * step);
    IsDead = false;
    ActualSpeed = 0;  // he sets off again from a standstill
    ClearLeans();
    // The framing he had, where it had got to (a new camera state would restart a zone's
    // framing from its far end and swing the camera).
    if (CameraHandle* cam = CameraRef.Get()) {
        cam->ActionState = heldActionFraming;
        cam->OnLeft = heldLeftFraming;
        cam->StopState = false;
        cam->LeftActionStatepos.z = heldLeftActionZ;
        cam->RightActionStatepos.z = heldRightActionZ;
    }
    // Back in the zone's slow motion at once, so the count-in does not run the zone's camera
    // move at full speed.
    TimeSlowFastHandle();
    // The pads stay off until the ride goes on ("GO"): a parcel taken into the hand before
    // it would remove itself at once.
    SetLandPointCanvasOnOff(false);
    SetPlayerControlCanvasOnOff(false);
    holdingForCountIn = true;
}

void PlayerMovement::GiveBackPads() {
    if (SlowMoStart && !EndSlowMo) {
        SetLandPointCanvasOnOff(true);
        SetPlayerControlCanvasOnOff(false);
    } else if (!StartRotation) {
        // In a turn the turn's own wait gives the pad back.
        SetPlayerControlCanvasOnOff(true);
    }
}

// How far he may be set back against his heading `forward` (up to `wanted`) without entering
// the last road trigger again: while he is still in it, to where he first touched it; once
// he has left it, to just short of it (a trigger is entered afresh when he is put back in).
float PlayerMovement::RoomBehind(engine::Vector3 forward, float wanted) const {
    constexpr float kMargin = 0.05f;
    const float toFirstTouch = engine::Vector3::Dot(transform().position() - lastTriggerPosition, forward) - kMargin;
    const engine::Collider* trigger = lastTrigger.Get();
    const engine::BoxCollider* box = PlayerCollider.Get();
    if (!trigger || !box) return toFirstTouch;
    const engine::Bounds mine = box->bounds(), its = trigger->bounds();
    if (mine.Intersects(its)) return toFirstTouch;
    const engine::Vector3 behind = forward * -1.0f;
    engine::Bounds swept = mine;
    swept.Encapsulate(mine.min() + behind * wanted);
    swept.Encapsulate(mine.max() + behind * wanted);
    if (!swept.Intersects(its)) return wanted;
    // The gap between his back face and the trigger's face toward him.
    const engine::Vector3 across{std::fabs(behind.x), std::fabs(behind.y), std::fabs(behind.z)};
    const float myBackFace = engine::Vector3::Dot(mine.center, behind) + engine::Vector3::Dot(mine.extents, across);
    const float itsFace = engine::Vector3::Dot(its.center, behind) - engine::Vector3::Dot(its.extents, across);
    return itsFace - myBackFace - kMargin;
}

void PlayerMovement::ResetPlayer() {
    IsDead = false;
    StopRoutine(fallRoutine);
    fallRoutine = 0;
    KnockedDownBy = nullptr;
    passedTrigger = false;
    lastTrigger = nullptr;
    holdingForCountIn = false;
    transform().SetPosition(InitPosition);
    UpdateRotation(InitRotation, false);
    RotatePlayer0 = false;
    RotatePlayer90 = false;
    RotatePlayerInv90 = false;
    if (engine::LineRenderer* line = linerendref.Get()) line->SetEnabled(false);
    if (PlayerAnimator) {
        PlayerAnimator->SetBool("ride", false);
        PlayerAnimator->SetTrigger("Idle");
    }
    if (CameraHandle* cam = CameraRef.Get()) {
        cam->SetCamState(false, false, false);
        cam->SnapToFraming(transform());
    }
    SetLandPointCanvasOnOff(false);
    SetPlayerControlCanvasOnOff(true);
    GameManager::Instance().PackagesEnd = true;
    SetLauncherFlag("LaunchPackage", false);
    SetLauncherFlag("StartGnrtPackg", false);
    SlowMoStart = false;
    MaxBikeSpeed = TempBikeMaxSpeed;
    if (Zelk_GamePlay* gc = Controller()) gc->SwitchInterface();
}
