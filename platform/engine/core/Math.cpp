/*
 * Implements the rotation and angle operations that are too long for the header, using glm for
 * axis-angle, matrix conversion and slerp. Values cross over through ToGlm and FromGlm, and angles
 * are degrees outside and radians inside. Degenerate input such as a zero axis gives a defined
 * result instead of NaN.
 */
#include "platform/engine/core/Math.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/gtx/quaternion.hpp>

namespace engine {
namespace {
// This constructor takes w first, while the engine's type lists it last.
glm::quat ToGlm(Quaternion q) { return glm::quat(q.w, q.x, q.y, q.z); }
Quaternion FromGlm(glm::quat q) { return {q.x, q.y, q.z, q.w}; }
glm::vec3 ToGlm(Vector3 v) { return {v.x, v.y, v.z}; }
float WrapDegrees(float d) {
    d = std::fmod(d, 360.0f);
    if (d < 0) d += 360.0f;
    // A tiny negative such as -0.000001 plus 360 rounds to exactly 360 in a float; this brings it
    // back to 0, so the result stays below 360.
    if (d >= 360.0f) d -= 360.0f;
    return d;
}
}  // namespace

Vector3 Vector3::Normalized() const {
    float m = Magnitude();
    // Vectors this short have no reliable direction and become exactly zero, which AngleAxis and
    // LookRotation test for.
    return m > 1e-5f ? *this / m : Zero();
}

Vector3 Vector3::Lerp(Vector3 a, Vector3 b, float t) { return LerpUnclamped(a, b, Scalar::Clamp01(t)); }

Quaternion Quaternion::AngleAxis(float degrees, Vector3 axis) {
    Vector3 n = axis.Normalized();
    if (n.SqrMagnitude() == 0) return Identity();
    return FromGlm(glm::angleAxis(degrees * Scalar::Deg2Rad, ToGlm(n)));
}

Quaternion Quaternion::Euler(Vector3 d) {
    // Rotation about Z first, then X, then Y.
    return AngleAxis(d.y, Vector3::Up()) * AngleAxis(d.x, Vector3::Right()) * AngleAxis(d.z, Vector3::Forward());
}

Vector3 Quaternion::EulerAngles() const {
    Quaternion q = Normalized();
    // Rows of the rotation matrix that the Z-X-Y order decomposes.
    float m12 = 2 * (q.y * q.z - q.w * q.x);  // -sin(pitch)
    float sx = -m12;
    float pitch, yaw, roll;
    // Within about 0.26 degrees of straight up or down, the terms that separate yaw from roll are
    // almost 0. Only their combination is recoverable: Euler(90, 30, 20) reads back as (90, 10,
    // 0), the same rotation.
    if (std::fabs(sx) > 0.99999f) {
        pitch = std::copysign(90.0f, sx);
        // Gimbal lock: fold roll into yaw.
        float m20 = 2 * (q.x * q.z - q.w * q.y);
        float m00 = 1 - 2 * (q.y * q.y + q.z * q.z);
        yaw = std::atan2(-m20, m00) * Scalar::Rad2Deg;
        roll = 0;
    } else {
        pitch = std::asin(sx) * Scalar::Rad2Deg;
        float m02 = 2 * (q.x * q.z + q.w * q.y);
        float m22 = 1 - 2 * (q.x * q.x + q.y * q.y);
        float m10 = 2 * (q.x * q.y + q.w * q.z);
        float m11 = 1 - 2 * (q.x * q.x + q.z * q.z);
        yaw = std::atan2(m02, m22) * Scalar::Rad2Deg;
        roll = std::atan2(m10, m11) * Scalar::Rad2Deg;
    }
    return {WrapDegrees(pitch), WrapDegrees(yaw), WrapDegrees(roll)};
}

Quaternion Quaternion::LookRotation(Vector3 forward, Vector3 up) {
    Vector3 f = forward.Normalized();
    if (f.SqrMagnitude() == 0) return Identity();
    Vector3 r = Vector3::Cross(up, f).Normalized();
    if (r.SqrMagnitude() == 0) {
        // Forward parallel to up: pick any perpendicular right axis.
        r = Vector3::Cross(std::fabs(f.y) < 0.9f ? Vector3::Up() : Vector3::Forward(), f).Normalized();
    }
    // Up is rebuilt from the other two axes, so all three are perpendicular even when the given up
    // was tilted.
    Vector3 u = Vector3::Cross(f, r);
    glm::mat3 m(ToGlm(r), ToGlm(u), ToGlm(f));
    return FromGlm(glm::normalize(glm::quat_cast(m)));
}

Quaternion Quaternion::Slerp(Quaternion a, Quaternion b, float t) {
    return FromGlm(glm::slerp(ToGlm(a), ToGlm(b), Scalar::Clamp01(t)));
}

Quaternion Quaternion::Lerp(Quaternion a, Quaternion b, float t) {
    t = Scalar::Clamp01(t);
    // q and -q are the same rotation; flipping b when the dot product is negative blends along the
    // shorter way.
    float sign = Dot(a, b) < 0 ? -1.0f : 1.0f;
    Quaternion r{a.x + (b.x * sign - a.x) * t, a.y + (b.y * sign - a.y) * t, a.z + (b.z * sign - a.z) * t,
                 a.w + (b.w * sign - a.w) * t};
    return r.Normalized();
}

float Quaternion::Angle(Quaternion a, Quaternion b) {
    float d = std::fmin(std::fabs(Dot(a.Normalized(), b.Normalized())), 1.0f);
    // Rounding makes acos unreliable near 1, so differences under about 0.16 degrees count as 0.
    return d > 1.0f - 1e-6f ? 0.0f : 2.0f * std::acos(d) * Scalar::Rad2Deg;
}

namespace Scalar {
// From 350 to 10 the raw difference is -340, which becomes 20: the short way round through 360.
float DeltaAngle(float a, float b) {
    float d = std::fmod(b - a, 360.0f);
    if (d > 180.0f) d -= 360.0f;
    if (d <= -180.0f) d += 360.0f;
    return d;
}
float LerpAngle(float a, float b, float t) { return a + DeltaAngle(a, b) * Clamp01(t); }
}  // namespace Scalar

}  // namespace engine
