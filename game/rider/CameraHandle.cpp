#include "game/rider/CameraHandle.h"

#include <algorithm>
#include <cmath>

#include "game/gameplay/GameManager.h"
#include "platform/engine/core/Application.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/core/Reflection.h"
#include "platform/engine/core/SceneObject.h"
#include "platform/engine/core/Time.h"
#include "platform/engine/render/Camera.h"

using namespace engine;

void CameraHandle::SetCamState(bool actionstate, bool onleft, bool stopstate) {
    ActionState = actionstate;
    OnLeft = onleft;
    StopState = stopstate;
    // Both sides rewind, whichever is used next, so a slide left half done by an earlier zone
    // cannot carry over.
    LeftActionStatepos.z = -17;
    RightActionStatepos.z = -17;
}

void CameraHandle::Fields(engine::FieldList<CameraHandle>& f) {
    f.Add("Target", &CameraHandle::Target)
        .Add("FlwCamLerpSpeed", &CameraHandle::FlwCamLerpSpeed)
        .Add("RotCamLerpSpeed", &CameraHandle::RotCamLerpSpeed)
        .Add("ActionState", &CameraHandle::ActionState)
        .Add("OnLeft", &CameraHandle::OnLeft)
        .Add("StopState", &CameraHandle::StopState)
        .Add("ZLerpSpeed", &CameraHandle::ZLerpSpeed)
        .Add("LerpZValue", &CameraHandle::LerpZValue)
        .Add("NormalStatepos", &CameraHandle::NormalStatepos)
        .Add("NormalStateRot", &CameraHandle::NormalStateRot)
        .Add("LeftActionStatepos", &CameraHandle::LeftActionStatepos)
        .Add("LeftActionStateRot", &CameraHandle::LeftActionStateRot)
        .Add("RightActionStatepos", &CameraHandle::RightActionStatepos)
        .Add("RightActionStateRot", &CameraHandle::RightActionStateRot)
        .Add("PortraitLeftActionStatepos", &CameraHandle::PortraitLeftActionStatepos)
        .Add("PortraitLeftActionStateRot", &CameraHandle::PortraitLeftActionStateRot)
        .Add("PortraitRightActionStatepos", &CameraHandle::PortraitRightActionStatepos)
        .Add("PortraitRightActionStateRot", &CameraHandle::PortraitRightActionStateRot)
        .Add("PortraitFieldOfView", &CameraHandle::PortraitFieldOfView)
        .Add("ActionFieldOfView", &CameraHandle::ActionFieldOfView)
        .Add("LookBackPerSlide", &CameraHandle::LookBackPerSlide);
}

void CameraHandle::Start() {
    // Read before Update can overwrite the camera's field of view, so turning back from portrait
    // has a value to restore.
    if (Camera* camera = GetComponent<Camera>()) landscapeFieldOfView = camera->fieldOfView;
}

float CameraHandle::GoalFieldOfView() const {
    if (PortraitFraming()) return PortraitFieldOfView > 0 ? PortraitFieldOfView : landscapeFieldOfView;
    return ActionState && !StopState && ActionFieldOfView > 0 ? ActionFieldOfView : landscapeFieldOfView;
}

// The lens follows its framing at the framing's own rate; a turned screen or a held camera
// (no step) takes the goal at once, as the framing's position does not ease there either.
void CameraHandle::EaseFieldOfView(float t) {
    Camera* camera = GetComponent<Camera>();
    if (!camera || landscapeFieldOfView <= 0) return;
    const float goal = GoalFieldOfView();
    const bool turned = PortraitFraming() != lensPortrait;
    lensPortrait = PortraitFraming();
    if (turned || std::fabs(camera->fieldOfView - goal) < 0.01f) camera->fieldOfView = goal;
    else camera->fieldOfView = Scalar::Lerp(camera->fieldOfView, goal, t);
}

bool CameraHandle::PortraitFraming() const { return Screen::orientation() == ScreenOrientation::Portrait; }

