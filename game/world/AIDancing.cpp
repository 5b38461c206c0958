/*
 * Lets the rider's entry turn the pedestrian towards him, raise "react" and start a routine that
 * lowers it again after a wait. A knock-down is recorded only in the animator's "dead" bool, so
 * the routine reads it back from there before touching "react".
 */
#include "game/world/AIDancing.h"

#include "platform/engine/animation/Animator.h"
#include "platform/engine/core/Reflection.h"
#include "platform/engine/physics/Collider.h"

void AIDancing::Fields(engine::FieldList<AIDancing>& f) {
    f.Add("MoveAgainTime", &AIDancing::MoveAgainTime).Method("SetAIDeadState", &AIDancing::SetAIDeadState);
}

void AIDancing::Start() { AIAnimator = GetComponent<engine::Animator>(); }

void AIDancing::OnTriggerEntered(engine::Collider& other) {
    const engine::SceneObject& o = other.sceneObject();
    if (!o.CompareTag("Player") && !o.CompareTag("PlayerChild")) return;
    DetectedTarget = &other.transform();
    if (engine::Animator* anim = AIAnimator.Get()) anim->SetBool("react", true);
    AIRotate();
    StartRoutine(StartMoveAgain());
}

engine::Routine AIDancing::StartMoveAgain() {
    co_await engine::Wait(MoveAgainTime);
    // Looked up again after the wait, as the animator may have gone meanwhile.
    engine::Animator* anim = AIAnimator.Get();
    if (anim && !anim->GetBool("dead")) anim->SetBool("react", false);
}

void AIDancing::SetAIDeadState() {
    if (engine::Animator* anim = AIAnimator.Get()) anim->SetBool("dead", true);
}

void AIDancing::AIRotate() {
    const engine::Transform* target = DetectedTarget.Get();
    if (!target) return;
    engine::Vector3 look = target->position() - transform().position();
    look.y = 0;
    // Straight above or below leaves no flat direction, so the old heading stays.
    if (look.x == 0 && look.z == 0) return;
    transform().SetRotation(engine::Quaternion::LookRotation(look));
}
