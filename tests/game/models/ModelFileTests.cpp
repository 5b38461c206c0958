// The committed models as the game's loader reads them: the names the pose pass, the object
// descriptions and the animator controllers rely on, the budgets a character is drawn within,
// and the rider's and the walker's clips where his feet and hands must be.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "game/rider/ModelNames.h"
#include "platform/engine/animation/HumanoidJoints.h"
#include "platform/engine/media/Model.h"

namespace {
using namespace engine;

// The resource name comes without its extension, which is added here under the assets directory
// fixed at build time. Callers assert on the pointer and then on the skins or meshes before they
// index into the data.
std::shared_ptr<ModelAsset> Load(std::string_view resource) {
    return LoadModelFile(std::string(ZELK_ASSETS_DIR) + "/" + std::string(resource) + ".glb");
}

// A set drops order and repeats, so comparing two of these tells whether the same names occur, not
// how often or in which order.
template <class List> std::set<std::string> Names(const List& list) { return {list.begin(), list.end()}; }

// The pointer leads into the model's own animation list, so the asset has to outlive it. A missing
// name gives null.
const AnimationData* Clip(const ModelData& m, std::string_view name) {
    for (const AnimationData& a : m.animations)
        if (a.name == name) return &a;
    return nullptr;
}

// The result indexes the skin's parallel arrays (names, parents, rest pose) as well as what
// PoseAtKey returns; -1 means the skin has no such joint.
int Joint(const SkinData& s, std::string_view name) {
    const auto it = std::find(s.jointNames.begin(), s.jointNames.end(), name);
    return it == s.jointNames.end() ? -1 : static_cast<int>(it - s.jointNames.begin());
}

// The joints' world positions with a clip's keys at time t (t on a key of every channel).
std::vector<Vector3> PoseAtKey(const SkinData& s, const AnimationData& clip, float t) {
    // Starting from the rest pose lets a joint without a channel, or with only a rotation, keep
    // its rest values for the remainder.
    std::vector<JointPose> local = s.restPose;
    for (const AnimationChannelData& c : clip.channels) {
        // Picks the last key at or before t without blending between keys. With keys at 0, 0.5 and
        // 1, t = 0.5 gives k = 1; the small tolerance keeps a t that was rounded just below a key
        // from falling back to the one before.
        size_t k = 0;
        while (k + 1 < c.times.size() && c.times[k + 1] <= t + 1e-5f) ++k;
        // Values lie flat, four floats a key for a rotation and three otherwise, so key 2 starts
        // at float 8 or float 6.
        const float* v = &c.values[k * (c.path == ChannelPath::Rotation ? 4 : 3)];
        JointPose& p = local[static_cast<size_t>(c.joint)];
        if (c.path == ChannelPath::Rotation) p.rotation = Quaternion{v[0], v[1], v[2], v[3]}.Normalized();
        if (c.path == ChannelPath::Translation) p.translation = {v[0], v[1], v[2]};
    }
    std::vector<Vector3> at(local.size());
    std::vector<Quaternion> turn(local.size());
    // One pass is enough because a parent comes before its children in the joint list, an order
    // the character test below checks.
    for (size_t i = 0; i < local.size(); ++i) {
        const int parent = s.parents[i];
        if (parent < 0) {
            at[i] = local[i].translation;
            turn[i] = local[i].rotation;
        } else {
            // The offset is given in the parent's frame, so the parent's world turn has to be
            // applied before its position is added.
            at[i] = at[static_cast<size_t>(parent)] + turn[static_cast<size_t>(parent)] * local[i].translation;
            turn[i] = turn[static_cast<size_t>(parent)] * local[i].rotation;
        }
    }
    return at;
}

struct Character {
    std::string_view file, skin;
    std::set<std::string> joints, meshes, clips;
};

// Both skins share the humanoid joints and the root. The bike's joints go to the riders alone, as
// rider and bike move on one skeleton.
std::vector<Character> Characters() {
    std::set<std::string> humanoid = Names(kHumanoidJointNames);
    std::set<std::string> rider = humanoid, person = humanoid;
    rider.insert(std::string(models::kRootJoint));
    person.insert(std::string(models::kRootJoint));
    for (std::string_view j : models::kBikeJoints) rider.insert(std::string(j));
    return {{models::kRiders, models::kRiderSkin, rider, Names(models::kRiderMeshes), Names(models::kRiderClips)},
            {models::kPeople, models::kPersonSkin, person, Names(models::kPersonMeshes), Names(models::kPersonClips)}};
}

// Joints, clips and meshes are compared as whole sets, so an extra name fails just as a missing
// one does.
TEST(ModelFiles, EachCharacterHasItsJointsClipsAndMeshesWithinTheBudgets) {
    for (const Character& c : Characters()) {
        SCOPED_TRACE(std::string(c.file));
        const auto asset = Load(c.file);
        ASSERT_TRUE(asset);
        const ModelData& m = asset->data;
        ASSERT_EQ(m.skins.size(), 1u) << "one skin, or the file did not load";
        const SkinData& s = m.skins[0];
        EXPECT_EQ(s.name, c.skin);
        EXPECT_EQ(Names(s.jointNames), c.joints);
        EXPECT_LE(s.jointNames.size(), static_cast<size_t>(kMaxCharacterJoints));
        // Roots pass with their negative parent. A child listed before its parent would be posed
        // from a parent not yet worked out.
        for (size_t i = 0; i < s.parents.size(); ++i) EXPECT_LT(s.parents[i], static_cast<int>(i)) << s.jointNames[i];
        std::set<std::string> clips, meshes;
        for (const AnimationData& a : m.animations) {
            clips.insert(a.name);
            EXPECT_GT(a.length, 0.1f) << a.name;
            for (const AnimationChannelData& ch : a.channels) EXPECT_LT(ch.joint, static_cast<int>(s.jointNames.size()));
        }
        EXPECT_EQ(clips, c.clips);
        for (const MeshData& mesh : m.meshes) {
            meshes.insert(mesh.name);
            EXPECT_EQ(mesh.skin, 0) << mesh.name;
            size_t triangles = 0;
            for (const MeshPrimitiveData& p : mesh.primitives) {
                // Three indices make a triangle, and the sum runs over all primitives, so the
                // budget holds for the whole mesh.
                triangles += p.indices.size() / 3;
                for (const MeshVertex& v : p.vertices) {
                    // Skinning blends joint transforms by these weights; a sum other than 1 would
                    // scale the vertex towards or away from the origin. The assertion ends the
                    // test at the first bad vertex instead of reporting thousands.
                    const float sum = v.weights[0] + v.weights[1] + v.weights[2] + v.weights[3];
                    ASSERT_NEAR(sum, 1.0f, 1e-3f) << mesh.name;
                }
            }
            EXPECT_LE(triangles, static_cast<size_t>(kMaxCharacterTriangles)) << mesh.name;
            EXPECT_GT(triangles, 200u) << mesh.name << " is drawn as more than a few boxes";
        }
        EXPECT_EQ(meshes, c.meshes);
    }
}

// Here the names only have to be present: further meshes in a file are allowed, unlike for the
// characters.
TEST(ModelFiles, TheStaticModelsNameTheirMeshesAndTheCarsTheirWheels) {
    struct File {
        std::string_view file;
        std::vector<std::string_view> meshes;
    };
    std::vector<File> files{{models::kCars, {models::kCarBodies.begin(), models::kCarBodies.end()}},
                            {models::kStreet, {models::kStreetMeshes.begin(), models::kStreetMeshes.end()}},
                            {models::kParcels, {models::kParcelMeshes.begin(), models::kParcelMeshes.end()}}};
    // Relies on the cars being the first entry of the list.
    files[0].meshes.push_back(models::kCarWheel);
    for (const File& f : files) {
        SCOPED_TRACE(std::string(f.file));
        const auto asset = Load(f.file);
        ASSERT_TRUE(asset);
        std::set<std::string> meshes;
        for (const MeshData& m : asset->data.meshes) meshes.insert(m.name);
        for (std::string_view name : f.meshes) EXPECT_TRUE(meshes.count(std::string(name))) << name;
        EXPECT_TRUE(asset->data.skins.empty());
    }
    const auto cars = Load(models::kCars);
    std::set<std::string> nodes;
    // Wheels are looked up among the nodes too, since one wheel mesh can be placed by several
    // nodes, each with its own name.
    for (const ModelNodeData& n : cars->data.nodes) nodes.insert(n.name);
    for (std::string_view w : models::kCarWheelNodes) EXPECT_TRUE(nodes.count(std::string(w))) << w;
}

TEST(ModelFiles, RidingPutsTheAnklesOnThePedalsAndTheWristsOnTheGripsAtEightCrankAngles) {
    const auto asset = Load(models::kRiders);
    ASSERT_EQ(asset->data.skins.size(), 1u);
    const SkinData& s = asset->data.skins[0];
    const AnimationData* ride = Clip(asset->data, "ride");
    ASSERT_TRUE(ride);
    EXPECT_NEAR(ride->length, models::kRideCycleSeconds, 1e-4f);
    const std::pair<std::string_view, std::string_view> pins[] = {
        {"LeftFoot", "LeftPedal"}, {"RightFoot", "RightPedal"}, {"LeftHand", "LeftGrip"}, {"RightHand", "RightGrip"}};
    for (int k = 0; k < 8; ++k) {
        // Steps of an eighth of the cycle, so k = 3 is 0.375 of the length and 135 degrees.
        // PoseAtKey does not blend, so the clip needs keys at these times.
        const std::vector<Vector3> at = PoseAtKey(s, *ride, ride->length * static_cast<float>(k) / 8.0f);
        for (const auto& [limb, target] : pins)
            EXPECT_LT(Vector3::Distance(at[static_cast<size_t>(Joint(s, limb))], at[static_cast<size_t>(Joint(s, target))]),
                      0.01f)
                << limb << " at crank " << 45 * k << " degrees";
    }
    // The crank turns once a cycle: the left pedal goes round the crank's axle.
    const Vector3 top = PoseAtKey(s, *ride, 0)[static_cast<size_t>(Joint(s, "LeftPedal"))];
    const Vector3 half = PoseAtKey(s, *ride, ride->length / 2)[static_cast<size_t>(Joint(s, "LeftPedal"))];
    // Half a cycle is half a turn, so the drop in height is twice the crank's length when the
    // pedal starts at the top.
    EXPECT_GT(top.y - half.y, 0.25f);
}

TEST(ModelFiles, AFallThrowsRiderAndBikeDownToItsSideInTheEnginesAxes) {
    const auto asset = Load(models::kRiders);
    ASSERT_EQ(asset->data.skins.size(), 1u);
    const SkinData& s = asset->data.skins[0];
    // The engine's left is -X.
    for (const auto& [clip, side] : {std::pair{"deadleft", -1.0f}, std::pair{"deadright", 1.0f}}) {
        const AnimationData* a = Clip(asset->data, clip);
        ASSERT_TRUE(a) << clip;
        // The time is the clip's end, so this is the pose the fall finishes in.
        const std::vector<Vector3> at = PoseAtKey(s, *a, a->length);
        const Vector3 hips = at[static_cast<size_t>(Joint(s, "Hips"))];
        const Vector3 bar = at[static_cast<size_t>(Joint(s, "Handlebar"))];
        EXPECT_LT(hips.y, 0.45f) << clip;
        // Multiplying by the side lets one check serve both falls: hips at x = -0.7 in the left
        // fall give 0.7, while a fall to the wrong side comes out negative.
        EXPECT_GT(hips.x * side, 0.5f) << clip;
        EXPECT_LT(bar.y, 0.6f) << clip << ": the bike lies down";
    }
}

TEST(ModelFiles, AWalkersStanceFootStaysPutOverTheCycleDistance) {
    const auto asset = Load(models::kPeople);
    ASSERT_EQ(asset->data.skins.size(), 1u);
    const SkinData& s = asset->data.skins[0];
    const AnimationData* walk = Clip(asset->data, "Walk");
    ASSERT_TRUE(walk);
    EXPECT_NEAR(walk->length, models::kWalkCycleSeconds, 1e-4f);
    // One channel's key times stand for all, as PoseAtKey expects t to be a key of every channel.
    const std::vector<float>& keys = walk->channels.front().times;
    for (std::string_view foot : {"LeftFoot", "RightFoot"}) {
        bool down = false;
        int compared = 0;
        Vector3 planted{};
        for (float t : keys) {
            const Vector3 at = PoseAtKey(s, *walk, t)[static_cast<size_t>(Joint(s, foot))];
            // The clip walks on the spot, so the distance covered by time t is added along +Z:
            // half the cycle distance at half the length. A planted foot slides back in the clip
            // by just as much and so stays put here.
            const Vector3 world = at + Vector3{0, 0, models::kWalkCycleDistance * t / walk->length};
            const bool onGround = at.y < 0.075f;
            // Later keys are compared with the spot where the foot came down, not with the key
            // before, so a slow drift adds up and is caught.
            if (onGround && down) {
                EXPECT_LT(Vector3::Distance(world, planted), 0.01f) << foot << " at " << t << " s";
                ++compared;
            }
            // Each new landing sets a new spot; a foot already down at the first key takes that
            // key's position.
            if (onGround && !down) planted = world;
            down = onGround;
        }
        // Without this count, a foot that never came near the ground would pass with nothing
        // compared.
        EXPECT_GE(compared, 4) << foot << " is on the ground for half the cycle";
    }
}

}  // namespace
