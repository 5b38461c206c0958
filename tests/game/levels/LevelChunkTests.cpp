// Every level chunk, one by one: it loads cleanly, has its end anchor, a road the rider can
// follow through its turns to a "LevelEnd", delivery stretches whose triggers come in order
// on that road and whose houses lie within throwing reach from the zone start, and traffic
// built the way the rider's collision rule and the walking components expect.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "game/delivery/DetectPackage.h"
#include "game/delivery/PackageLauncher.h"
#include "game/rider/RoadClamps.h"
#include "game/world/AIDancing.h"
#include "game/world/FollowWaypoint.h"
#include "game/world/LevelEasyMediumHandle.h"
#include "game/world/LevelSpawn.h"
#include "game/world/WorldTypes.h"
#include "kit/core/ZelkSettings.h"
#include "platform/engine/animation/Animator.h"
#include "platform/engine/animation/AnimatorController.h"
#include "platform/engine/core/Resources.h"
#include "platform/engine/core/SceneObject.h"
#include "platform/engine/core/Transform.h"
#include "platform/engine/physics/Collider.h"
#include "platform/engine/render/MeshRenderer.h"
#include "platform/engine/render/ModelRenderer.h"
#include "platform/engine/render/ParticleSystem.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/ShippedScene.h"

using engine::BoxCollider;
using engine::SceneObject;
using engine::Transform;
using engine::Vector3;

namespace {

constexpr int kLevels = 10;
// Where the rider's hand is on his bike (rider-local), and the road extents of the pad's clamps.
const Vector3 kHand{-0.45f, 1.6f, 0.35f};
constexpr float kTurnedHalf = kRoadHalfWidth;
constexpr float kBackRoadX = kTurnedBackRoadX, kBackHalf = kRoadHalfWidth;

// The rider's route: straight legs joined where a turn trigger sends him a new way. He eases
// into a turn, so a leg after a turn runs along the centre of the road the clamps keep him in.
struct Leg {
    Vector3 from;
    Vector3 dir;
    float length;
};

engine::Bounds BoundsOf(SceneObject& o) { return o.GetComponent<BoxCollider>()->bounds(); }

// Distance along the ray at which it enters the box, if it does within maxDistance.
std::optional<float> Enters(const engine::Bounds& b, Vector3 from, Vector3 dir, float maxDistance) {
    float t0 = 0, t1 = maxDistance;
    const float o[3] = {from.x, from.y, from.z}, d[3] = {dir.x, dir.y, dir.z};
    const Vector3 lo = b.min(), hi = b.max();
    const float l[3] = {lo.x, lo.y, lo.z}, h[3] = {hi.x, hi.y, hi.z};
    for (int i = 0; i < 3; ++i) {
        if (std::fabs(d[i]) < 1e-6f) {
            if (o[i] < l[i] || o[i] > h[i]) return std::nullopt;
            continue;
        }
        float a = (l[i] - o[i]) / d[i], c = (h[i] - o[i]) / d[i];
        if (a > c) std::swap(a, c);
        t0 = std::max(t0, a);
        t1 = std::min(t1, c);
        if (t0 > t1) return std::nullopt;
    }
    return t0;
}

class LevelChunk : public testsupport::EngineTest, public ::testing::WithParamInterface<int> {
protected:
    static void SetUpTestSuite() { RegisterWorldTypes(); }

    void SetUp() override {
        EngineTest::SetUp();
        path = "Levels/Level" + std::string(GetParam() < 10 ? "0" : "") + std::to_string(GetParam());
        engine::Template tmpl = engine::Resources::LoadTemplate(path);
        ASSERT_TRUE(tmpl) << path;
        chunk = engine::Spawn(tmpl);
        ASSERT_NE(chunk, nullptr);
        chunk->transform().SetPosition({0, 0, 0});
        Step();
        for (const auto& line : engine::Log::Captured())
            ASSERT_NE(line.level, engine::LogLevel::Error) << path << " builds cleanly: " << line.text;
    }

    std::vector<SceneObject*> Tagged(const std::string& tag) {
        std::vector<SceneObject*> out;
        for (auto* t : chunk->GetComponentsInChildren<Transform>(true))
            if (t->sceneObject().CompareTag(tag)) out.push_back(&t->sceneObject());
        return out;
    }

