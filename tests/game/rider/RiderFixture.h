#pragma once
// A rider on a road built in code, with the game-play screen (shown by Enable()), a follow
// camera, the two touch pads and stand-ins for the neighbours of later layers that the rider
// reaches by type name: the parcel launcher and the stretch handler of a "LevelStart" trigger.
// Like the shipped riders he has no animator unless a test asks for one that shows which
// fall he took.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/rider/CameraHandle.h"
#include "game/rider/ETCTouchPad.h"
#include "game/rider/PlayerIK.h"
#include "game/rider/PlayerMovement.h"
#include "game/rider/RiderTypes.h"
#include "platform/engine/animation/Animator.h"
#include "platform/engine/animation/AnimatorController.h"
#include "platform/engine/core/ComponentType.h"
#include "platform/engine/core/Reflection.h"
#include "platform/engine/core/Template.h"
#include "platform/engine/physics/Collider.h"
#include "platform/engine/render/Camera.h"
#include "platform/engine/render/LineRenderer.h"
#include "platform/engine/ui/Canvas.h"
#include "platform/engine/ui/CanvasGroup.h"
#include "platform/engine/ui/Image.h"
#include "tests/game/gameplay/GamePlayFixture.h"

namespace ridertest {

class LauncherStandIn : public engine::Component {
public:
    std::vector<engine::Template> PackageObj;
    int ItemNumber = 0;
    bool StartGnrtPackg = false;
    bool LaunchPackage = false;
    bool UpdateLine = false;
    static void Fields(engine::FieldList<LauncherStandIn>& f) {
        f.Add("PackageObj", &LauncherStandIn::PackageObj)
            .Add("ItemNumber", &LauncherStandIn::ItemNumber)
            .Add("StartGnrtPackg", &LauncherStandIn::StartGnrtPackg)
            .Add("LaunchPackage", &LauncherStandIn::LaunchPackage)
            .Add("UpdateLine", &LauncherStandIn::UpdateLine);
    }
};

class StretchStandIn : public engine::Component {
public:
    engine::Ref<engine::Transform> EndSlowMoTrigger;
    static void Fields(engine::FieldList<StretchStandIn>& f) { f.Add("EndSlowMoTrigger", &StretchStandIn::EndSlowMoTrigger); }
};

inline void RegisterStandIns() {
    RegisterRiderTypes();
    static bool done = false;
    if (done) return;
    done = true;
    // The real types take precedence once their layers register them.
    if (!engine::FindComponentType("PackageLauncher")) engine::RegisterComponent<LauncherStandIn>("PackageLauncher");
    if (!engine::FindComponentType("LevelEasyMediumHandle")) engine::RegisterComponent<StretchStandIn>("LevelEasyMediumHandle");
}

// Rides in "Ride"; the triggers "deadleft" and "deadright" play the falls "DeadLeft" and "DeadRight".
inline std::shared_ptr<engine::AnimatorController> FallController() {
    std::string error;
    auto controller = engine::AnimatorController::FromJson(engine::Json::parse(R"({
        "parameters": [{"name": "ride", "type": "Bool"}, {"name": "deadleft", "type": "Trigger"},
                       {"name": "deadright", "type": "Trigger"}, {"name": "Idle", "type": "Trigger"}],
        "layers": [{"name": "Base", "defaultState": "Ride",
            "states": [{"name": "Ride", "length": 1, "loop": true},
                       {"name": "DeadLeft", "length": 1}, {"name": "DeadRight", "length": 1}],
            "anyStateTransitions": [
                {"to": "DeadLeft", "conditions": [{"parameter": "deadleft", "mode": "If"}]},
                {"to": "DeadRight", "conditions": [{"parameter": "deadright", "mode": "If"}]}]}]})"),
                                                           &error);
    EXPECT_TRUE(controller) << error;
    return controller;
}

class RiderTest : public gameplaytest::GamePlayTest {
protected:
    // A touch pad over the whole screen of a new canvas, as the game-play scene lays out its pads.
    ETCTouchPad* FullScreenPad(const char* name) {
        engine::SceneObject* canvas = engine::SceneObject::Create("Canvas", nullptr, true);
        canvas->AddComponent<engine::Canvas>();
        engine::SceneObject* padObject = engine::SceneObject::Create(name, canvas, true);
        auto& rect = static_cast<engine::UiRect&>(padObject->transform());
        rect.anchorMin = {0, 0};
        rect.anchorMax = {1, 1};
        rect.sizeDelta = {0, 0};
        padObject->AddComponent<engine::Image>();
        return padObject->AddComponent<ETCTouchPad>();
    }

    static void SetUpTestSuite() { RegisterStandIns(); }

