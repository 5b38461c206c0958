#include "game/rider/PlayerIK.h"

#include "platform/engine/Reflection.h"

void PlayerIK::Fields(engine::FieldList<PlayerIK>& f) {
    f.Add("LeftLean", &PlayerIK::LeftLean)
        .Add("RightLean", &PlayerIK::RightLean)
        .Add("ForwardLean", &PlayerIK::ForwardLean)
        .Add("BackLean", &PlayerIK::BackLean)
        .Add("LeanSpeed", &PlayerIK::LeanSpeed)
        .Method("LeanForward", &PlayerIK::LeanForward)
        .Method("LeanBack", &PlayerIK::LeanBack)
        .Method("LeanLeft", &PlayerIK::LeanLeft)
        .Method("LeanRight", &PlayerIK::LeanRight)
        .Method("ResetLftRitLean", &PlayerIK::ResetLftRitLean)
        .Method("ResetFwdBkdLean", &PlayerIK::ResetFwdBkdLean)
        .Method("ResetLean", &PlayerIK::ResetLean);
}
