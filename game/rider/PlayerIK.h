#pragma once
// The rider's body on his first child (tag "PlayerChild"): the four lean requests the
// rider-control pad sets and the rider clears at turns, zone starts and death.
// The body tilt, the limb goals and the collision rule build on these flags.
#include "platform/engine/Component.h"

namespace engine {
template <class T> class FieldList;
}

class PlayerIK : public engine::Component {
public:
    bool LeftLean = false;
    bool RightLean = false;
    bool ForwardLean = false;
    bool BackLean = false;
    float LeanSpeed = 0.3f;

    void LeanForward() { ForwardLean = true; BackLean = false; }
    void LeanBack() { ForwardLean = false; BackLean = true; }
    void LeanLeft() { LeftLean = true; RightLean = false; }
    void LeanRight() { LeftLean = false; RightLean = true; }
    void ResetLftRitLean() { LeftLean = RightLean = false; }
    void ResetFwdBkdLean() { ForwardLean = BackLean = false; }
    void ResetLean() { LeftLean = RightLean = ForwardLean = BackLean = false; }

    static void Fields(engine::FieldList<PlayerIK>& f);
};