    // Follows the route from the start; each trigger met is noted with its distance.
    struct Met {
        SceneObject* trigger;
        float at;       // distance along the route
        Vector3 where;  // route point
        Vector3 dir;
    };
    std::vector<Met> Ride(float maxLength = 1500) {
        std::vector<Met> met;
        std::vector<SceneObject*> triggers;
        for (auto* c : chunk->GetComponentsInChildren<BoxCollider>())
            if (c->isTrigger) triggers.push_back(&c->sceneObject());
        Vector3 at{0, 1, 0}, dir{0, 0, 1};
        float travelled = 0;
        bool heading90 = false;
        for (int legs = 0; legs < 4 && travelled < maxLength; ++legs) {
            // The nearest trigger ahead on this leg, turns included.
            std::vector<Met> ahead;
            for (SceneObject* t : triggers)
                if (auto d = Enters(BoundsOf(*t), at, dir, maxLength - travelled); d && *d > 0.01f)
                    ahead.push_back({t, travelled + *d, at + dir * *d, dir});
            std::sort(ahead.begin(), ahead.end(), [](const Met& a, const Met& b) { return a.at < b.at; });
            const Met* turn = nullptr;
            for (const Met& m : ahead) {
                const std::string& tag = m.trigger->tag;
                const bool isTurn = tag == "Rotate90" || tag == "Rotate-90" || (tag == "Rotate0" && heading90);
                if (isTurn) {
                    turn = &m;
                    break;
                }
                met.push_back(m);
            }
            if (!turn) break;
            met.push_back(*turn);
            const std::string& tag = turn->trigger->tag;
            travelled = turn->at;
            if (tag == "Rotate0") {
                const float x = turn->where.x > 0 ? kBackRoadX : -kBackRoadX;
                at = {x, 1, kTurnedRoadZ};
                dir = {0, 0, 1};
                heading90 = false;
            } else {
                const float sx = tag == "Rotate90" ? 1.0f : -1.0f;
                at = {turn->where.x, 1, kTurnedRoadZ};
                dir = {sx, 0, 0};
                heading90 = true;
            }
        }
        return met;
    }