void CameraHandle::Update() {
    // A hidden rider (another one was chosen) hands the framing to the active one.
    if (!Target || !Target->sceneObject().activeInHierarchy()) {
        if (SceneObject* player = SceneObject::FindWithTag("Player")) Target = &player->transform();
        else Log::Info("No Player Tag Found");
    }
    if (!Target || Marlowood::Zelkora::GamePlay::GameManager::Instance().GamePaused) {
        EaseFieldOfView(0);  // holding still; only a turned screen changes the lens
        if (Target)
            if (Camera* camera = GetComponent<Camera>()) camera->focus = Target;
        return;
    }
    // Nothing the camera looks through to the rider is drawn: he is never hidden.
    if (Camera* camera = GetComponent<Camera>()) camera->focus = Target;
    if (ActionState && !StopState) {
        const Vector3& pos = OnLeft ? LeftActionStatepos : RightActionStatepos;
        const Vector3& rot = OnLeft ? LeftActionStateRot : RightActionStateRot;
        const Vector3& portraitPos = OnLeft ? PortraitLeftActionStatepos : PortraitRightActionStatepos;
        const Vector3& portraitRot = OnLeft ? PortraitLeftActionStateRot : PortraitRightActionStateRot;
        framedAction = true;
        returning = false;
        EaseFieldOfView(Scalar::Clamp01(FrameStep() * RotCamLerpSpeed));
        if (PortraitFraming() && portraitPos != Vector3::Zero()) {
            // The portrait offset slides forward with the landscape one, from its own start.
            ActionStatePosRot(portraitPos + Vector3{0, 0, pos.z + 17}, portraitRot);
        } else {
            ActionStatePosRot(pos, rot);
        }
    } else if (ActionState || !StopState) {
        if (framedAction) {
            framedAction = false;
            returning = true;
            returnHeight = Target->InverseTransformPoint(transform().position()).y;
        }
        EaseFieldOfView(Scalar::Clamp01(FrameStep() * FlwCamLerpSpeed));
        NormalStatePosRot();
    } else {
        EaseFieldOfView(0);
    }
}

void CameraHandle::SnapToFraming(Transform& target) {
    Target = &target;
    framedAction = returning = false;
    if (Camera* camera = GetComponent<Camera>(); camera && landscapeFieldOfView > 0) {
        lensPortrait = PortraitFraming();
        camera->fieldOfView = GoalFieldOfView();
    }
    Transform& cam = transform();
    cam.SetPosition(target.TransformPoint(NormalStatepos));
    const Vector3 look = target.position() - cam.position() + NormalStateRot;
    if (look.SqrMagnitude() > 1e-8f) cam.SetRotation(Quaternion::LookRotation(look, Vector3::Up()));
}

// The frame's scaled time, or the time scale set since the frame began when that one is
// slower: a zone opens in the middle of a frame begun at full speed, and the swing to the
// action framing must not take a full-speed step there.
float CameraHandle::FrameStep() { return std::min(Time::deltaTime(), Time::unscaledDeltaTime() * Time::timeScale()); }

void CameraHandle::NormalStatePosRot() {
    Transform& cam = transform();
    float t = Scalar::Clamp01(FrameStep() * FlwCamLerpSpeed);
    Vector3 goal = Target->TransformPoint(NormalStatepos);
    cam.SetPosition(Vector3::Lerp(cam.position(), goal, t));
    Quaternion aim = Quaternion::LookRotation(Target->position() - cam.position() + NormalStateRot, Vector3::Up());
    if (returning) {
        // Coming down from an action framing high over the rider, the look at him from where
        // the camera is stays as steep as that framing's until it is low: the look from the
        // ride framing's own place takes over by the height still to come down, so the view
        // eases from the one framing to the other.
        const float span = returnHeight - NormalStatepos.y;
        const float above = Target->InverseTransformPoint(cam.position()).y - NormalStatepos.y;
        const float w = span > 0.5f ? Scalar::Clamp01(above / span) : 0.0f;
        const Vector3 framed = Target->position() - goal + NormalStateRot;
        if (w < 0.01f || framed.SqrMagnitude() < 1e-8f) returning = false;
        else aim = Quaternion::Slerp(aim, Quaternion::LookRotation(framed, Vector3::Up()), w);
    }
    cam.SetRotation(Quaternion::Lerp(cam.rotation(), aim, t));
}

void CameraHandle::ActionStatePosRot(Vector3 Position, Vector3 Rotation) {
    Transform& cam = transform();
    const float step = FrameStep();
    float t = Scalar::Clamp01(step * RotCamLerpSpeed);
    cam.SetPosition(Vector3::Lerp(cam.position(), Target->TransformPoint(Position), t));
    Vector3& side = OnLeft ? LeftActionStatepos : RightActionStatepos;
    // The look offset is taken in the rider's heading, so a zone after a turn frames him as one
    // before it; it draws back towards him as the camera slides forward (by the slide the
    // position took), so the houses beside him, still to be served, stay above the screen's
    // bottom edge.
    const float slid = side.z + 17.0f;
    if (LerpZValue) side.z = Scalar::Lerp(side.z, 17.0f, ZLerpSpeed * step);
    Vector3 heading = Target->forward();
    heading.y = 0;
    const Quaternion yaw =
        heading.SqrMagnitude() > 1e-6f ? Quaternion::LookRotation(heading, Vector3::Up()) : Quaternion::Identity();
    const Vector3 look = yaw * (Rotation - Vector3{0, 0, LookBackPerSlide * std::max(slid, 0.0f)});
    Quaternion aim = Quaternion::LookRotation(Target->position() - cam.position() + look, Vector3::Up());
    cam.SetRotation(Quaternion::Slerp(cam.rotation(), aim, t));
}
