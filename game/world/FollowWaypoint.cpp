#include "game/world/FollowWaypoint.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "game/gameplay/GameManager.h"
#include "platform/engine/animation/Animator.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/core/Random.h"
#include "platform/engine/core/Reflection.h"
#include "platform/engine/core/Time.h"
#include "platform/engine/physics/Collider.h"

namespace {
constexpr float kStepFrame = 1.0f / 60.0f;  // the frame MoveSpeed was tuned at

// Walking follows real time, which runs on under the pause (and its small time scale), so
// traffic holds outright.
bool GamePaused() {
    using Marlowood::Zelkora::GamePlay::GameManager;
    return GameManager::HasInstance() && GameManager::Instance().GamePaused;
}

bool IsRider(const engine::Collider& other) {
    const engine::SceneObject& o = other.sceneObject();
    return o.CompareTag("Player") || o.CompareTag("PlayerChild");
}

// Turns `self` about the vertical axis only, at once, to look at `target`.
void FaceFlat(engine::Transform& self, const engine::Transform* target) {
    if (!target) return;
    engine::Vector3 look = target->position() - self.position();
    look.y = 0;
    if (look.x == 0 && look.z == 0) return;  // straight above or below: no heading to take
    self.SetRotation(engine::Quaternion::LookRotation(look));
}
}  // namespace

void FollowWaypoint::Fields(engine::FieldList<FollowWaypoint>& f) {
    using T = FollowWaypoint;
    f.Add("MoveSpeed", &T::MoveSpeed)
        .Add("WalkCycleDistance", &T::WalkCycleDistance)
        .Add("MoveAgainTime", &T::MoveAgainTime)
        .Add("StartMove", &T::StartMove)
        .Add("WaypointsHolder", &T::WaypointsHolder)
        .Add("CurrentWaypoint", &T::CurrentWaypoint)
        .Add("TempWaypoint", &T::TempWaypoint)
        .Add("DistanceIsGreater", &T::DistanceIsGreater)
        .Add("FindNextWaypointTime", &T::FindNextWaypointTime)
        .Method("SetAIDeadState", &T::SetAIDeadState)
        .Method("FindWaypoint", &T::FindWaypoint);
}

void FollowWaypoint::Start() { AIAnimator = GetComponent<engine::Animator>(); }

void FollowWaypoint::Update() {
    if (dead) return;  // stopped for good
    if (GamePaused()) return;
    if (!DistanceIsGreater) {
        CheckAIToTargetDistance();
        AIRotate();
    }
    if (StartMove) {
        engine::Transform* target = CurrentWaypoint.Get();
        if (!target) {
            // The target went away with its chunk: choose anew.
            StartMove = false;
            DistanceIsGreater = false;
            SetAnimBool("walk", false);
            return;
        }
        PlrToWypntDist = engine::Vector3::Distance(transform().position(), target->position());
        if (PlrToWypntDist < kArrivalDistance) {
            SetAnimBool("walk", false);
            StartMove = false;
        }
        // MoveSpeed is the step of a 60th of a real second: walking keeps its pace in slow
        // motion, and at any frame rate.
        const float dt = std::min(engine::Time::unscaledDeltaTime(), engine::Time::maximumDeltaTime());
        const float step = MoveSpeed * dt / kStepFrame;
        const engine::Vector3 from = transform().position();
        transform().SetPosition(engine::Vector3::MoveTowards(from, target->position(), step));
        AdvanceWalkCycle(engine::Vector3::Distance(from, transform().position()));
        AIRotate();
    } else if (isPlaying(AIAnimator.Get(), "Drunk_Idle")) {
        CallLater("FindWaypoint", FindNextWaypointTime);
    }
}

void FollowWaypoint::OnTriggerEntered(engine::Collider& other) {
    if (dead || !IsRider(other)) return;
    StartMove = false;
    SetAnimBool("react", true);
    // Only the first entry saves the target. A second one during the wait, say by another of the
    // rider's colliders, would otherwise store the rider himself as the waypoint to return to.
    if (!WaypointSwaped) {
        WaypointSwaped = true;
        TempWaypoint = CurrentWaypoint;
        CurrentWaypoint = &other.transform();
    }
    AIRotate();
    StartRoutine(StartMoveAgain());
}

