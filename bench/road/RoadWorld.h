#pragma once
// A 12-chunk road for frame benchmarks, built from the game's own components: pedestrians
// and cars on waypoints (FollowWaypoint with its animator and trigger), zone triggers
// along the road, houses to deliver to, and a rider who rides along +z and, inside each
// zone, throws parcels (20 rigid bodies under the game's gravity) by tapping the throw
// pad through the event system.
#include <memory>

#include "platform/engine/core/Engine.h"

namespace benchroad {

constexpr int kChunks = 12;
constexpr float kChunkLength = 40;
constexpr float kRoadLength = kChunks * kChunkLength;
constexpr int kParcels = 20;
// Frames stepped before measuring: every agent has started, chosen a waypoint and met the
// pad, and the walkers' pending delayed calls (each idle walker schedules one 2 s ahead
// every frame) are at their plateau.
constexpr int kWarmUpFrames = 300;
constexpr float kRiderSpeed = 10;  // world units per second along +z

struct RoadCounts {
    int pedestrians = 0;
    int cars = 0;
};
// 200 pedestrians to 60 cars, as the game's road has them, scaled to `agents`.
RoadCounts SplitAgents(int agents);

class RoadRider;

struct Road {
    std::unique_ptr<engine::Engine> engine;
    RoadRider* rider = nullptr;
    int throws() const;
    int zoneEnters() const;
    int agentEnters() const;
};

// A fresh engine (seeded) with the road, the rider and the throw pad; nothing stepped yet.
Road BuildRoad(int agents, uint64_t seed = 12345);

}  // namespace benchroad
