#pragma once
// 4x4 column-major matrices for the renderer, built from the engine's left-handed poses.
#include "platform/engine/core/Math.h"

namespace frontend {

struct Mat4 {
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    Mat4 operator*(const Mat4& o) const {
        Mat4 r;
        for (int c = 0; c < 4; ++c)
            for (int row = 0; row < 4; ++row) {
                float s = 0;
                for (int k = 0; k < 4; ++k) s += m[k * 4 + row] * o.m[c * 4 + k];
                r.m[c * 4 + row] = s;
            }
        return r;
    }
};

inline Mat4 ModelMatrix(engine::Vector3 p, engine::Quaternion q, engine::Vector3 s) {
    engine::Vector3 x = q * engine::Vector3{s.x, 0, 0}, y = q * engine::Vector3{0, s.y, 0}, z = q * engine::Vector3{0, 0, s.z};
    return Mat4{{x.x, x.y, x.z, 0, y.x, y.y, y.z, 0, z.x, z.y, z.z, 0, p.x, p.y, p.z, 1}};
}

// World to camera space: x right, y up, z forward (the camera looks along +z).
inline Mat4 ViewMatrix(engine::Vector3 p, engine::Quaternion q) {
    engine::Vector3 r = q * engine::Vector3::Right(), u = q * engine::Vector3::Up(), f = q * engine::Vector3::Forward();
    using V = engine::Vector3;
    return Mat4{{r.x, u.x, f.x, 0, r.y, u.y, f.y, 0, r.z, u.z, f.z, 0, -V::Dot(r, p), -V::Dot(u, p), -V::Dot(f, p), 1}};
}

// Perspective for a forward-looking +z camera space into GL clip space.
inline Mat4 Perspective(float fovYDegrees, float aspect, float n, float f) {
    float t = 1.0f / std::tan(fovYDegrees * engine::Scalar::Deg2Rad * 0.5f);
    return Mat4{{t / aspect, 0, 0, 0, 0, t, 0, 0, 0, 0, (f + n) / (f - n), 1, 0, 0, -2 * f * n / (f - n), 0}};
}

inline Mat4 Orthographic(float halfHeight, float aspect, float n, float f) {
    return Mat4{{1 / (halfHeight * aspect), 0, 0, 0, 0, 1 / halfHeight, 0, 0, 0, 0, 2 / (f - n), 0, 0, 0, -(f + n) / (f - n), 1}};
}

}  // namespace frontend
