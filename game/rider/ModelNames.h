#pragma once
// The names the game's models carry (assets/Models, written by make_models.py): files, skins,
// meshes, the bike's joints and the clips, as the object descriptions, the animator
// controllers and the pose pass name them. The model test checks the files against them.
// Model axes: +Y up, the front along +Z, a model's left at +X in the file (glTF's own); the
// loader brings them into the engine's left-handed axes, where the left is -X.
#include <array>
#include <string_view>

namespace models {

// The riders on their bikes: one skin, a mesh per rider, the clips below.
inline constexpr std::string_view kRiders = "Models/Riders";
inline constexpr std::string_view kRiderSkin = "Rider";
inline constexpr std::array<std::string_view, 3> kRiderMeshes{"Mara", "Theo", "Juno"};

// The skeleton's root, on the ground under the rider's root object (a person's under his).
inline constexpr std::string_view kRootJoint = "Root";

// The bike's joints, between the root and the rider's hips. The wheels and the crank turn about
// their X axis; the pedals turn back against the crank so they stay level. "LeftPedal" and
// "RightPedal" are where the ankles go and "LeftGrip"/"RightGrip" where the wrists go, their
// rotations those of the foot and the hand there; "LeftFootRest" is where the left foot stands
// while the rider does not ride.
inline constexpr std::array<std::string_view, 10> kBikeJoints{
    "Bike", "RearWheel", "FrontWheel", "Crank", "LeftPedal", "RightPedal", "Handlebar", "LeftGrip", "RightGrip", "LeftFootRest",
};

// The rider's clips: "ride" pedals (one crank turn a cycle, three wheel turns), "Idle" stands
// astride with the left foot on its rest point, "deadleft"/"deadright" throw rider and bike
// down to that side and hold there, "getupleft"/"getupright" bring him back up astride from
// that fall, "throw" flings the right hand out from the grip and back (it moves the chest and
// the right arm alone, to play on a layer over the ride).
inline constexpr std::array<std::string_view, 7> kRiderClips{"ride",      "Idle",       "deadleft", "deadright",
                                                             "getupleft", "getupright", "throw"};
inline constexpr float kRideCycleSeconds = 0.8f;
// The hips' rest pitch in every rider clip, the pose pass's HipRotation.x at rest.
inline constexpr float kRiderHipPitch = -40.0f;

// The people of the street: one skin, a mesh each, clips named as the controllers' states.
inline constexpr std::string_view kPeople = "Models/People";
inline constexpr std::string_view kPersonSkin = "Person";
inline constexpr std::array<std::string_view, 5> kPersonMeshes{"Walker0", "Walker1", "Walker2", "Dancer", "Receiver"};
inline constexpr std::array<std::string_view, 7> kPersonClips{"Drunk_Idle", "Walk", "React", "Dead", "Dance", "Waiting", "Happy"};
// One cycle of "Walk" (two steps) covers this distance: advancing the clip by the distance
// walked over it keeps the stance foot where it was put down.
inline constexpr float kWalkCycleDistance = 1.44f;
inline constexpr float kWalkCycleSeconds = 0.8f;

// Static models.
inline constexpr std::string_view kCars = "Models/Cars";
inline constexpr std::array<std::string_view, 3> kCarBodies{"CarBody0", "CarBody1", "CarBody2"};
inline constexpr std::string_view kCarWheel = "Wheel";  // turns about its X axis
inline constexpr std::array<std::string_view, 4> kCarWheelNodes{"WheelFL", "WheelFR", "WheelRL", "WheelRR"};
inline constexpr float kCarWheelRadius = 0.35f;
inline constexpr std::string_view kStreet = "Models/Street";
inline constexpr std::array<std::string_view, 9> kStreetMeshes{"House0", "House1", "House2", "House3", "House4",
                                                               "Tree",   "Lamp",   "Fence",  "Mailbox"};
inline constexpr std::string_view kParcels = "Models/Parcels";
inline constexpr std::array<std::string_view, 3> kParcelMeshes{"Parcel", "PizzaBox", "Envelope"};

}  // namespace models