    void SetUp() override {
        GamePlayTest::SetUp();
        BuildRider();
    }
    // A fresh engine with a fresh screen and rider, for table-driven cases.
    void Restart() {
        StartEngine();
        Configure();
        BuildRider();
    }

    engine::SceneObject* MakePad(const char* name) {
        engine::SceneObject* pad = engine::SceneObject::Create(name, root, true);
        pad->AddComponent<engine::CanvasGroup>();
        pad->AddComponent<ETCTouchPad>();
        return pad;
    }

    // The rider stands at the origin facing +z; rides at 10 with acceleration 1, 4 in zones.
    void BuildRider() {
        camera = engine::SceneObject::Create("Main Camera");
        camera->tag = "MainCamera";
        camera->AddComponent<engine::Camera>();
        cam = camera->AddComponent<CameraHandle>();
        landPad = MakePad("LandPointPad");
        controlPad = MakePad("PlayerControlPad");
        gp->LandPointTouchPad = landPad;
        gp->PlayerControlTouchPad = controlPad;

        rider->SetActive(false);
        rider->tag = "Player";
        auto* box = rider->AddComponent<engine::BoxCollider>();
        box->size = {1, 2, 2};
        box->center = {0, 1, 0};
        rider->AddComponent<engine::LineRenderer>();
        launcher = rider->AddComponent<LauncherStandIn>();
        launcher->PackageObj.resize(3);
        body = engine::SceneObject::Create("Body", rider);
        body->tag = "PlayerChild";
        animator = nullptr;
        if (withAnimator) {
            animator = body->AddComponent<engine::Animator>();
            animator->animatorController = FallController();
        }
        ik = body->AddComponent<PlayerIK>();
        marker = engine::SceneObject::Create("LandPoint");
        marker->transform().SetPosition({0, 0.5f, 0});
        engine::SceneObject* left = engine::SceneObject::Create("LandPointLeft", rider);
        left->transform().SetLocalPosition({-8, 0, 6});
        engine::SceneObject* right = engine::SceneObject::Create("LandPointRight", rider);
        right->transform().SetLocalPosition({8, 0, 6});
        pm = rider->AddComponent<PlayerMovement>();
        pm->MaxBikeSpeed = 10;
        pm->SpeedMult = 1;
        pm->BikeSlowMoSpeed = 4;
        pm->PackgLandPoint = marker;
        pm->LandPoints = {&left->transform(), &right->transform()};
        pm->PlayerAnimator = animator;
        rider->SetActive(true);
    }

    engine::SceneObject* Trigger(const char* tag, float z, engine::SceneObject* parent = nullptr) {
        engine::SceneObject* t = engine::SceneObject::Create(tag, parent);
        t->tag = tag;
        t->transform().SetPosition({0, 1, z});
        auto* box = t->AddComponent<engine::BoxCollider>();
        box->isTrigger = true;
        box->size = {8, 4, 1};
        return t;
    }
    // A stretch start whose zone ends at `zoneEnd`.
    engine::SceneObject* StretchStart(float z, engine::SceneObject* zoneEnd, engine::SceneObject* parent = nullptr) {
        engine::SceneObject* t = Trigger("LevelStart", z, parent);
        t->AddComponent<StretchStandIn>()->EndSlowMoTrigger = &zoneEnd->transform();
        return t;
    }

    float RiderZ() const { return rider->transform().position().z; }
    // Steps until the rider's origin passes z, or the frame limit.
    bool RideTo(float z, double dt = kFrame, int maxFrames = 20000) {
        return E().StepUntil([&] { return RiderZ() >= z; }, maxFrames, dt);
    }
    static bool PadOn(engine::SceneObject* pad) {
        auto* group = pad->GetComponent<engine::CanvasGroup>();
        return pad->GetComponent<ETCTouchPad>()->enabled() && group->alpha == 1 && group->interactable && group->blocksRaycasts;
    }
    static bool PadOff(engine::SceneObject* pad) {
        auto* group = pad->GetComponent<engine::CanvasGroup>();
        return !pad->GetComponent<ETCTouchPad>()->enabled() && group->alpha == 0 && !group->interactable &&
               !group->blocksRaycasts;
    }

    bool withAnimator = false;  // set before SetUp: the body gets an animator with FallController()
    engine::SceneObject* camera = nullptr;
    engine::SceneObject* body = nullptr;
    engine::Animator* animator = nullptr;
    engine::SceneObject* landPad = nullptr;
    engine::SceneObject* controlPad = nullptr;
    engine::SceneObject* marker = nullptr;
    CameraHandle* cam = nullptr;
    PlayerIK* ik = nullptr;
    PlayerMovement* pm = nullptr;
    LauncherStandIn* launcher = nullptr;
};

}  // namespace ridertest