    std::string path;
    SceneObject* chunk = nullptr;
};

TEST_P(LevelChunk, HasItsEndAnchorAtTheEndOfItsRoad) {
    Transform* first = chunk->transform().GetChild(0);
    ASSERT_NE(first, nullptr);
    Transform* anchor = first->GetChild(0);
    ASSERT_NE(anchor, nullptr) << "the root's first child's first child";
    EXPECT_EQ(anchor->childCount(), 0);
    // The next chunk's road starts 32.9 before its origin, so it meets this one's end.
    const Vector3 a = anchor->position();
    EXPECT_GT(a.z, 100.0f);
    EXPECT_TRUE(a.x == 0 || std::fabs(std::fabs(a.x) - kBackRoadX) < 0.01f) << "the anchor lies on the road's centre";
}

TEST_P(LevelChunk, RoadLeadsThroughItsTurnsToTheLevelEnd) {
    const auto met = Ride();
    auto end = std::find_if(met.begin(), met.end(), [](const Met& m) { return m.trigger->CompareTag("LevelEnd"); });
    ASSERT_NE(end, met.end()) << "the route reaches a LevelEnd";
    EXPECT_EQ(Tagged("LevelEnd").size(), 1u);

    // Turns keep to the extents the pad's clamps allow, and a track that turned right is
    // announced as the right-hand track before the rider turns back.
    bool right = false, turnedBack = false;
    int turns = 0;
    for (const Met& m : met) {
        if (m.at > end->at) break;
        const std::string& tag = m.trigger->tag;
        if (tag == "LevelStart") right = m.trigger->transform().parent()->sceneObject().CompareTag("rightsidetrack");
        if (tag == "Rotate90" || tag == "Rotate-90") {
            ++turns;
            EXPECT_NEAR(m.where.z, kTurnedRoadZ - 8, 4) << "he settles on the road at z " << kTurnedRoadZ;
        }
        if (tag == "Rotate0") {
            turnedBack = true;
            EXPECT_NEAR(std::fabs(m.where.x), kBackRoadX - 8, 4);
            EXPECT_LE(std::fabs(m.where.z - kTurnedRoadZ), kTurnedHalf);
            EXPECT_EQ(right, m.where.x > 0) << "the stretch before the turn back names the side he goes on";
        }
    }
    EXPECT_LE(turns, 1);
    EXPECT_EQ(turns == 1, turnedBack);
    if (turnedBack) EXPECT_LE(std::fabs(std::fabs(end->where.x) - kBackRoadX), kBackHalf);
    else EXPECT_LE(std::fabs(end->where.x), 5.0f);
}

TEST_P(LevelChunk, StretchesOpenAndCloseTheirZonesOnTheRoad) {
    const auto met = Ride();
    auto when = [&](SceneObject* t) -> const Met* {
        for (const Met& m : met)
            if (m.trigger == t) return &m;
        return nullptr;
    };
    const auto starts = Tagged("LevelStart");
    ASSERT_FALSE(starts.empty());
    const float shippedApex = testsupport::ShippedNumber("GamePlay", "PackageLauncher", "LineHeight").value_or(0);
    const float shippedGravity = testsupport::ShippedNumber("GamePlay", "PackageLauncher", "gravity").value_or(0);
    const float zoneTimeScale = testsupport::ShippedNumber("GamePlay", "PlayerMovement", "Timeslowdown").value_or(0);
    ASSERT_GT(shippedApex, 0);
    ASSERT_GT(zoneTimeScale, 0);
    for (SceneObject* start : starts) {
        auto* handle = start->GetComponent<LevelEasyMediumHandle>();
        ASSERT_NE(handle, nullptr) << start->name;
        SceneObject& stretch = start->transform().parent()->sceneObject();
        SCOPED_TRACE(stretch.name);
        // Its zone: start and end triggers under the same stretch, met in that order.
        SceneObject* zoneStart = nullptr;
        for (auto* t : stretch.GetComponentsInChildren<Transform>(true))
            if (t->sceneObject().CompareTag("StartSlowMoLeft") || t->sceneObject().CompareTag("StartSlowMoRight"))
                zoneStart = &t->sceneObject();
        ASSERT_NE(zoneStart, nullptr);
        ASSERT_TRUE(handle->EndSlowMoTrigger);
        SceneObject& zoneEnd = handle->EndSlowMoTrigger->sceneObject();
        EXPECT_TRUE(zoneEnd.CompareTag("EndSlowMo"));
        EXPECT_TRUE(zoneEnd.transform().IsChildOf(stretch.transform()));
        const Met *a = when(start), *b = when(zoneStart), *c = when(&zoneEnd);
        ASSERT_TRUE(a && b && c) << "every trigger of the stretch lies on the route";
        EXPECT_LT(a->at, b->at);
        EXPECT_LT(b->at, c->at);

        // Target groups: inactive until the handle picks them, each with houses to serve.
        ASSERT_TRUE(handle->ObjectTriggersParent);
        Transform& groups = handle->ObjectTriggersParent->transform();
        ASSERT_GT(groups.childCount(), 0);
        ASSERT_TRUE(handle->ExtraTriggers);
        const bool left = zoneStart->CompareTag("StartSlowMoLeft");
        for (int g = 0; g < groups.childCount(); ++g) {
            SceneObject& group = groups.GetChild(g)->sceneObject();
            EXPECT_FALSE(group.activeSelf()) << group.name;
            const auto targets = group.GetComponentsInChildren<DetectPackage>(true);
            ASSERT_FALSE(targets.empty()) << group.name;
            for (DetectPackage* target : targets) {
                Transform& t = target->transform();
                auto* capsule = target->GetComponent<engine::CapsuleCollider>();
                ASSERT_TRUE(capsule && capsule->isTrigger);
                ASSERT_GE(t.childCount(), 3);
                EXPECT_TRUE(t.GetChild(0)->sceneObject().activeSelf()) << "waiting marker shown";
                EXPECT_FALSE(t.GetChild(1)->sceneObject().activeSelf()) << "delivered marker hidden";
                EXPECT_NE(t.GetChild(2)->sceneObject().GetComponent<engine::ParticleSystem>(), nullptr);
                ASSERT_TRUE(target->RecevAnimator) << "a receiver waits at every house";
                EXPECT_GE(target->RecevAnimator->transform().childCount(), 4);

                // Within throwing reach from where the zone starts: on the zone's side, ahead
                // of the rider and before the zone ends, on an arc that really flies.
                const Vector3 p = t.position();
                const Vector3 rel = p - b->where;
                const Vector3 side{b->dir.z, 0, -b->dir.x};  // the rider's right
                const float along = Vector3::Dot(rel, b->dir), across = Vector3::Dot(rel, side);
                EXPECT_GT(along, 0.0f);
                EXPECT_LT(along, c->at - b->at);
                EXPECT_EQ(across < 0, left) << "on the zone's side of the road";
                EXPECT_GT(std::fabs(across), 6.0f);
                EXPECT_LT(std::fabs(across), 16.0f);

                SceneObject* thrower = SceneObject::Create("Thrower");
                SceneObject* hand = SceneObject::Create("Hand");
                SceneObject* mark = SceneObject::Create("Mark");
                hand->transform().SetPosition(b->where + side * kHand.x + Vector3{0, kHand.y - 1, 0} + b->dir * kHand.z);
                mark->transform().SetPosition({p.x, 0, p.z});
                auto* launcher = thrower->AddComponent<PackageLauncher>();
                launcher->InitialPoint = &hand->transform();
                launcher->PackgLandPoint = &mark->transform();
                launcher->LineHeight = shippedApex;  // the riders' launchers
                launcher->gravity = shippedGravity;
                const LaunchData flight = launcher->CalculateLaunchData();
                ASSERT_TRUE(flight.HasFlight());
                // Seen in the zone's slow motion (real seconds and units per real second).
                EXPECT_LT(flight.timeToTarget / zoneTimeScale, 4.0f);
                const Vector3 v = flight.initialVelocity;
                EXPECT_LT(std::sqrt(v.x * v.x + v.z * v.z) * zoneTimeScale, 15.0f) << "a throw, not a cannon shot";
                // The arc comes down through the house's trigger.
                const float t2 = flight.timeToTarget * 0.97f;
                const Vector3 late = hand->transform().position() + v * t2 + Vector3{0, launcher->gravity, 0} * (t2 * t2 / 2);
                EXPECT_TRUE(capsule->bounds().Contains(late)) << "the parcel falls into " << target->sceneObject().name;
                engine::DestroyAtOnce(thrower);
                engine::DestroyAtOnce(hand);
                engine::DestroyAtOnce(mark);
            }
        }
    }
}

TEST_P(LevelChunk, TrafficIsBuiltForTheCollisionRuleAndItsAnimator) {
    auto checkAnimator = [](SceneObject& o, bool walker) {
        auto* animator = o.GetComponent<engine::Animator>();
        ASSERT_TRUE(animator && animator->animatorController) << o.name;
        const auto& controller = *animator->animatorController;
        for (const char* p : {"walk", "react", "dead"}) EXPECT_GE(controller.FindParameter(p), 0) << p;
        if (walker) {
            EXPECT_GE(controller.layers.at(0).FindState("Drunk_Idle"), 0);
        }
    };
    auto checkHitBody = [](SceneObject& o) {
        bool found = false;
        for (int i = 0; i < o.transform().childCount(); ++i) {
            Transform* child = o.transform().GetChild(i);
            for (int j = 0; j < child->childCount(); ++j) {
                SceneObject& g = child->GetChild(j)->sceneObject();
                if (g.name == "collibody" && g.GetComponent<engine::Collider>()) found = true;
            }
        }
        EXPECT_TRUE(found) << o.name << " has its hit body two levels below";
    };
    auto trigger = [](SceneObject& o) {
        auto* c = o.GetComponent<engine::Collider>();
        return c && c->isTrigger;
    };
    const auto walkers = chunk->GetComponentsInChildren<FollowWaypoint>(true);
    const auto dancers = chunk->GetComponentsInChildren<AIDancing>(true);
    EXPECT_FALSE(walkers.empty() && dancers.empty());
    for (FollowWaypoint* w : walkers) {
        SceneObject& o = w->sceneObject();
        SCOPED_TRACE(o.name);
        ASSERT_TRUE(w->WaypointsHolder);
        EXPECT_GE(w->WaypointsHolder->childCount(), 2);
        EXPECT_FALSE(o.transform().IsChildOf(*w->WaypointsHolder)) << "waypoints stay put while he walks";
        EXPECT_FALSE(w->WaypointsHolder->IsChildOf(o.transform()));
        EXPECT_TRUE(o.CompareTag("CarAI") || o.CompareTag("CitizenAI"));
        EXPECT_GT(w->MoveSpeed, 0.0f);
        EXPECT_LT(w->MoveSpeed, 0.2f) << "world units per frame";
        EXPECT_TRUE(trigger(o));
        checkAnimator(o, true);
        checkHitBody(o);
    }
    for (AIDancing* d : dancers) {
        SceneObject& o = d->sceneObject();
        SCOPED_TRACE(o.name);
        EXPECT_TRUE(o.CompareTag("CitizenAI"));
        EXPECT_TRUE(trigger(o));
        checkAnimator(o, false);
        checkHitBody(o);
    }
}

// Footprints on the ground plane, from world bounds.
struct Rect {
    float x0, x1, z0, z1;
};
Rect Footprint(const engine::Bounds& b) { return {b.min().x, b.max().x, b.min().z, b.max().z}; }
float Gap(const Rect& a, const Rect& b) {
    const float dx = std::max({a.x0 - b.x1, b.x0 - a.x1, 0.0f}), dz = std::max({a.z0 - b.z1, b.z0 - a.z1, 0.0f});
    return std::sqrt(dx * dx + dz * dz);
}
bool Overlaps(const Rect& a, const Rect& b, float margin) {
    return a.x0 < b.x1 - margin && b.x0 < a.x1 - margin && a.z0 < b.z1 - margin && b.z0 < a.z1 - margin;
}

constexpr float kRoadClearance = 1;  // nothing stands within this of the carriageway's edge
constexpr float kOverhead = 3.5f;    // what hangs higher (the finish banner) stands on nothing
constexpr float kMarkings = 0.2f;    // what is lower (lines, pads) is painted on the ground
constexpr float kFarClip = 1000;     // the game-play camera's far clip plane

// A model mesh's box in the world: its rest pose's box, turned and placed by its transform
// (the renderer's own bounds are a sphere round it, wider than what is drawn).
engine::Bounds DrawnBox(const engine::ModelRenderer& r) {
    const engine::ModelAsset* m = r.loaded();
    const int mesh = r.meshIndex();
    if (!m || mesh < 0) return r.bounds();
    const engine::Bounds& b = m->meshBounds[static_cast<size_t>(mesh)];
    const Transform& t = r.transform();
    engine::Bounds out(t.TransformPoint(b.center), {0, 0, 0});
    for (int k = 0; k < 8; ++k)
        out.Encapsulate(
            t.TransformPoint(b.center + engine::Vector3{k & 1 ? b.extents.x : -b.extents.x, k & 2 ? b.extents.y : -b.extents.y,
                                                        k & 4 ? b.extents.z : -b.extents.z}));
    return out;
}

TEST_P(LevelChunk, SceneryStandsClearOfTheRoadAndTheGroundReachesPastTheFarClipPlane) {
    Transform* track = chunk->transform().Find("Track");
    ASSERT_NE(track, nullptr);
    // The carriageway: each segment's asphalt and the squares where segments meet.
    struct Carriageway {
        Rect rect;
        Transform* segment;  // the road group it belongs to
        std::string name;
    };
    std::vector<Carriageway> road;
    for (auto* r : track->sceneObject().GetComponentsInChildren<engine::MeshRenderer>()) {
        const std::string& name = r->sceneObject().name;
        if (name == "Asphalt" || name.rfind("Corner", 0) == 0)
            road.push_back({Footprint(r->bounds()), r->transform().parent(), name});
    }
    ASSERT_FALSE(road.empty());

    // Trees, lamps, signs, houses, targets, receivers, the finish posts: whatever is drawn or
    // collides above the ground outside the road itself and the traffic that uses it.
    Transform* traffic = chunk->transform().Find("Traffic");
    auto isScenery = [&](Transform& t, const engine::Bounds& b) {
        if (t.IsChildOf(*track) || (traffic && t.IsChildOf(*traffic))) return false;
        return b.max().y > kMarkings && b.min().y < kOverhead;
    };
    auto expectClear = [&](SceneObject& o, const engine::Bounds& b, const char* what) {
        for (const Carriageway& c : road)
            EXPECT_GE(Gap(Footprint(b), c.rect), kRoadClearance)
                << o.name << " (" << what << ", under " << o.transform().parent()->sceneObject().name << ") at " << b.center.x
                << ", " << b.center.z << " stands by the " << c.name;
    };
    int scenery = 0;
    for (auto* r : chunk->GetComponentsInChildren<engine::MeshRenderer>(true)) {
        if (!isScenery(r->transform(), r->bounds())) continue;
        ++scenery;
        expectClear(r->sceneObject(), r->bounds(), "drawn");
    }
    for (auto* r : chunk->GetComponentsInChildren<engine::ModelRenderer>(true)) {
        const engine::Bounds b = DrawnBox(*r);
        if (!isScenery(r->transform(), b)) continue;
        ++scenery;
        expectClear(r->sceneObject(), b, "a model");
    }
    for (auto* c : chunk->GetComponentsInChildren<engine::Collider>(true))
        if (!c->isTrigger && isScenery(c->transform(), c->bounds())) expectClear(c->sceneObject(), c->bounds(), "solid");
    EXPECT_GT(scenery, 100) << "the street is lived in";

    // Kerbs, pavements and centre lines stop where another road crosses theirs.
    for (auto* r : track->sceneObject().GetComponentsInChildren<engine::MeshRenderer>()) {
        const std::string& name = r->sceneObject().name;
        if (name.rfind("Kerb", 0) != 0 && name.rfind("Pavement", 0) != 0 && name.rfind("Stripe", 0) != 0) continue;
        for (const Carriageway& c : road) {
            if (c.name == "Asphalt" && c.segment == r->transform().parent()) continue;  // its own road
            EXPECT_FALSE(Overlaps(Footprint(r->bounds()), c.rect, 0.02f))
                << name << " of " << r->transform().parent()->sceneObject().name << " across the " << c.name << " of "
                << c.segment->sceneObject().name;
        }
    }

    // Grass below the road's own ground reaches past the far clip plane all round, so no
    // gap shows under the horizon.
    Rect all = road[0].rect;
    for (const Carriageway& c : road)
        all = {std::min(all.x0, c.rect.x0), std::max(all.x1, c.rect.x1), std::min(all.z0, c.rect.z0),
               std::max(all.z1, c.rect.z1)};
    bool horizon = false;
    for (auto* r : track->sceneObject().GetComponentsInChildren<engine::MeshRenderer>()) {
        const Rect f = Footprint(r->bounds());
        if (r->bounds().max().y <= 0 && f.x0 <= all.x0 - kFarClip && f.x1 >= all.x1 + kFarClip && f.z0 <= all.z0 - kFarClip &&
            f.z1 >= all.z1 + kFarClip)
            horizon = true;
    }
    EXPECT_TRUE(horizon) << "ground out to " << kFarClip << " around the road";
}

INSTANTIATE_TEST_SUITE_P(Levels, LevelChunk, ::testing::Range(1, kLevels + 1),
                         [](const auto& c) { return "Level" + std::to_string(c.param); });

class LevelSpawner : public testsupport::EngineTest {
protected:
    static void SetUpTestSuite() { RegisterWorldTypes(); }
};

TEST_F(LevelSpawner, ListsTheTenChunksInLevelOrder) {
    engine::Template tmpl = engine::Resources::LoadTemplate("Levels/LevelSpawner");
    ASSERT_TRUE(tmpl);
    SceneObject* spawner = engine::Spawn(tmpl);
    auto* spawn = spawner->GetComponent<LevelSpawn>();
    ASSERT_NE(spawn, nullptr);
    ASSERT_EQ(static_cast<int>(spawn->LevelsPrefab.size()), kLevels);
    EXPECT_GE(static_cast<int>(spawn->LevelsPrefab.size()), Marlowood::Zelkora::ZelkSettings::GetPlayableLevels());
    for (int i = 0; i < kLevels; ++i)
        EXPECT_EQ(spawn->LevelsPrefab[i].path, "Levels/Level" + std::string(i + 1 < 10 ? "0" : "") + std::to_string(i + 1));
}

}  // namespace
