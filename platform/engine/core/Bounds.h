/*
 * Stores a box as centre and half size, and derives its corners on demand for the overlap tests
 * and for growing.
 */
#pragma once
// An axis-aligned box in world space, as colliders and renderers report it.
#include "platform/engine/core/Math.h"

namespace engine {

struct Bounds {
    Vector3 center{};
    Vector3 extents{};  // half the size on each axis

    constexpr Bounds() = default;
    // Takes the full size, unlike the stored half size: a size of 4 on x becomes an extent of 2.
    constexpr Bounds(Vector3 c, Vector3 size) : center(c), extents(size.x * 0.5f, size.y * 0.5f, size.z * 0.5f) {}
    static Bounds FromMinMax(Vector3 min, Vector3 max) {
        Bounds b;
        b.center = (min + max) * 0.5f;
        b.extents = (max - min) * 0.5f;
        return b;
    }

    Vector3 min() const { return center - extents; }
    Vector3 max() const { return center + extents; }
    Vector3 size() const { return extents * 2.0f; }
    bool Contains(Vector3 p) const {
        Vector3 lo = min(), hi = max();
        return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y && p.z >= lo.z && p.z <= hi.z;
    }
    // The boxes must overlap on all three axes; touching faces count, as edge points do in
    // Contains.
    bool Intersects(const Bounds& o) const {
        Vector3 a = min(), b = max(), c = o.min(), d = o.max();
        return a.x <= d.x && b.x >= c.x && a.y <= d.y && b.y >= c.y && a.z <= d.z && b.z >= c.z;
    }
    // Growing moves the centre too: x from -1 to 1 with a point at 5 becomes -1 to 5, centre 2,
    // extent 3.
    void Encapsulate(Vector3 p) {
        Vector3 lo = min(), hi = max();
        lo = {std::fmin(lo.x, p.x), std::fmin(lo.y, p.y), std::fmin(lo.z, p.z)};
        hi = {std::fmax(hi.x, p.x), std::fmax(hi.y, p.y), std::fmax(hi.z, p.z)};
        *this = FromMinMax(lo, hi);
    }
};

}  // namespace engine
