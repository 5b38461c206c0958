// Trigger pairs as the world keeps them: every shape against every shape, meeting once per
// meeting on both sides, parting, and volumes that rest while the other side moves.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/engine/core/Engine.h"
#include "platform/engine/core/Transform.h"
#include "platform/engine/physics/Collider.h"
#include "platform/engine/physics/PhysicsWorld.h"
#include "tests/platform/engine/physics/PhysicsFixture.h"
#include "tests/support/EngineFixture.h"

using namespace engine;
using physicstest::TriggerLog;

namespace {

// A trigger volume about one unit across, of the given shape.
SceneObject* Volume(const std::string& name, ColliderShape shape, Vector3 at) {
    auto* o = SceneObject::Create(name);
    o->transform().SetPosition(at);
    Collider* c = nullptr;
    switch (shape) {
        case ColliderShape::Box:
            c = o->AddComponent<BoxCollider>();
            break;
        case ColliderShape::Sphere:
            c = o->AddComponent<SphereCollider>();
            break;
        case ColliderShape::Capsule: {
            auto* capsule = o->AddComponent<CapsuleCollider>();
            capsule->radius = 0.5f;
            capsule->height = 2;
            capsule->direction = 2;  // lying along z, across the path
            c = capsule;
            break;
        }
    }
    c->isTrigger = true;
    o->AddComponent<TriggerLog>();
    return o;
}

const char* NameOf(ColliderShape s) {
    return s == ColliderShape::Box ? "box" : (s == ColliderShape::Sphere ? "sphere" : "capsule");
}

class TriggerPairTest : public testsupport::EngineTest {
protected:
    size_t Pairs() { return E().Service<PhysicsWorld>().overlappingPairCount(); }
};

TEST_F(TriggerPairTest, EveryShapeMeetsEveryShapeOnceAPassWhicheverSideRests) {
    const ColliderShape shapes[] = {ColliderShape::Box, ColliderShape::Sphere, ColliderShape::Capsule};
    for (ColliderShape moverShape : shapes)
        for (ColliderShape restShape : shapes) {
            SCOPED_TRACE(std::string(NameOf(moverShape)) + " through " + NameOf(restShape));
            SceneObject* mover = Volume("Mover", moverShape, {-6, 0, 0});
            SceneObject* rest = Volume("Rest", restShape, {0, 0, 0});
            auto* moverLog = mover->GetComponent<TriggerLog>();
            auto* restLog = rest->GetComponent<TriggerLog>();
            Step(3);  // both rest apart
            // Through in steps smaller than the volumes, crossing grid cells on the way.
            int framesTouching = 0;
            for (float x = -6; x <= 6; x += 0.125f) {
                mover->transform().SetPosition({x, 0, 0});
                Step();
                framesTouching += Pairs() == 1;
            }
            EXPECT_EQ(moverLog->Count("Rest"), 1);
            EXPECT_EQ(restLog->Count("Mover"), 1);
            EXPECT_GT(framesTouching, 8);
            EXPECT_EQ(Pairs(), 0u);
            // Now the mover rests and the other side comes to it, stays, leaves and returns.
            rest->transform().SetPosition({6, 0, 0.2f});
            Step();
            EXPECT_EQ(restLog->Count("Mover"), 2);
            Step(5);
            EXPECT_EQ(restLog->Count("Mover"), 2);
            EXPECT_EQ(Pairs(), 1u);
            rest->transform().SetPosition({6, 5, 0});
            Step(2);
            EXPECT_EQ(Pairs(), 0u);
            rest->transform().SetPosition({6, 0.3f, 0});
            Step();
            EXPECT_EQ(restLog->Count("Mover"), 3);
            EXPECT_EQ(moverLog->Count("Rest"), 3);
            DestroyAtOnce(mover);
            DestroyAtOnce(rest);
            Step();
            EXPECT_EQ(Pairs(), 0u);
        }
}

// Spheres walking at random, slow and fast, small and large (one spans many grid cells),
// against the same pairs worked out by hand every frame.
TEST_F(TriggerPairTest, RandomWalkersMeetExactlyWhenTheirSpheresTouch) {
    struct Walker {
        SceneObject* object;
        TriggerLog* log;
        float radius;
        float stride;
        Vector3 at;
        int expectedEnters = 0;
    };
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> unit(-1, 1);
    std::vector<Walker> walkers;
    for (int i = 0; i < 60; ++i) {
        const float radius = i == 0 ? 25.0f : 0.3f + 0.03f * (i % 40);
        const float stride = i % 3 == 0 ? 2.5f : (i % 3 == 1 ? 0.3f : 0.02f);
        const Vector3 at{unit(rng) * 30, unit(rng) * 2, unit(rng) * 30 - (i % 2 ? 400.0f : 0.0f)};
        auto* o = SceneObject::Create("Walker" + std::to_string(i));
        o->transform().SetPosition(at);
        auto* s = o->AddComponent<SphereCollider>();
        s->isTrigger = true;
        s->radius = radius;
        walkers.push_back({o, o->AddComponent<TriggerLog>(), radius, stride, at});
    }
    auto touching = [&] {
        std::set<std::pair<int, int>> pairs;
        for (size_t i = 0; i < walkers.size(); ++i)
            for (size_t j = i + 1; j < walkers.size(); ++j) {
                // Clear of the boundary, so rounding cannot decide.
                const float gap = Vector3::Distance(walkers[i].at, walkers[j].at) - walkers[i].radius - walkers[j].radius;
                if (gap < 0) pairs.insert({static_cast<int>(i), static_cast<int>(j)});
            }
        return pairs;
    };
    std::set<std::pair<int, int>> before;
    for (int frame = 0; frame < 240; ++frame) {
        for (auto& w : walkers) {
            w.at += Vector3{unit(rng), unit(rng) * 0.2f, unit(rng)} * w.stride;
            w.at.x = std::clamp(w.at.x, -35.0f, 35.0f);
            w.at.z = std::clamp(w.at.z, -435.0f, 35.0f);
            w.object->transform().SetPosition(w.at);
        }
        if (frame % 17 == 5) walkers[frame % walkers.size()].stride = 0;  // some come to rest
        Step();
        const auto now = touching();
        for (const auto& p : now)
            if (!before.count(p)) {
                ++walkers[p.first].expectedEnters;
                ++walkers[p.second].expectedEnters;
            }
        ASSERT_EQ(Pairs(), now.size()) << "frame " << frame;
        before = now;
    }
    int enters = 0;
    for (const auto& w : walkers) {
        EXPECT_EQ(static_cast<int>(w.log->entered.size()), w.expectedEnters) << w.object->name;
        enters += w.expectedEnters;
    }
    EXPECT_GT(enters, 200);                    // the walk did make them meet
    EXPECT_GT(walkers[0].expectedEnters, 20);  // the large one too
}

TEST_F(TriggerPairTest, ASolidVolumeMeetsTriggersButNotOtherSolids) {
    auto* wall = physicstest::Box("Wall", {0, 0, 0}, {4, 4, 4}, false);
    auto* crate = physicstest::Box("Crate", {10, 0, 0}, {1, 1, 1}, false);
    auto* fog = physicstest::Box("Fog", {-10, 0, 0}, {1, 1, 1}, true);
    auto* wallLog = wall->AddComponent<TriggerLog>();
    auto* fogLog = fog->AddComponent<TriggerLog>();
    Step();
    crate->transform().SetPosition({1, 0, 0});  // solid into solid: nothing
    fog->transform().SetPosition({-1, 0, 0});   // trigger into solid: a meeting
    Step();
    EXPECT_EQ(Pairs(), 1u);
    EXPECT_EQ(wallLog->Count("Fog"), 1);
    EXPECT_EQ(wallLog->Count("Crate"), 0);
    EXPECT_EQ(fogLog->Count("Wall"), 1);
    // The trigger switched to solid leaves its pair; back to a trigger it meets anew.
    fog->GetComponent<BoxCollider>()->isTrigger = false;
    Step();
    EXPECT_EQ(Pairs(), 0u);
    fog->GetComponent<BoxCollider>()->isTrigger = true;
    Step();
    EXPECT_EQ(wallLog->Count("Fog"), 2);
}

TEST_F(TriggerPairTest, ResizingAVolumeKeepsItsPairsUnlessItNoLongerReaches) {
    auto* zone = Volume("Zone", ColliderShape::Box, {0, 0, 0});
    auto* rider = Volume("Rider", ColliderShape::Sphere, {0.8f, 0, 0});
    auto* zoneLog = zone->GetComponent<TriggerLog>();
    Step();
    EXPECT_EQ(zoneLog->Count("Rider"), 1);
    zone->GetComponent<BoxCollider>()->size = {1.5f, 1, 1};  // still touching: no new meeting
    Step();
    EXPECT_EQ(zoneLog->Count("Rider"), 1);
    EXPECT_EQ(Pairs(), 1u);
    zone->transform().SetLocalScale({0.2f, 0.2f, 0.2f});  // shrunk out of reach
    Step();
    EXPECT_EQ(Pairs(), 0u);
    zone->transform().SetLocalScale({1, 1, 1});
    Step();
    EXPECT_EQ(zoneLog->Count("Rider"), 2);
    (void)rider;
}

}  // namespace
