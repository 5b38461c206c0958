#include "game/rider/CameraHandle.h"

#include "platform/engine/Reflection.h"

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
