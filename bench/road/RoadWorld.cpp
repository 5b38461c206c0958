/*
 * Builds the scene and returns it in a Road whose raw rider pointer refers to a component living
 * in that engine's scene. Agents, zone triggers and houses hang under chunk objects laid end to
 * end along z, and their positions come from counters rather than random numbers. While stepping,
 * the trigger callbacks open and close a zone for the rider; inside one, its update sends pointer
 * events to the pad, and the button's listener calls back into the rider to launch a parcel. The
 * pad position and the listener must therefore be set up before the first frame.
 */
#include "bench/road/RoadWorld.h"

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "game/world/FollowWaypoint.h"
#include "game/world/WorldTypes.h"
#include "platform/engine/animation/Animator.h"
#include "platform/engine/animation/AnimatorController.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/core/Random.h"
#include "platform/engine/core/Time.h"
#include "platform/engine/core/Transform.h"
#include "platform/engine/physics/Collider.h"
#include "platform/engine/physics/PhysicsWorld.h"
#include "platform/engine/physics/Rigidbody.h"
#include "platform/engine/ui/Button.h"
#include "platform/engine/ui/Canvas.h"
#include "platform/engine/ui/EventSystem.h"
#include "platform/engine/ui/Image.h"
#include "platform/engine/ui/RectLayout.h"

using namespace engine;

namespace benchroad {

namespace {

// Walkers idle in "Drunk_Idle" (a 3-second first pass) and walk in "Walk", as the
// pedestrians' controller has it.
std::shared_ptr<AnimatorController> WalkerController() {
    // All three flags are declared, but only "walk" drives a transition here; "react" and "dead"
    // appear in no condition.
    Json params = Json::array();
    for (const char* b : {"walk", "react", "dead"}) params.push_back({{"name", b}, {"type", "Bool"}});
    Json idle = {{"name", "Drunk_Idle"},
                 {"length", 3},
                 {"loop", true},
                 {"transitions", {{{"to", "Walk"}, {"conditions", {{{"parameter", "walk"}, {"mode", "If"}}}}}}}};
    // The mirror of the idle state: "If" leaves idle when the flag is true, "IfNot" returns when
    // it is false, so the one flag decides the state.
    Json walk = {{"name", "Walk"},
                 {"length", 1},
                 {"loop", true},
                 {"transitions", {{{"to", "Drunk_Idle"}, {"conditions", {{{"parameter", "walk"}, {"mode", "IfNot"}}}}}}}};
    // Walkers take no IK goals: their layer skips the IK pass, as the chunks author it.
    return AnimatorController::FromJson(
        {{"parameters", params}, {"layers", {{{"name", "Base"}, {"ikPass", false}, {"states", {idle, walk}}}}}});
}

// `local` is relative to the parent, so a zone start at z = 8 in the third chunk, which begins at
// 80, lies at world z = 88.
SceneObject* Trigger(const std::string& name, const std::string& tag, SceneObject* parent, Vector3 local, Vector3 size) {
    SceneObject* o = SceneObject::Create(name, parent);
    o->tag = tag;
    o->transform().SetLocalPosition(local);
    auto* box = o->AddComponent<BoxCollider>();
    box->isTrigger = true;
    box->size = size;
    return o;
}

// An agent with its own waypoint holder (three points along its side of the road).
void AddAgent(SceneObject* chunk, int serial, bool car, const std::shared_ptr<AnimatorController>& controller) {
    // Cars keep to their lane; pedestrians walk the town beside the road, every fifth one
    // crossing it (those are the ones the rider meets).
    const float side = (serial % 2 == 0) ? 1.0f : -1.0f;
    // Pedestrians stand 5 to just under 15 units from the centre line. Serial 5, for example, is
    // odd and lands at -(5 + 1.85) = -6.85.
    const float x = car ? side * 2.0f : side * (5.0f + std::fmod(serial * 0.37f, 10.0f));
    const float z = std::fmod(serial * 7.13f, kChunkLength);
    const bool crossing = !car && serial % 5 == 0;
    SceneObject* holder = SceneObject::Create("Waypoints", chunk);
    for (int w = 0; w < 3; ++w) {
        SceneObject* point = SceneObject::Create("Waypoint" + std::to_string(w), holder);
        // A crossing walker's middle waypoint is mirrored over the road: serial 5 gets x = -6.85,
        // 6.85, -6.85.
        const float wx = crossing ? (w % 2 == 0 ? x : -x) : x;
        // The wrap keeps every waypoint inside its own chunk, so a later one can have a smaller z.
        // Serial 5 starts at z = 35.65 and its points lie at 35.65, 0.65 and 5.65.
        point->transform().SetLocalPosition({wx, 0, std::fmod(z + w * (car ? 13.0f : 5.0f), kChunkLength)});
    }
    SceneObject* agent = SceneObject::Create(car ? "Car" : "Pedestrian", chunk);
    agent->tag = car ? "CarAI" : "CitizenAI";
    agent->transform().SetLocalPosition({x, 0, z});
    agent->AddComponent<Animator>()->animatorController = controller;
    if (car) {
        auto* box = agent->AddComponent<BoxCollider>();
        box->isTrigger = true;
        box->size = {1.8f, 1.5f, 4.0f};
        box->center = {0, 0.75f, 0};
    } else {
        auto* capsule = agent->AddComponent<CapsuleCollider>();
        capsule->isTrigger = true;
        capsule->radius = 0.4f;
        capsule->height = 1.8f;
        // Half the height, so that the capsule stands on the agent's origin at road level; the
        // car's box is raised in the same way.
        capsule->center = {0, 0.9f, 0};
    }
    auto* walker = agent->AddComponent<FollowWaypoint>();
    walker->WaypointsHolder = &holder->transform();
    // At 60 frames a second this is 9 units a second for a car, a little under the rider's 10, and
    // 1.8 for a pedestrian.
    walker->MoveSpeed = car ? 0.15f : 0.03f;  // per frame
    walker->MoveAgainTime = car ? 1.0f : 3.0f;
}

}  // namespace

// Rides along +z round the road; inside a zone taps the throw pad every kThrowEvery frames
// (down one frame, up the next), and each click throws the next parcel of the pool.
class RoadRider : public Component {
public:
    // The zone triggers are 22 units apart, which the rider covers in 2.2 s; that is 132 frames at
    // 1/60 s, or about 11 taps a zone.
    static constexpr int kThrowEvery = 12;
    std::vector<Rigidbody*> parcels;
    Vector2 padCenter{};
    bool inZone = false;
    int throws = 0;
    int zoneEnters = 0;
    int agentEnters = 0;

