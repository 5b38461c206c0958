/*
 * Decides whether two placed volumes touch. Two boxes are compared by separating axes; in the
 * other pairings a sphere or capsule is a segment with a radius, and the squared distance from
 * that segment is compared with the squared reach. The factories fill in size and rotation, then
 * call Orient and MoveTo, which must come before a volume is tested. The tests themselves only
 * read the volumes and keep no state between calls.
 */
#include "platform/engine/physics/PhysicsVolume.h"

#include <algorithm>
#include <cmath>

namespace engine::physics_detail {

namespace {
using V = Vector3;
float Dot(V a, V b) { return V::Dot(a, b); }
float At(V v, int i) { return i == 0 ? v.x : (i == 1 ? v.y : v.z); }
float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// Oriented boxes by separating axes: the three face normals of each and the nine edge
// cross products. The small bias on the rotation terms keeps near-parallel edges (whose
// cross product is almost zero) from reporting a false gap.
bool BoxesOverlap(const PlacedVolume& a, const PlacedVolume& b) {
    constexpr float kBias = 1e-6f;
    float r[3][3], ar[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            r[i][j] = Dot(a.axis[i], b.axis[j]);
            ar[i][j] = std::fabs(r[i][j]) + kBias;
        }
    const V d = b.center - a.center;
    // From here on everything is measured in the frame of a: t is the centre offset there, and
    // column j of r is axis j of b.
    const float t[3] = {Dot(d, a.axis[0]), Dot(d, a.axis[1]), Dot(d, a.axis[2])};
    const float ha[3] = {a.half.x, a.half.y, a.half.z};
    const float hb[3] = {b.half.x, b.half.y, b.half.z};
    for (int i = 0; i < 3; ++i) {
        float ra = ha[i];
        float rb = hb[0] * ar[i][0] + hb[1] * ar[i][1] + hb[2] * ar[i][2];
        // Aligned boxes of half extent 1 with centres 2.5 apart are separated, as 2.5 exceeds
        // about 2. The strict comparison lets boxes that just touch count as overlapping.
        if (std::fabs(t[i]) > ra + rb) return false;
    }
    for (int j = 0; j < 3; ++j) {
        float ra = ha[0] * ar[0][j] + ha[1] * ar[1][j] + ha[2] * ar[2][j];
        float rb = hb[j];
        if (std::fabs(t[0] * r[0][j] + t[1] * r[1][j] + t[2] * r[2][j]) > ra + rb) return false;
    }
    // The cross product of two edges is perpendicular to both, so each box adds only its two other
    // axes. It is left unnormalized because its length scales both sides of the comparison
    // equally.
    for (int i = 0; i < 3; ++i) {
        const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
        for (int j = 0; j < 3; ++j) {
            const int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            float ra = ha[i1] * ar[i2][j] + ha[i2] * ar[i1][j];
            float rb = hb[j1] * ar[i][j2] + hb[j2] * ar[i][j1];
            float sep = t[i2] * r[i1][j] - t[i1] * r[i2][j];
            if (std::fabs(sep) > ra + rb) return false;
        }
    }
    return true;
}
}  // namespace

PlacedVolume PlacedVolume::Box(Vector3 center, Quaternion rotation, Vector3 half, float rounding) {
    PlacedVolume v;
    v.box = true;
    v.rounding = rounding;
    v.axis[0] = rotation * V::Right();
    v.axis[1] = rotation * V::Up();
    v.axis[2] = rotation * V::Forward();
    v.half = half;
    v.Orient();
    v.MoveTo(center);
    return v;
}

PlacedVolume PlacedVolume::Sphere(Vector3 center, float radius) {
    PlacedVolume v;
    v.box = false;
    v.radius = radius;
    v.Orient();
    v.MoveTo(center);
    return v;
}

PlacedVolume PlacedVolume::Capsule(Vector3 center, Vector3 axis, float halfCore, float radius) {
    PlacedVolume v;
    v.box = false;
    // The tip reaches to the end of the core, without the round cap: halfCore 0.5 and radius 0.5
    // give a capsule 2 long. The axis must have unit length, as it scales the tip.
    v.tip = axis * halfCore;
    v.radius = radius;
    v.Orient();
    v.MoveTo(center);
    return v;
}

float SegmentSegmentDistanceSq(Vector3 p0, Vector3 p1, Vector3 q0, Vector3 q1) {
    constexpr float kEps = 1e-12f;
    const V d1 = p1 - p0, d2 = q1 - q0, r = p0 - q0;
    const float a = Dot(d1, d1), e = Dot(d2, d2), f = Dot(d2, r);
    float s = 0, t = 0;
    // Segments of almost no length are treated as points, which keeps a and e from being divided
    // by when near zero. Two spheres end here with the distance of their centres.
    if (a <= kEps && e <= kEps) return Dot(r, r);
    if (a <= kEps) {
        t = Clamp01(f / e);
    } else {
        const float c = Dot(d1, r);
        if (e <= kEps) {
            s = Clamp01(-c / a);
        } else {
            const float b = Dot(d1, d2);
            const float denom = a * e - b * b;
            // Parallel segments have no single closest pair, so s starts at 0 and the steps below
            // find a matching t.
            s = denom > 0 ? Clamp01((b * f - c * e) / denom) : 0;
            t = (b * s + f) / e;
            // When t leaves its range, the nearest end of the second segment is fixed and s is
            // worked out again for that point. For 0,0 to 4,0 against 3,1 to 3,5, t comes out as
            // -0.25, becomes 0, and s is 0.75: squared distance 1.
            if (t < 0) {
                t = 0;
                s = Clamp01(-c / a);
            } else if (t > 1) {
                t = 1;
                s = Clamp01((b - c) / a);
            }
        }
    }
    const V gap = (p0 + d1 * s) - (q0 + d2 * t);
    return Dot(gap, gap);
}

// The squared distance from the box to a point of the segment is convex and piecewise
// quadratic in the segment parameter, with its pieces split where the point crosses a face
// plane; the least of each piece's minimum is the answer.
float SegmentBoxDistanceSq(Vector3 p0, Vector3 p1, const PlacedVolume& box, float inset) {
    float l0[3], dl[3], h[3];
    for (int i = 0; i < 3; ++i) {
        l0[i] = Dot(p0 - box.center, box.axis[i]);
        dl[i] = Dot(p1 - box.center, box.axis[i]) - l0[i];
        // The inset shrinks the box by its rounding, which Overlaps adds back to the reach. Faces
        // stay where they were while edges and corners become round; an inset larger than the half
        // extent leaves 0.
        h[i] = std::max(At(box.half, i) - inset, 0.0f);
    }
    auto distanceSq = [&](float t) {
        float sum = 0;
        for (int i = 0; i < 3; ++i) {
            const float x = l0[i] + dl[i] * t;
            const float over = x > h[i] ? x - h[i] : (x < -h[i] ? x + h[i] : 0.0f);
            sum += over * over;
        }
        return sum;
    };
    // Room for the two ends and at most two face crossings on each of three axes.
    float cuts[8];
    int n = 0;
    cuts[n++] = 0;
    cuts[n++] = 1;
    for (int i = 0; i < 3; ++i) {
        if (dl[i] == 0) continue;
        for (float face : {h[i], -h[i]}) {
            const float t = (face - l0[i]) / dl[i];
            if (t > 0 && t < 1) cuts[n++] = t;
        }
    }
    for (int k = 1; k < n; ++k)  // at most eight: insertion order
        for (int j = k; j > 0 && cuts[j - 1] > cuts[j]; --j) std::swap(cuts[j - 1], cuts[j]);
    float best = std::fmin(distanceSq(0), distanceSq(1));
    for (int k = 0; k + 1 < n; ++k) {
        const float ta = cuts[k], tb = cuts[k + 1];
        if (!(tb > ta)) continue;
        // No face plane is crossed inside a piece, so its midpoint tells which axes lie outside
        // the box throughout.
        const float mid = 0.5f * (ta + tb);
        float qa = 0, qb = 0;  // the piece is qa t^2 + qb t + const
        for (int i = 0; i < 3; ++i) {
            const float x = l0[i] + dl[i] * mid;
            if (x > h[i] || x < -h[i]) {
                const float off = l0[i] - (x > h[i] ? h[i] : -h[i]);
                qa += dl[i] * dl[i];
                qb += 2 * dl[i] * off;
            }
        }
        // The distance is constant over this piece, either inside the box or moving parallel to
        // the faces it lies beyond, so one sample is enough.
        if (qa <= 0) {
            best = std::fmin(best, distanceSq(mid));
            continue;
        }
        // The parabola's lowest point may lie outside the piece. Going from 3 to 2 on one axis
        // against half extent 1 gives qa 1, qb -4 and a minimum at 2, clamped to 1: squared
        // distance 1.
        best = std::fmin(best, distanceSq(std::clamp(-qb / (2 * qa), ta, tb)));
    }
    return best;
}

bool Overlaps(const PlacedVolume& a, const PlacedVolume& b) {
    // Rounding plays no part between two boxes; their full half extents are compared with sharp
    // edges.
    if (a.box && b.box) return BoxesOverlap(a, b);
    if (a.box) {
        const float reach = b.radius + a.rounding;
        return SegmentBoxDistanceSq(b.from, b.to, a, a.rounding) <= reach * reach;
    }
    if (b.box) {
        const float reach = a.radius + b.rounding;
        return SegmentBoxDistanceSq(a.from, a.to, b, b.rounding) <= reach * reach;
    }
    const float reach = a.radius + b.radius;
    return SegmentSegmentDistanceSq(a.from, a.to, b.from, b.to) <= reach * reach;
}

}  // namespace engine::physics_detail
