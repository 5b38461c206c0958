/*
 * Turns animation clips into skin matrices with functions that keep no state between calls.
 * Channels are sampled into local poses, and ComposeWorld derives the world poses from them. The
 * solvers change local rotations through TurnJoint, which recomposes the joint and its descendants
 * so that the next step reads current world poses. World poses must therefore be composed before a
 * solver runs, and SkinMatrices belongs after the last correction. Composition is a single forward
 * pass, so a parent must come before its children in the arrays.
 */
#include "platform/engine/animation/PoseStages.h"

#include <algorithm>
#include <cmath>

namespace engine::pose {

namespace {
constexpr float kEpsilon = 1e-6f;

Quaternion Normalize(Quaternion q) { return q.Normalized(); }

// The axis must have length 1, or the result is not a unit quaternion. Half the angle goes in: a
// half turn about y gives (0, 1, 0, 0), up to rounding.
Quaternion AxisAngleRadians(Vector3 unitAxis, float radians) {
    const float s = std::sin(radians * 0.5f);
    return {unitAxis.x * s, unitAxis.y * s, unitAxis.z * s, std::cos(radians * 0.5f)};
}

float AngleBetween(Vector3 a, Vector3 b) {
    const float m = a.Magnitude() * b.Magnitude();
    // A zero-length vector has no direction; 0 avoids the division and reads as "no turn" to the
    // callers.
    if (m < kEpsilon * kEpsilon) return 0;
    // Rounding can push the cosine just past 1 or -1, where acos would return NaN.
    return std::acos(std::clamp(Vector3::Dot(a, b) / m, -1.0f, 1.0f));
}

// Spherical interpolation the short way round; nearly equal rotations interpolate linearly.
Quaternion Slerp(Quaternion a, Quaternion b, float t) {
    float dot = Quaternion::Dot(a, b);
    // q and -q are the same rotation, so flipping one end picks the shorter arc without changing
    // what it stands for.
    if (dot < 0) {
        b = {-b.x, -b.y, -b.z, -b.w};
        dot = -dot;
    }
    float wa = 1 - t, wb = t;
    // Close to a dot of 1, sin(theta) nears zero and the division loses its accuracy. The linear
    // weights set above stay in use there, and the normalization below restores unit length.
    if (dot < 0.9995f) {
        const float theta = std::acos(dot);
        const float s = std::sin(theta);
        wa = std::sin((1 - t) * theta) / s;
        wb = std::sin(t * theta) / s;
    }
    return Normalize({a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb});
}

// Cheaper than Slerp, with the same short-way flip through the sign. It follows the same arc and
// agrees at both ends and the middle, but does not move along it at an even speed.
Quaternion Nlerp(Quaternion a, Quaternion b, float t) {
    const float sign = Quaternion::Dot(a, b) < 0 ? -1.0f : 1.0f;
    const float wa = 1 - t, wb = t * sign;
    return Normalize({a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb});
}

int Components(ChannelPath path) { return path == ChannelPath::Rotation ? 4 : 3; }

// One channel's value at `seconds` into out[0 .. components).
void SampleChannel(const AnimationChannelData& ch, float seconds, float* out) {
    const int comps = Components(ch.path);
    const bool cubic = ch.interpolation == ChannelInterpolation::CubicSpline;
    // A cubic key holds an in-tangent, a value and an out-tangent, in that order. A rotation key
    // thus takes 12 floats with its value at offset 4, and a translation key 9 with its value at
    // offset 3.
    const size_t stride = static_cast<size_t>(cubic ? 3 * comps : comps);
    const size_t valueAt = cubic ? static_cast<size_t>(comps) : 0;
    const size_t n = ch.times.size();
    const float* v = ch.values.data();
    auto hold = [&](size_t k) {
        for (int c = 0; c < comps; ++c) out[c] = v[k * stride + valueAt + c];
    };
    // Needs at least one key, which SampleClip checks before it calls. Past these two returns
    // there are two keys or more, so n - 2 below cannot wrap.
    if (n == 1 || seconds <= ch.times.front()) return hold(0);
    if (seconds >= ch.times.back()) return hold(n - 1);
    // Clamped, so keys out of order (refused at binding) still read inside the channel.
    const auto after = std::upper_bound(ch.times.begin(), ch.times.end(), seconds) - ch.times.begin();
    // upper_bound finds the first key later than `seconds`, and the segment starts one key before
    // it. With keys at 0, 1 and 2 and seconds 1.5 it finds 2, so k is 1 and u becomes 0.5. The
    // upper limit n - 2 keeps key k + 1 readable.
    const size_t k = static_cast<size_t>(std::clamp<std::ptrdiff_t>(after - 1, 0, static_cast<std::ptrdiff_t>(n) - 2));
    if (ch.interpolation == ChannelInterpolation::Step) return hold(k);
    const float span = ch.times[k + 1] - ch.times[k];
    // In sorted keys the span is above zero here; the test covers keys out of order, which
    // SampleClip does not check for.
    const float u = span > 0 ? (seconds - ch.times[k]) / span : 0;
    const float* p0 = v + k * stride + valueAt;
    const float* p1 = v + (k + 1) * stride + valueAt;
    if (cubic) {
        // Hermite with the key's out-tangent and the next key's in-tangent, scaled by the span.
        const float* out0 = v + k * stride + 2 * comps;
        const float* in1 = v + (k + 1) * stride;
        const float u2 = u * u, u3 = u2 * u;
        // At u = 0 only h00 is 1 and the rest are 0, and at u = 1 only h01, so the curve passes
        // through both keys. At u = 0.5 they are 0.5, 0.125, 0.5 and -0.125.
        const float h00 = 2 * u3 - 3 * u2 + 1, h10 = u3 - 2 * u2 + u, h01 = -2 * u3 + 3 * u2, h11 = u3 - u2;
        for (int c = 0; c < comps; ++c) out[c] = h00 * p0[c] + h10 * span * out0[c] + h01 * p1[c] + h11 * span * in1[c];
        // Hermite weights applied to each component do not keep a quaternion at unit length.
        if (comps == 4) {
            const Quaternion q = Normalize({out[0], out[1], out[2], out[3]});
            out[0] = q.x, out[1] = q.y, out[2] = q.z, out[3] = q.w;
        }
        return;
    }
    if (comps == 4) {
        const Quaternion q = Slerp({p0[0], p0[1], p0[2], p0[3]}, {p1[0], p1[1], p1[2], p1[3]}, u);
        out[0] = q.x, out[1] = q.y, out[2] = q.z, out[3] = q.w;
        return;
    }
    for (int c = 0; c < comps; ++c) out[c] = p0[c] + (p1[c] - p0[c]) * u;
}
}  // namespace

// Stops at the first bad channel, and leaves `why` untouched when the clip fits. Surplus values
// are accepted: two linear rotation keys need 8 floats, and 10 would pass.
bool ClipFits(const AnimationData& clip, int jointCount, std::string* why) {
    for (size_t i = 0; i < clip.channels.size(); ++i) {
        const AnimationChannelData& ch = clip.channels[i];
        const size_t perKey =
            static_cast<size_t>(Components(ch.path) * (ch.interpolation == ChannelInterpolation::CubicSpline ? 3 : 1));
        const char* fault = nullptr;
        if (ch.joint < 0 || ch.joint >= jointCount) fault = "names a joint the skin does not have";
        else if (ch.times.empty()) fault = "has no keys";
        else if (ch.values.size() < ch.times.size() * perKey) fault = "has fewer values than its keys need";
        else if (!std::is_sorted(ch.times.begin(), ch.times.end())) fault = "has keys out of order";
        if (fault) {
            if (why) *why = "channel " + std::to_string(i) + " " + fault;
            return false;
        }
    }
    return true;
}

// Values are written outright, not blended in, so what `local` holds beforehand shows through
// wherever the clip has no channel. When two channels drive the same path of one joint, the later
// one wins.
void SampleClip(const AnimationData& clip, float seconds, std::span<JointPose> local) {
    float v[4];
    for (const AnimationChannelData& ch : clip.channels) {
        // A channel that does not fit is left out here too (ClipFits names it once, at binding).
        const size_t perKey =
            static_cast<size_t>(Components(ch.path) * (ch.interpolation == ChannelInterpolation::CubicSpline ? 3 : 1));
        if (ch.joint < 0 || static_cast<size_t>(ch.joint) >= local.size() || ch.times.empty() ||
            ch.values.size() < ch.times.size() * perKey)
            continue;
        SampleChannel(ch, seconds, v);
        JointPose& j = local[static_cast<size_t>(ch.joint)];
        switch (ch.path) {
            case ChannelPath::Translation:
                j.translation = {v[0], v[1], v[2]};
                break;
            case ChannelPath::Rotation:
                j.rotation = {v[0], v[1], v[2], v[3]};
                break;
            case ChannelPath::Scale:
                j.scale = {v[0], v[1], v[2]};
                break;
        }
    }
}

void Blend(std::span<const JointPose> from, std::span<const JointPose> to, float weight, std::span<JointPose> out) {
    // Only the joints that all three spans have are blended; further entries of `out` keep their
    // values.
    const size_t n = std::min({from.size(), to.size(), out.size()});
    const float w = std::clamp(weight, 0.0f, 1.0f);
    for (size_t i = 0; i < n; ++i) {
        const JointPose& a = from[i];
        const JointPose& b = to[i];
        out[i] = {Vector3::LerpUnclamped(a.translation, b.translation, w), Nlerp(a.rotation, b.rotation, w),
                  Vector3::LerpUnclamped(a.scale, b.scale, w)};
    }
}

namespace {
void ComposeJoint(const JointWorld& parent, const JointPose& l, JointWorld& out) {
    // The parent's scale and rotation act on the offset before its position is added. A parent at
    // (1, 0, 0) with scale 2 and no rotation puts a child offset of (0, 1, 0) at (1, 2, 0). Scales
    // multiply axis by axis, so shear from an unevenly scaled parent is not represented.
    out = {parent.position + parent.rotation * Vector3::Scale(parent.scale, l.translation), parent.rotation * l.rotation,
           Vector3::Scale(parent.scale, l.scale)};
}
}  // namespace

void ComposeWorld(std::span<const int> parents, std::span<const JointPose> local, const JointWorld& root,
                  std::span<JointWorld> world, int first) {
    const size_t n = std::min({parents.size(), local.size(), world.size()});
    const size_t start = static_cast<size_t>(std::max(first, 0));
    if (start >= n) return;
    // From a joint on, only it and what hangs below it move (skins have at most 256 joints,
    // as a vertex names its joints in a byte; a larger list is composed whole).
    constexpr size_t kMarked = 256;
    // Starting at 0 also takes in any further root joints. In a list longer than kMarked, joints
    // outside the subtree are recomposed too, which gives them the same result as long as their
    // world poses were current.
    if (start == 0 || n > kMarked) {
        for (size_t i = start; i < n; ++i) {
            const int p = parents[i];
            ComposeJoint(p < 0 ? root : world[static_cast<size_t>(p)], local[i], world[i]);
        }
        return;
    }
    bool moved[kMarked];
    moved[start] = true;
    const int p0 = parents[start];
    ComposeJoint(p0 < 0 ? root : world[static_cast<size_t>(p0)], local[start], world[start]);
    for (size_t i = start + 1; i < n; ++i) {
        const int p = parents[i];
        // The array is filled only from `start` on, so the comparison must come before moved[p] is
        // read; it also rules out the negative parent of a root. With start 3, a joint 5 whose
        // parent is 1 stays put, while one whose parent is 3 is recomposed.
        moved[i] = p >= static_cast<int>(start) && moved[p];
        if (moved[i]) ComposeJoint(world[static_cast<size_t>(p)], local[i], world[i]);
    }
}

Matrix4 ToMatrix(const JointWorld& pose) {
    const Quaternion& q = pose.rotation;
    const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    const float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    const float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    const Vector3 s = pose.scale;
    // Each line of the initializer is one column: a rotated axis times its scale, then the
    // position. The rotation must be of unit length, since nothing here divides by its norm.
    return {(1 - 2 * (yy + zz)) * s.x, 2 * (xy + wz) * s.x,       2 * (xz - wy) * s.x,       0,
            2 * (xy - wz) * s.y,       (1 - 2 * (xx + zz)) * s.y, 2 * (yz + wx) * s.y,       0,
            2 * (xz + wy) * s.z,       2 * (yz - wx) * s.z,       (1 - 2 * (xx + yy)) * s.z, 0,
            pose.position.x,           pose.position.y,           pose.position.z,           1};
}

// The product applies `b` first and then `a`. Row r of column c is stored at c * 4 + r.
Matrix4 Multiply(const Matrix4& a, const Matrix4& b) {
    Matrix4 m{};
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            m[c * 4 + r] = a[r] * b[c * 4] + a[4 + r] * b[c * 4 + 1] + a[8 + r] * b[c * 4 + 2] + a[12 + r] * b[c * 4 + 3];
    return m;
}

void SkinMatrices(std::span<const JointWorld> world, std::span<const Matrix4> inverseBind, std::span<Matrix4> out) {
    const size_t n = std::min({world.size(), inverseBind.size(), out.size()});
    for (size_t i = 0; i < n; ++i) out[i] = Multiply(ToMatrix(world[i]), inverseBind[i]);
}

Quaternion FromToRotation(Vector3 from, Vector3 to) {
    const float angle = AngleBetween(from, to);
    if (angle < kEpsilon) return Quaternion::Identity();
    Vector3 axis = Vector3::Cross(from, to);
    // Right() serves unless `from` runs mostly along x, where that cross product would come close
    // to zero; for (1, 0, 0) Up() is taken.
    if (axis.SqrMagnitude() < kEpsilon * kEpsilon) {
        // Opposite directions: any axis across `from` will do.
        axis = Vector3::Cross(from, std::fabs(from.x) < 0.9f * from.Magnitude() ? Vector3::Right() : Vector3::Up());
    }
    return AxisAngleRadians(axis.Normalized(), angle);
}

void TurnJoint(std::span<const int> parents, std::span<JointPose> local, const JointWorld& root, std::span<JointWorld> world,
               int joint, Quaternion worldTurn) {
    const size_t j = static_cast<size_t>(joint);
    if (joint < 0 || j >= local.size() || j >= world.size() || j >= parents.size()) return;
    const int p = parents[j];
    const Quaternion parentRotation = p < 0 ? root.rotation : world[static_cast<size_t>(p)].rotation;
    // The wanted world rotation is worldTurn times the current one; taking the parent's rotation
    // off the left makes it local. Both world rotations must be current, or the joint lands
    // elsewhere. Normalizing keeps rounding errors from building up over repeated turns.
    local[j].rotation = Normalize(Quaternion::Inverse(parentRotation.Normalized()) * (worldTurn * world[j].rotation));
    ComposeWorld(parents, local, root, world, joint);
}

void SolveTwoBone(std::span<const int> parents, std::span<JointPose> local, const JointWorld& root, std::span<JointWorld> world,
                  int rootJoint, int midJoint, int endJoint, const LimbGoal& goal, Vector3 bendHint) {
    const int n = static_cast<int>(std::min({parents.size(), local.size(), world.size()}));
    auto valid = [n](int j) { return j >= 0 && j < n; };
    // One index out of range, such as the -1 of a failed lookup, leaves the whole limb as it was.
    if (!valid(rootJoint) || !valid(midJoint) || !valid(endJoint)) return;
    const float pw = std::clamp(goal.positionWeight, 0.0f, 1.0f);
    const float rw = std::clamp(goal.rotationWeight, 0.0f, 1.0f);
    if (pw > 0) {
        const Vector3 a = world[rootJoint].position, b = world[midJoint].position, c = world[endJoint].position;
        // The weight moves the target, not the resulting angles: at 0.5 the limb is solved fully
        // for the point halfway between the end's present place and the goal.
        const Vector3 t = Vector3::LerpUnclamped(c, goal.position, pw);
        const float upper = (b - a).Magnitude(), lower = (c - b).Magnitude();
        if (upper > kEpsilon && lower > kEpsilon) {
            // The mid joint's angle that puts the end at the goal's distance (a touch short of
            // straight when out of reach, so the limb keeps a plane to bend in).
            const float longest = (upper + lower) * 0.9999f;
            // Bones of 0.5 and 0.3 can reach from about 0.2 to 0.8. The inner min keeps the lower
            // limit from passing the upper one when a bone is tiny, as std::clamp requires.
            const float reach = std::clamp((t - a).Magnitude(), std::min(std::fabs(upper - lower) + 1e-5f, longest), longest);
            // Law of cosines: two bones of length 1 and a reach of 1.414 give a cosine of about 0,
            // so a right angle at the mid joint.
            const float wanted =
                std::acos(std::clamp((upper * upper + lower * lower - reach * reach) / (2 * upper * lower), -1.0f, 1.0f));
            const float now = AngleBetween(a - b, c - b);
            Vector3 axis = Vector3::Cross(a - b, c - b);
            // A straight limb bends so its mid joint goes the way of the hint.
            if (axis.SqrMagnitude() < 1e-10f) axis = Vector3::Cross(c - b, bendHint);
            // With no usable axis, as when the hint runs along a straight limb, the bend is
            // skipped and the limb is only swung.
            if (axis.SqrMagnitude() > 1e-10f) {
                // A positive turn about this axis opens the joint and a negative one closes it:
                // from 150 degrees now to 90 wanted is a turn of -60.
                TurnJoint(parents, local, root, world, midJoint, AxisAngleRadians(axis.Normalized(), wanted - now));
            }
            // Then swing the whole limb from its root onto the goal.
            const Vector3 end = world[endJoint].position;
            // The bend has set the distance from root to end, so only the direction is left to
            // correct. `end` has to be read after that turn, while `a` still holds because turning
            // the mid joint does not move the root.
            TurnJoint(parents, local, root, world, rootJoint, FromToRotation(end - a, t - a));
        }
    }
    // Comes last because the bend and the swing carry the end joint round with them. Setting its
    // rotation afterwards leaves its position alone.
    if (rw > 0) {
        const Quaternion current = world[endJoint].rotation;
        const Quaternion wanted = Slerp(current, goal.rotation.Normalized(), rw);
        // Multiplying by the inverse of the current rotation gives the world-space turn between
        // the two, the form TurnJoint applies on the left.
        TurnJoint(parents, local, root, world, endJoint, wanted * Quaternion::Inverse(current));
    }
}

void AimJoint(std::span<const int> parents, std::span<JointPose> local, const JointWorld& root, std::span<JointWorld> world,
              int joint, Vector3 forwardAxis, Vector3 target, float weight, float maxDegrees) {
    if (joint < 0 || static_cast<size_t>(joint) >= world.size() || weight <= 0) return;
    const JointWorld& w = world[static_cast<size_t>(joint)];
    const Vector3 forward = w.rotation * forwardAxis;
    const Vector3 toTarget = target - w.position;
    const float angle = AngleBetween(forward, toTarget);
    const Vector3 axis = Vector3::Cross(forward, toTarget);
    // A target straight behind gives a zero cross product and so no axis to choose; the joint is
    // then left as it is, as with a target at the joint itself.
    if (angle < kEpsilon || axis.SqrMagnitude() < 1e-12f) return;
    // The limit applies before the weight: 90 degrees off with a limit of 60 and a weight of 0.5
    // turns by 30. A negative limit counts as 0.
    const float turn = std::min(angle, std::max(maxDegrees, 0.0f) * Scalar::Deg2Rad) * std::clamp(weight, 0.0f, 1.0f);
    TurnJoint(parents, local, root, world, joint, AxisAngleRadians(axis.Normalized(), turn));
}

}  // namespace engine::pose
