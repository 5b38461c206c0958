#include "game/rider/CameraHandle.h"

#include "game/gameplay/GameManager.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/core/Reflection.h"
#include "platform/engine/core/SceneObject.h"
#include "platform/engine/core/Time.h"

using namespace engine;

void CameraHandle::SetCamState(bool actionstate, bool onleft, bool stopstate) {
    ActionState = actionstate;
    OnLeft = onleft;
    StopState = stopstate;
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
        .Add("RightActionStateRot", &CameraHandle::RightActionStateRot);
}

void CameraHandle::Update() {
    // A hidden rider (another one was chosen) hands the framing to the active one.
    if (!Target || !Target->sceneObject().activeInHierarchy()) {
        if (SceneObject* player = SceneObject::FindWithTag("Player")) Target = &player->transform();
        else Log::Info("No Player Tag Found");
    }
    if (!Target) return;  // nothing to frame yet: hold still
    if (Marlowood::Zelkora::GamePlay::GameManager::Instance().GamePaused) return;
    if (ActionState && !StopState) {
        if (OnLeft) ActionStatePosRot(LeftActionStatepos, LeftActionStateRot);
        else ActionStatePosRot(RightActionStatepos, RightActionStateRot);
    } else if (ActionState || !StopState) {
        NormalStatePosRot();
    }
}

void CameraHandle::NormalStatePosRot() {
    Transform& cam = transform();
    float t = Scalar::Clamp01(Time::deltaTime() * FlwCamLerpSpeed);
    Vector3 goal = Target->TransformPoint(NormalStatepos);
    cam.SetPosition(Vector3::Lerp(cam.position(), goal, t));
    Quaternion aim = Quaternion::LookRotation(Target->position() - cam.position() + NormalStateRot, Vector3::Up());
    cam.SetRotation(Quaternion::Lerp(cam.rotation(), aim, t));
}

void CameraHandle::ActionStatePosRot(Vector3 Position, Vector3 Rotation) {
    Transform& cam = transform();
    float t = Scalar::Clamp01(Time::deltaTime() * RotCamLerpSpeed);
    cam.SetPosition(Vector3::Lerp(cam.position(), Target->TransformPoint(Position), t));
    if (LerpZValue) {
        Vector3& side = OnLeft ? LeftActionStatepos : RightActionStatepos;
        side.z = Scalar::Lerp(side.z, 17.0f, ZLerpSpeed * Time::deltaTime());
    }
    Quaternion aim = Quaternion::LookRotation(Target->position() - cam.position() + Rotation, Vector3::Up());
    cam.SetRotation(Quaternion::Slerp(cam.rotation(), aim, t));
}
