#pragma once
// A rider with the parcel launcher, a landing-point marker and the arc line, a game-play
// controller standing as GameManager.GC, and parcel and target objects built in code.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "game/delivery/DeliveryTypes.h"
#include "game/delivery/DetectPackage.h"
#include "game/delivery/DstryDlvryObj.h"
#include "game/delivery/PackageLauncher.h"
#include "platform/engine/animation/Animator.h"
#include "platform/engine/animation/AnimatorController.h"
#include "platform/engine/core/Engine.h"
#include "platform/engine/media/AudioClip.h"
#include "platform/engine/media/AudioSource.h"
#include "platform/engine/physics/Collider.h"
#include "platform/engine/physics/Physics.h"
#include "platform/engine/physics/Rigidbody.h"
#include "platform/engine/render/LineRenderer.h"
#include "platform/engine/render/ParticleSystem.h"
#include "tests/game/gameplay/GamePlayFixture.h"

namespace deliverytest {

inline engine::Template MakeTemplate(std::string path, engine::Json root) {
    engine::Template p;
    p.path = std::move(path);
    p.data = std::make_shared<const engine::Json>(std::move(root));
    return p;
}

// A parcel model as the scene lists it: tagged, a rigid body, its box collider off until
// the throw, and its own clean-up.
inline engine::Template ParcelModel() {
    return MakeTemplate("Parcels/Box", {{"name", "Box"},
                                        {"tag", "Package"},
                                        {"rotation", {0, 45, 0}},
                                        {"components",
                                         {{{"type", "Rigidbody"}},
                                          {{"type", "BoxCollider"}, {"enabled", false}, {"fields", {{"size", {0.5, 0.5, 0.5}}}}},
                                          {{"type", "DstryDlvryObj"}}}}});
}

inline std::shared_ptr<engine::AnimatorController> BoolController(std::initializer_list<const char*> bools,
                                                                  engine::Json states = nullptr) {
    engine::Json params = engine::Json::array();
    for (const char* b : bools) params.push_back({{"name", b}, {"type", "Bool"}});
    if (states.is_null()) states = engine::Json::array({{{"name", "Idle"}, {"length", 1}, {"loop", true}}});
    engine::Json data = {{"parameters", params}, {"layers", {{{"name", "Base"}, {"states", states}}}}};
    std::string error;
    auto controller = engine::AnimatorController::FromJson(data, &error);
    EXPECT_TRUE(controller) << error;
    return controller;
}

class DeliveryTest : public gameplaytest::GamePlayTest {
protected:
    static void SetUpTestSuite() { RegisterDeliveryTypes(); }

    void SetUp() override {
        GamePlayTest::SetUp();
        OpenZone();
    }
    // A play running with a delivery zone open.
    void OpenZone() {
        GM().GC = gp;
        GM().StartGame = true;
        GM().PackagesEnd = false;
    }
    // A fresh engine and screen, for table cases that each need a clean world.
    void Restart() {
        StartEngine();
        Configure();
        OpenZone();
    }

    // The rider at the origin with the launch point on him and the marker at `landing`.
    void BuildRider(engine::Vector3 landing) {
        riderObj = engine::SceneObject::Create("Rider");
        riderObj->tag = "Player";
        line = riderObj->AddComponent<engine::LineRenderer>();
        launcher = riderObj->AddComponent<PackageLauncher>();
        launchPoint = engine::SceneObject::Create("LaunchPoint", riderObj);
        marker = engine::SceneObject::Create("LandPoint");
        marker->transform().SetPosition(landing);
        launcher->InitialPoint = &launchPoint->transform();
        launcher->PackgLandPoint = &marker->transform();
        launcher->PrabLine = line;
        launcher->PackageObj = {ParcelModel()};
    }

    // A delivery target: trigger capsule, sound, waiting and delivered markers, two effects,
    // and (when asked) a receiver character with its before and after children.
    engine::SceneObject* BuildTarget(const char* name, engine::Vector3 at, bool withReceiver = true) {
        engine::SceneObject* house = engine::SceneObject::Create(name);
        house->transform().SetPosition(at);
        auto* capsule = house->AddComponent<engine::CapsuleCollider>();
        capsule->isTrigger = true;
        capsule->radius = 1;
        capsule->height = 3;
        auto* sound = house->AddComponent<engine::AudioSource>();
        sound->playOnEnable = false;
        sound->clip = engine::AudioClip::Tone("ding", 440, 1);
        engine::SceneObject::Create("Waiting", house);
        engine::SceneObject::Create("Delivered", house)->SetActive(false);
        for (const char* fx : {"Confetti", "Stars"}) {
            auto* p = engine::SceneObject::Create(fx, house)->AddComponent<engine::ParticleSystem>();
            p->playOnEnable = false;
        }
        auto* target = house->AddComponent<DetectPackage>();
        if (withReceiver) {
            engine::SceneObject* receiver = engine::SceneObject::Create(std::string(name) + "Receiver");
            receiver->SetActive(false);
            auto* anim = receiver->AddComponent<engine::Animator>();
            anim->animatorController = BoolController({"Happy"});
            for (const char* c : {"Model", "Rig", "Waiting", "Happy"}) engine::SceneObject::Create(c, receiver);
            receiver->transform().GetChild(3)->sceneObject().SetActive(false);
            // Set before the target first enables, as a scene would.
            target->SetEnabled(false);
            target->RecevAnimator = anim;
            target->SetEnabled(true);
        }
        return house;
    }

    // A parcel in flight, placed by hand (no gravity so it stays where it is put).
    engine::SceneObject* LooseParcel(engine::Vector3 at) {
        engine::SceneObject* parcel = engine::Spawn(ParcelModel(), at, engine::Quaternion::Identity());
        parcel->GetComponent<engine::Rigidbody>()->useGravity = false;
        parcel->GetComponent<engine::BoxCollider>()->SetEnabled(true);
        parcel->GetComponent<DstryDlvryObj>()->ApplyTorque = true;
        return parcel;
    }

    static int LiveParcels() {
        int n = 0;
        for (engine::SceneObject* o : engine::Engine::Current().AllObjects())
            if (o->GetComponent<DstryDlvryObj>() && !o->isDestroying()) ++n;
        return n;
    }

    engine::SceneObject* riderObj = nullptr;
    engine::SceneObject* launchPoint = nullptr;
    engine::SceneObject* marker = nullptr;
    engine::LineRenderer* line = nullptr;
    PackageLauncher* launcher = nullptr;
};

}  // namespace deliverytest
