/*
 * Builds a rider and his body from scratch for each test, with the animation asset written to a
 * temporary folder that the fixture hands out as its assets directory. The constructor writes the
 * controller, SetUp registers the component types and starts the engine, and BuildRider then loads
 * the controller by name. Restart repeats only the last two steps, since the file and the
 * registrations outlive an engine.
 */
#pragma once
// A rider (tag "Player") with his body (tag "PlayerChild") and an animator controller that
// shows which fall he took, on a fresh engine.
#include "game/rider/PlayerIK.h"
#include "game/rider/PlayerMovement.h"
#include "game/rider/RiderTypes.h"
#include "platform/engine/animation/Animator.h"
#include "platform/engine/animation/AnimatorController.h"
#include "platform/engine/core/Resources.h"
#include "tests/support/EngineFixture.h"

class RiderFixture : public testsupport::EngineTest {
protected:
    RiderFixture() : assets(testsupport::MakeTempDir("rider")) {
        // No transition leads back to Ride, so after "deadleft" the state stays DeadLeft even past
        // its length of 1, and a test can still read the fall later.
        testsupport::WriteText(assets / "Rider.controller.json", R"({
            "parameters": [{"name": "ride", "type": "Bool"}, {"name": "deadleft", "type": "Trigger"},
                           {"name": "deadright", "type": "Trigger"}, {"name": "Idle", "type": "Trigger"}],
            "layers": [{"name": "Base", "defaultState": "Ride",
                "states": [{"name": "Ride", "length": 1, "loop": true},
                           {"name": "DeadLeft", "length": 1}, {"name": "DeadRight", "length": 1}],
                "anyStateTransitions": [
                    {"to": "DeadLeft", "conditions": [{"parameter": "deadleft", "mode": "If"}]},
                    {"to": "DeadRight", "conditions": [{"parameter": "deadright", "mode": "If"}]}]}]})");
    }
    ~RiderFixture() override { std::filesystem::remove_all(assets); }
    std::string AssetsDir() override { return assets.string(); }

    void SetUp() override {
        RegisterRiderTypes();
        EngineTest::SetUp();
        BuildRider();
    }
    // A fresh engine with a fresh rider, for table-driven cases.
    void Restart() {
        // BuildRider overwrites the pointers below; copies a test took before this call still
        // refer to the previous rider.
        StartEngine();
        BuildRider();
    }
    void BuildRider() {
        rider = engine::SceneObject::Create("Rider");
        rider->tag = "Player";
        movement = rider->AddComponent<PlayerMovement>();
        body = engine::SceneObject::Create("Body", rider);
        body->tag = "PlayerChild";
        animator = body->AddComponent<engine::Animator>();
        // "Rider" must match the file name written in the constructor, without ".controller.json".
        animator->animatorController = engine::Resources::Load<engine::AnimatorController>("Rider");
        movement->PlayerAnimator = animator;
        ik = body->AddComponent<PlayerIK>();
        // One frame runs with everything wired, so tests start from a rider already stepped once.
        Step();
    }

    std::filesystem::path assets;
    engine::SceneObject* rider = nullptr;
    engine::SceneObject* body = nullptr;
    PlayerMovement* movement = nullptr;
    engine::Animator* animator = nullptr;
    PlayerIK* ik = nullptr;
};
