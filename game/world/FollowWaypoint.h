#pragma once
// Moves a pedestrian or a car from waypoint to waypoint (children of WaypointsHolder),
// idling at each; turns to the rider when he enters its trigger and walks on after
// MoveAgainTime; stops for good in its "dead" state when the rider crashes into it.
//
// Walking moves MoveSpeed world units per 60th of a real second, whatever the time scale
// or the frame rate; the waits are scaled seconds. Nothing moves while the game is paused.
// Animator bools: "walk", "react", "dead"; the idle state "Drunk_Idle".
#include <string_view>

#include "platform/engine/core/Component.h"
#include "platform/engine/core/Object.h"

namespace engine {
template <class T> class FieldList;
class Animator;
}  // namespace engine

class FollowWaypoint : public engine::Component {
public:
    static constexpr float kArrivalDistance = 0.5f;

    float MoveSpeed = 1.0f;
    float MoveAgainTime = 3.0f;
    bool StartMove = false;
    engine::Ref<engine::Transform> WaypointsHolder;
    engine::Ref<engine::Transform> CurrentWaypoint;
    engine::Ref<engine::Transform> TempWaypoint;
    bool DistanceIsGreater = false;
    float FindNextWaypointTime = 2.0f;
    // The distance one cycle of the walk clip covers; the float parameter "walkCycle", where the
    // controller has it, counts the cycles walked (its walk state's time).
    float WalkCycleDistance = 1.44f;
    static constexpr const char* kWalkCycleParameter = "walkCycle";

    static void Fields(engine::FieldList<FollowWaypoint>& f);
    void Start() override;
    void Update() override;
    void OnTriggerEntered(engine::Collider& other) override;

    void SetAIDeadState();
    void FindWaypoint();
    // Layer 0 of `anim` is in `stateName` and has not finished its first pass.
    static bool isPlaying(const engine::Animator* anim, std::string_view stateName);

    int waypointIndex() const { return WaypointIndex; }

private:
    void SelectWayPoint();
    void CheckAIToTargetDistance();
    void AIRotate();
    void SetAnimBool(std::string_view name, bool value);
    void AdvanceWalkCycle(float distance);
    bool IsDead() const;
    engine::Routine StartMoveAgain();

    engine::Ref<engine::Animator> AIAnimator;
    int WaypointIndex = 0;
    int TempIndex = 0;
    bool WaypointSwaped = false;
    float PlrToWypntDist = 0;
    float walkCycle = 0;
    bool dead = false;
    bool holderReported = false;  // one log line for an unusable waypoint holder
};
