/*
 * Turns obstacles into blocked spans across the road, each covering the time the obstacle is
 * alongside the rider, then picks the free spot nearest his current place. If no candidate is
 * free, it samples the road for the shallowest overlap. Plan keeps no state between calls.
 */
#include "app/autoplay/LanePlanner.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace autoplay {

namespace {
struct Span {
    float lo, hi;
};
}  // namespace

LanePlan LanePlanner::Plan(float current, float riderSpeed, const std::vector<Obstacle>& obstacles) const {
    std::vector<Span> blocked;
    for (const Obstacle& o : obstacles) {
        const float reach = o.halfLength + riderHalfLength + margin * 0.5f;
        const float closing = riderSpeed - o.aheadSpeed;
        float tIn, tOut;
        if (closing < 0.1f) {
            // Not coming nearer: it matters only while it is already alongside.
            if (std::fabs(o.ahead) > reach) continue;
            tIn = 0;
            tOut = 1;
        } else {
            // With the default sizes reach is 1.7, so an obstacle 11.7 ahead, closing at 5, is
            // alongside from 2 s to 2.68 s.
            tIn = (o.ahead - reach) / closing;
            tOut = (o.ahead + reach) / closing;
        }
        if (tOut < 0 || tIn > horizon) continue;
        tIn = std::max(tIn, 0.0f);
        auto at = [&](float t) { return std::clamp(o.lateral + o.lateralSpeed * t, -sidewalk, sidewalk); };
        const float a = at(tIn), b = at(tOut);
        const float clearance = o.halfWidth + riderHalfWidth + margin;
        // Spans the sideways drift while alongside; a default obstacle standing at 1 blocks -0.55
        // to 2.55.
        blocked.push_back({std::min(a, b) - clearance, std::max(a, b) + clearance});
    }

    auto isFree = [&](float x) {
        for (const Span& s : blocked)
            if (x > s.lo && x < s.hi) return false;
        return true;
    };
    const float lo = -roadHalfWidth, hi = roadHalfWidth;
    const float here = std::clamp(current, lo, hi);
    std::vector<float> candidates{here, lo, hi};
    // Unless he is already clear, the nearest opening starts at a span's edge, so testing edges
    // replaces a scan.
    for (const Span& s : blocked) {
        candidates.push_back(s.lo - 0.05f);
        candidates.push_back(s.hi + 0.05f);
    }
    LanePlan plan;
    float best = std::numeric_limits<float>::max();
    bool found = false;
    for (float c : candidates) {
        if (c < lo || c > hi || !isFree(c)) continue;
        const float cost = std::fabs(c - current);
        if (cost < best) {
            best = cost;
            plan.target = c;
            found = true;
        }
    }
    if (found) return plan;
    // Nowhere is free: the place farthest inside the fewest spans.
    plan.blocked = true;
    // Depth sums the distance to the nearer edge of every span covering c; of equal sums the
    // leftmost sample wins.
    float bestDepth = std::numeric_limits<float>::max();
    for (int i = 0; i <= 40; ++i) {
        const float c = lo + (hi - lo) * static_cast<float>(i) / 40.0f;
        float depth = 0;
        for (const Span& s : blocked)
            if (c > s.lo && c < s.hi) depth += std::min(c - s.lo, s.hi - c);
        if (depth < bestDepth) {
            bestDepth = depth;
            plan.target = c;
        }
    }
    return plan;
}

}  // namespace autoplay
