/*
 * Small value types for positions, rotations and colours, plus the scalar helpers they and their
 * callers share. Operators return new values, except the compound assignments, which change the
 * object in place. Short operations are inline here, and those with special cases or glm calls are
 * defined in Math.cpp. Rotations are expected to be unit quaternions: products and vector rotation
 * do not renormalise, so a long chain of products may need Normalized to remove drift.
 */
#pragma once
// Vector, quaternion and colour types in the engine's conventions:
// Y up, Z forward, left-handed, Euler angles in degrees applied Z, then X, then Y.
#include <cmath>

namespace engine {

struct Vector2 {
    float x = 0, y = 0;
    constexpr Vector2() = default;
    constexpr Vector2(float x_, float y_) : x(x_), y(y_) {}
    Vector2 operator+(Vector2 o) const { return {x + o.x, y + o.y}; }
    Vector2 operator-(Vector2 o) const { return {x - o.x, y - o.y}; }
    Vector2 operator-() const { return {-x, -y}; }
    Vector2 operator*(float s) const { return {x * s, y * s}; }
    Vector2 operator/(float s) const { return {x / s, y / s}; }
    Vector2& operator+=(Vector2 o) {
        x += o.x;
        y += o.y;
        return *this;
    }
    Vector2& operator-=(Vector2 o) {
        x -= o.x;
        y -= o.y;
        return *this;
    }
    // Compares components exactly, without tolerance, so values reached by different calculations
    // can differ in their last bits.
    bool operator==(const Vector2&) const = default;
    float Magnitude() const { return std::sqrt(x * x + y * y); }
    static constexpr Vector2 Zero() { return {0, 0}; }
    static constexpr Vector2 One() { return {1, 1}; }
};

struct Vector3 {
    float x = 0, y = 0, z = 0;
    constexpr Vector3() = default;
    constexpr Vector3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    Vector3 operator+(Vector3 o) const { return {x + o.x, y + o.y, z + o.z}; }
    Vector3 operator-(Vector3 o) const { return {x - o.x, y - o.y, z - o.z}; }
    Vector3 operator-() const { return {-x, -y, -z}; }
    Vector3 operator*(float s) const { return {x * s, y * s, z * s}; }
    // s must not be 0, or the components become infinite or NaN; Normalized and MoveTowards check
    // the length before they divide.
    Vector3 operator/(float s) const { return {x / s, y / s, z / s}; }
    Vector3& operator+=(Vector3 o) {
        x += o.x;
        y += o.y;
        z += o.z;
        return *this;
    }
    Vector3& operator-=(Vector3 o) {
        x -= o.x;
        y -= o.y;
        z -= o.z;
        return *this;
    }
    Vector3& operator*=(float s) {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    bool operator==(const Vector3&) const = default;
    float Magnitude() const { return std::sqrt(x * x + y * y + z * z); }
    // Saves the square root when only comparing lengths; compare it with the square of the limit,
    // for example 25 for a distance of 5.
    float SqrMagnitude() const { return x * x + y * y + z * z; }
    Vector3 Normalized() const;
    static float Dot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
    // The order matters, since swapping the arguments flips the sign. Up crossed with Forward
    // gives Right, which LookRotation relies on to build its axes.
    static Vector3 Cross(Vector3 a, Vector3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
    static float Distance(Vector3 a, Vector3 b) { return (a - b).Magnitude(); }
    static Vector3 Lerp(Vector3 a, Vector3 b, float t);  // t clamped to 0..1
    // Values of t outside 0..1 continue along the line: from 0 to 10 with t = 1.5 gives 15.
    static Vector3 LerpUnclamped(Vector3 a, Vector3 b, float t) { return a + (b - a) * t; }
    // Does not overshoot: with maxDelta 3, a point at x = 0 heading for x = 10 moves to 3, and one
    // at 8 lands exactly on 10. The test for a zero length prevents a division by zero when
    // maxDelta is negative.
    static Vector3 MoveTowards(Vector3 current, Vector3 target, float maxDelta) {
        const Vector3 d = target - current;
        const float m = d.Magnitude();
        if (m <= maxDelta || m == 0) return target;
        return current + d / m * maxDelta;
    }
    static Vector3 Scale(Vector3 a, Vector3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
    static constexpr Vector3 Zero() { return {0, 0, 0}; }
    static constexpr Vector3 One() { return {1, 1, 1}; }
    static constexpr Vector3 Up() { return {0, 1, 0}; }
    static constexpr Vector3 Down() { return {0, -1, 0}; }
    static constexpr Vector3 Forward() { return {0, 0, 1}; }
    static constexpr Vector3 Back() { return {0, 0, -1}; }
    static constexpr Vector3 Right() { return {1, 0, 0}; }
    static constexpr Vector3 Left() { return {-1, 0, 0}; }
};
inline Vector3 operator*(float s, Vector3 v) { return v * s; }

struct Quaternion {
    // The defaults form the identity rotation, so a fresh quaternion is valid; all four at 0 would
    // not be a rotation.
    float x = 0, y = 0, z = 0, w = 1;
    constexpr Quaternion() = default;
    constexpr Quaternion(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    static constexpr Quaternion Identity() { return {0, 0, 0, 1}; }
    static Quaternion Euler(Vector3 degrees);
    static Quaternion Euler(float x, float y, float z) { return Euler(Vector3{x, y, z}); }
    static Quaternion AngleAxis(float degrees, Vector3 axis);
    static Quaternion LookRotation(Vector3 forward, Vector3 up = Vector3::Up());
    static Quaternion Slerp(Quaternion a, Quaternion b, float t);  // t clamped to 0..1
    static Quaternion Lerp(Quaternion a, Quaternion b, float t);   // normalised, t clamped
    // Only negates the vector part, which is the true inverse for unit length alone; normalise
    // other quaternions first.
    static Quaternion Inverse(Quaternion q) { return {-q.x, -q.y, -q.z, q.w}; }
    static float Angle(Quaternion a, Quaternion b);  // degrees
    static float Dot(Quaternion a, Quaternion b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
    Vector3 EulerAngles() const;  // each in [0, 360)
    Quaternion Normalized() const {
        const float m = std::sqrt(x * x + y * y + z * z + w * w);
        // A length near 0 holds no rotation to recover, so the identity stands in and no division
        // by zero takes place.
        return m > 1e-12f ? Quaternion{x / m, y / m, z / m, w / m} : Identity();
    }
    // Hamilton product and rotation of a vector, the same formulas in the same order as
    // glm's; inline because every world pose is built from them.
    Quaternion operator*(Quaternion q) const {
        // The right operand acts first: (a * b) * v equals a * (b * v). That is why Euler writes Y
        // * X * Z to apply Z first.
        return {w * q.x + x * q.w + y * q.z - z * q.y, w * q.y + y * q.w + z * q.x - x * q.z,
                w * q.z + z * q.w + x * q.y - y * q.x, w * q.w - x * q.x - y * q.y - z * q.z};
    }
    // Needs a unit quaternion, or the result is also scaled. For 90 degrees about Y, y and w are
    // about 0.707; Forward gives uv = (0.707, 0, 0) and uuv = (0, 0, -0.5), and the sum is (1, 0,
    // 0), which is Right.
    Vector3 operator*(Vector3 v) const {
        const Vector3 uv{y * v.z - v.y * z, z * v.x - v.z * x, x * v.y - v.x * y};
        const Vector3 uuv{y * uv.z - uv.y * z, z * uv.x - uv.z * x, x * uv.y - uv.x * y};
        return v + ((uv * w) + uuv) * 2.0f;
    }
    // q and -q turn a vector alike but compare as different; Angle treats them as equal.
    bool operator==(const Quaternion&) const = default;
};

// Defaults to opaque white. Components are stored as given, with no clamping to 0..1.
struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    constexpr Color() = default;
    constexpr Color(float r_, float g_, float b_, float a_ = 1) : r(r_), g(g_), b(b_), a(a_) {}
    bool operator==(const Color&) const = default;
    static constexpr Color White() { return {1, 1, 1, 1}; }
    static constexpr Color Black() { return {0, 0, 0, 1}; }
    static constexpr Color Clear() { return {0, 0, 0, 0}; }
};

namespace Scalar {
inline constexpr float PI = 3.14159265358979323846f;
inline constexpr float Deg2Rad = PI / 180.0f;
inline constexpr float Rad2Deg = 180.0f / PI;
// Expects lo <= hi. A NaN fails both comparisons and comes back unchanged.
inline float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
inline int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }
inline float Clamp01(float v) { return Clamp(v, 0.0f, 1.0f); }
inline float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }
inline float LerpUnclamped(float a, float b, float t) { return a + (b - a) * t; }
// The inverse of Lerp: it tells how far v lies from a to b. The range may run downwards, so (10,
// 0, 4) gives 0.6, and an empty range gives 0 instead of dividing by zero.
inline float InverseLerp(float a, float b, float v) { return a == b ? 0.0f : Clamp01((v - a) / (b - a)); }
// d is a step size and should not be negative. From 0.98 toward 1 with d = 0.05 it returns exactly
// 1, so repeated calls settle on the target.
inline float MoveTowards(float c, float t, float d) { return std::fabs(t - c) <= d ? t : c + (t > c ? d : -d); }
inline float Approximately(float a, float b) {
    // The tolerance grows with the larger magnitude but is at least 1e-6: near 1000 it is about
    // 0.001.
    return std::fabs(a - b) < 1e-6f * std::fmax(1.0f, std::fmax(std::fabs(a), std::fabs(b)));
}
// The signed difference b - a wrapped into (-180, 180].
float DeltaAngle(float a, float b);
// Takes the short way round and does not wrap the result: halfway from 350 to 10 is 360, not 0.
float LerpAngle(float a, float b, float t);
}  // namespace Scalar

}  // namespace engine
