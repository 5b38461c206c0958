#pragma once
// The stages a skeleton's pose goes through each frame, each a function over plain arrays that
// a test can call alone: sample clips into local poses, blend them, compose world poses, correct
// them with two-bone and aim solvers, and make the skin matrices. None allocates; none knows the
// scene beyond the joints it is given. Joints are ordered parents first.
#include <span>
#include <string>

#include "platform/engine/media/ModelData.h"

namespace engine::pose {

// A joint's pose in world space (or the character's, for a root given as identity).
struct JointWorld {
    Vector3 position{};
    Quaternion rotation{};
    Vector3 scale{1, 1, 1};
};

// True when every channel of `clip` fits a skin of `jointCount` joints; else `why` says which not.
bool ClipFits(const AnimationData& clip, int jointCount, std::string* why = nullptr);

// Writes the joints `clip` animates at `seconds` (clamped to its keys); the others keep their pose.
void SampleClip(const AnimationData& clip, float seconds, std::span<JointPose> local);

// out = from where weight is 0, to where it is 1; out may be either input.
void Blend(std::span<const JointPose> from, std::span<const JointPose> to, float weight, std::span<JointPose> out);

// World poses from local ones, below `root`: of joint `first` and the joints below it (every
// joint when `first` is 0).
void ComposeWorld(std::span<const int> parents, std::span<const JointPose> local, const JointWorld& root,
                  std::span<JointWorld> world, int first = 0);

Matrix4 ToMatrix(const JointWorld& pose);
Matrix4 Multiply(const Matrix4& a, const Matrix4& b);
// out[i] = world[i] as a matrix times inverseBind[i].
void SkinMatrices(std::span<const JointWorld> world, std::span<const Matrix4> inverseBind, std::span<Matrix4> out);

// The rotation taking direction `from` onto `to` (identity when either is zero).
Quaternion FromToRotation(Vector3 from, Vector3 to);

// Turns joint `joint` by `worldTurn` (applied on its world rotation) and refreshes the world
// poses from it on.
void TurnJoint(std::span<const int> parents, std::span<JointPose> local, const JointWorld& root, std::span<JointWorld> world,
               int joint, Quaternion worldTurn);

struct LimbGoal {
    Vector3 position{};
    Quaternion rotation{};  // the end joint's world rotation wanted
    float positionWeight = 0;
    float rotationWeight = 0;
};

// Bends the chain root - mid - end (each the parent of the next) so the end reaches the goal;
// a goal out of reach straightens the limb towards it. A bent limb keeps the plane it bends in;
// a straight one bends with its mid joint going towards `bendHint` (a world direction: forward
// for a knee). Weights 0 change nothing.
void SolveTwoBone(std::span<const int> parents, std::span<JointPose> local, const JointWorld& root, std::span<JointWorld> world,
                  int rootJoint, int midJoint, int endJoint, const LimbGoal& goal, Vector3 bendHint = {0, 0, 1});

// Turns `joint` so its local `forwardAxis` points at `target` by `weight` of the way, at most
// `maxDegrees` away from where the clip put it.
void AimJoint(std::span<const int> parents, std::span<JointPose> local, const JointWorld& root, std::span<JointWorld> world,
              int joint, Vector3 forwardAxis, Vector3 target, float weight, float maxDegrees);

}  // namespace engine::pose
