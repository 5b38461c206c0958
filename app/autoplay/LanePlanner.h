#pragma once
// Picks where across the road the rider should be so that nothing he will pass in the next
// seconds touches him. Everything is in road terms: `ahead` along his direction of travel,
// `lateral` to his right from the road's centre line, speeds per second.
#include <vector>

namespace autoplay {

struct Obstacle {
    float ahead = 0;       // from the rider's centre to the obstacle's
    float lateral = 0;     // the obstacle's place across the road
    float aheadSpeed = 0;  // its own speed along the road
    float lateralSpeed = 0;
    float halfWidth = 0.35f;
    float halfLength = 0.35f;
};

struct LanePlan {
    float target = 0;      // lateral place to hold
    bool blocked = false;  // no place was free; target is the least bad one
};

struct LanePlanner {
    float roadHalfWidth = 4.3f;  // how far from the centre the rider may go
    float riderHalfWidth = 0.5f;
    float riderHalfLength = 1.0f;
    float margin = 0.7f;    // extra room kept from every obstacle
    float horizon = 3.5f;   // seconds looked ahead
    float sidewalk = 8.0f;  // people do not walk farther out than this

    LanePlan Plan(float current, float riderSpeed, const std::vector<Obstacle>& obstacles) const;
};

}  // namespace autoplay