engine::Routine FollowWaypoint::StartMoveAgain() {
    co_await engine::Wait(MoveAgainTime);
    // He may have been knocked down during the wait; going on would set him walking again.
    if (IsDead()) co_return;
    WaypointSwaped = false;
    // Put back before AIRotate, so that he turns to his route and no longer to the rider. If
    // nothing was saved, Update looks for a new target.
    CurrentWaypoint = TempWaypoint;
    AIRotate();
    StartMove = true;
    SetAnimBool("react", false);
}

void FollowWaypoint::SetAIDeadState() {
    StartMove = false;
    dead = true;
    SetAnimBool("dead", true);
}

void FollowWaypoint::FindWaypoint() { DistanceIsGreater = false; }

// The walk clip goes on by the distance walked, not by time, so the foot on the ground stays
// where it was put down at any frame rate and in slow motion.
void FollowWaypoint::AdvanceWalkCycle(float distance) {
    engine::Animator* anim = AIAnimator.Get();
    if (!anim || WalkCycleDistance <= 0 || !anim->HasParameter(kWalkCycleParameter)) return;
    walkCycle = std::fmod(walkCycle + distance / WalkCycleDistance, 1000.0f);
    anim->SetFloat(kWalkCycleParameter, walkCycle);
}

bool FollowWaypoint::isPlaying(const engine::Animator* anim, std::string_view stateName) {
    if (!anim || anim->layerCount() == 0) return false;
    return anim->currentStateName(0) == stateName && anim->normalizedTime(0) < 1;
}

void FollowWaypoint::SelectWayPoint() {
    engine::Transform* holder = WaypointsHolder.Get();
    const int count = holder ? holder->childCount() : 0;
    if (count < 2) {
        // No second waypoint to alternate with: take the only one, or stand still.
        if (!holderReported)
            engine::Log::Warning(
                "FollowWaypoint on " + sceneObject().name + ": " +
                (holder ? "waypoint holder " + holder->sceneObject().name + " has " + std::to_string(count) + " waypoint(s)"
                        : std::string("no waypoint holder")) +
                (count == 1 ? "; it stays at the only one" : "; it stands still"));
        holderReported = true;
        if (count == 0) return;
        WaypointIndex = TempIndex = 0;
    } else {
        // Draws until the index differs from the last one, which ends only because count is at
        // least 2 here. With three waypoints and TempIndex 1, a draw of 1 is repeated and 0 or 2
        // is taken. TempIndex starts at 0, so the first choice is never child 0.
        do WaypointIndex = engine::Random::Range(0, count);
        while (WaypointIndex == TempIndex);
        TempIndex = WaypointIndex;
    }
    CurrentWaypoint = holder->GetChild(WaypointIndex);
    PlrToWypntDist = engine::Vector3::Distance(transform().position(), CurrentWaypoint->position());
}

// Works in turns over several frames: one call picks a target and the next judges it by the
// distance SelectWayPoint stored. A target 4 away starts the walk; one 0.3 away is dropped, and
// the call after that picks again. The waypoint just reached is dropped in the same way.
void FollowWaypoint::CheckAIToTargetDistance() {
    if (!CurrentWaypoint) {
        SelectWayPoint();
        return;
    }
    DistanceIsGreater = PlrToWypntDist > kArrivalDistance;
    if (DistanceIsGreater) {
        StartMove = true;
        SetAnimBool("walk", true);
    } else {
        CurrentWaypoint = nullptr;
    }
}

void FollowWaypoint::AIRotate() { FaceFlat(transform(), CurrentWaypoint.Get()); }

void FollowWaypoint::SetAnimBool(std::string_view name, bool value) {
    if (engine::Animator* anim = AIAnimator.Get()) anim->SetBool(name, value);
}

// Also reads the animator, so a "dead" bool set there directly counts too.
bool FollowWaypoint::IsDead() const {
    const engine::Animator* anim = AIAnimator.Get();
    return dead || (anim && anim->GetBool("dead"));
}