    void Update() override {
        Vector3 p = transform().position();
        p.z += kRiderSpeed * Time::deltaTime();
        // Subtracting the length, rather than setting 0, keeps the overshoot, so the distance
        // ridden per frame stays even. The last zone ends near z = 470, so the wrap at 480 falls
        // outside the zones.
        if (p.z > kRoadLength) p.z -= kRoadLength;
        transform().SetPosition(p);
        if (!inZone) return;
        ++zoneFrames_;
        // The press and the release need separate frames to make a click. If the zone ends right
        // after a press, the count resumes in the next zone and its first frame sends the release.
        if (zoneFrames_ % kThrowEvery == 0) EventSystem::InjectPointer(0, PointerPhase::Down, padCenter);
        if (zoneFrames_ % kThrowEvery == 1) EventSystem::InjectPointer(0, PointerPhase::Up, padCenter);
    }

    void OnTriggerEntered(Collider& other) override {
        const SceneObject& o = other.sceneObject();
        if (o.CompareTag("StartSlowMoLeft")) {
            inZone = true;
            ++zoneEnters;
        } else if (o.CompareTag("EndSlowMo")) {
            inZone = false;
        } else if (o.CompareTag("CitizenAI") || o.CompareTag("CarAI")) {
            ++agentEnters;
        }
    }

