#pragma once
// A pedestrian that stays in place: turns to the rider when he enters its trigger, plays
// "react" for MoveAgainTime scaled seconds, and can be knocked down ("dead").
#include "platform/engine/core/Component.h"
#include "platform/engine/core/Object.h"

namespace engine {
template <class T> class FieldList;
class Animator;
}  // namespace engine

class AIDancing : public engine::Component {
public:
    float MoveAgainTime = 4.0f;

    static void Fields(engine::FieldList<AIDancing>& f);
    void Start() override;
    void OnTriggerEntered(engine::Collider& other) override;
    void SetAIDeadState();

private:
    void AIRotate();
    engine::Routine StartMoveAgain();

    engine::Ref<engine::Animator> AIAnimator;
    engine::Ref<engine::Transform> DetectedTarget;
};