    // Runs from the pad's click listener. The pool is reused in a ring, so with 20 parcels the
    // 21st throw takes the first one again, wherever it is by then.
    void Throw() {
        if (parcels.empty()) return;
        Rigidbody* parcel = parcels[throws % parcels.size()];
        const float side = (throws % 2 == 0) ? 1.0f : -1.0f;
        ++throws;
        // Starts above the rider's box, whose top is 0.8 over its centre, so the two do not
        // overlap at launch.
        parcel->transform().SetPosition(transform().position() + Vector3{0, 1.5f, 0});
        // The forward speed equals the rider's, so the parcel stays level with the rider while it
        // flies sideways. Under gravity of 18 it peaks after 9 / 18 = 0.5 s, 2.25 units up. The
        // spin is cleared because a reused parcel may still be turning.
        parcel->velocity = {side * 6.0f, 9.0f, kRiderSpeed};
        parcel->angularVelocity = {0, 0, 0};
    }

private:
    // Frames spent in zones over the whole run; it is not reset when a zone ends.
    int zoneFrames_ = 0;
};

RoadCounts SplitAgents(int agents) {
    RoadCounts c;
    // For 100 agents, 23.08 rounds to 23 cars. Pedestrians are what remains, so the two always add
    // up to `agents`.
    c.cars = static_cast<int>(std::lround(agents * 60.0 / 260.0));
    c.pedestrians = agents - c.cars;
    return c;
}

// The three counters read 0 for a Road that has no rider.
int Road::throws() const { return rider ? rider->throws : 0; }
int Road::zoneEnters() const { return rider ? rider->zoneEnters : 0; }
int Road::agentEnters() const { return rider ? rider->agentEnters : 0; }

Road BuildRoad(int agents, uint64_t seed) {
    // A process may build several roads, one per benchmark argument, but the types are registered
    // only on the first call.
    static bool registered = false;
    if (!registered) {
        RegisterWorldTypes();
        registered = true;
    }
    Log::SetMinimumLevel(LogLevel::Error);
    Road road;
    EngineConfig config;
    config.assetsDir = ZELK_ASSETS_DIR;
    config.persistentDataFolder = (std::filesystem::temp_directory_path() / "zelk-bench-road").string();
    config.seed = seed;
    road.engine = std::make_unique<Engine>(config);
    Random::Seed(seed);
    PhysicsWorld& physics = road.engine->Service<PhysicsWorld>();
    physics.SetGravity({0, -18, 0});

    const auto controller = WalkerController();
    const RoadCounts counts = SplitAgents(agents);
    SceneObject* spawner = SceneObject::Create("LevelSpawner");
    // Runs on across chunks, so the chunks do not repeat one another's agent positions.
    int serial = 0;
    for (int i = 0; i < kChunks; ++i) {
        SceneObject* chunk = SceneObject::Create("Level" + std::to_string(i + 1), spawner);
        chunk->transform().SetPosition({0, 0, i * kChunkLength});
        SceneObject::Create("Road", chunk)->transform().SetLocalScale({8, 0.1f, kChunkLength});
        Trigger("ZoneStart", "StartSlowMoLeft", chunk, {0, 1, 8}, {8, 4, 1});
        Trigger("ZoneEnd", "EndSlowMo", chunk, {0, 1, 30}, {8, 4, 1});
        for (int h = 0; h < 4; ++h) {
            SceneObject* house = SceneObject::Create("House", chunk);
            // Houses alternate sides, beginning at +9, at z = 10, 15, 20 and 25: all between the
            // zone's start at 8 and its end at 30.
            house->transform().SetLocalPosition({(h % 2 ? -9.0f : 9.0f), 1, 10.0f + h * 5});
            auto* target = house->AddComponent<CapsuleCollider>();
            target->isTrigger = true;
            target->radius = 1.5f;
            target->height = 3;
        }
        // This chunk's share of the agents, the remainder to the first chunks.
        const int peds = counts.pedestrians / kChunks + (i < counts.pedestrians % kChunks ? 1 : 0);
        // With 23 cars, 23 / 12 = 1 and the remainder is 11, so the first eleven chunks get 2 and
        // the last gets 1.
        const int cars = counts.cars / kChunks + (i < counts.cars % kChunks ? 1 : 0);
        for (int a = 0; a < peds; ++a) AddAgent(chunk, serial++, false, controller);
        for (int a = 0; a < cars; ++a) AddAgent(chunk, serial++, true, controller);
    }

    SceneObject* riderObject = SceneObject::Create("Rider");
    riderObject->tag = "Player";
    riderObject->transform().SetPosition({0, 0.8f, 0});
    auto* riderBox = riderObject->AddComponent<BoxCollider>();
    riderBox->size = {0.6f, 1.6f, 1.6f};
    // Kinematic, because the rider's own update sets its position and gravity must not pull it
    // down.
    riderObject->AddComponent<Rigidbody>()->isKinematic = true;
    road.rider = riderObject->AddComponent<RoadRider>();
    for (int i = 0; i < kParcels; ++i) {
        SceneObject* parcel = SceneObject::Create("Parcel");
        // Waits side by side far below the road, out of reach of the agents and the rider, until
        // its first throw.
        parcel->transform().SetPosition({20.0f + i, -50, 0});
        parcel->AddComponent<BoxCollider>()->size = {0.4f, 0.3f, 0.4f};
        auto* body = parcel->AddComponent<Rigidbody>();
        body->useGravity = true;
        body->velocity = {0, 0, 0};
        road.rider->parcels.push_back(body);
    }

    // The throw pad: a button at the lower right of a screen-space canvas.
    SceneObject* canvas = SceneObject::Create("Canvas", nullptr, true);
    canvas->AddComponent<Canvas>();
    SceneObject* pad = SceneObject::Create("LandPointPad", canvas, true);
    // The cast is unchecked and relies on the pad having been created with a UiRect as its
    // transform.
    auto& rect = static_cast<UiRect&>(pad->transform());
    rect.anchorMin = rect.anchorMax = {1, 0};
    rect.anchoredPosition = {-160, 160};
    rect.sizeDelta = {240, 240};
    pad->AddComponent<Image>();
    // The listener outlives this function, so it captures the component's pointer by value and not
    // the local `road`.
    RoadRider* rider = road.rider;
    pad->AddComponent<Button>()->onClick.AddListener([rider] { rider->Throw(); });
    // Read after the rectangle is set, and stored once: if the pad is moved or resized later, this
    // must be computed again or the taps will miss it.
    road.rider->padCenter = RectLayout::ScreenRect(pad->transform()).center();
    return road;
}

}  // namespace benchroad
