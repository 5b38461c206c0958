#pragma once
// A body moved by the physics step. Dynamic bodies (not kinematic) get gravity, forces
// and collisions, and their transform is written back after each step; kinematic bodies
// follow their transform. The colliders on this object and its children make its shape.
#include "platform/engine/core/Component.h"
#include "platform/engine/core/Enum.h"
#include "platform/engine/core/Math.h"
#include "platform/engine/core/Reflection.h"

namespace engine {

enum class ForceMode { Force, Acceleration, Impulse, VelocityChange };

// Bit flags; combine with |.
enum class RigidbodyConstraints : int {
    None = 0,
    FreezePositionX = 2,
    FreezePositionY = 4,
    FreezePositionZ = 8,
    FreezeRotationX = 16,
    FreezeRotationY = 32,
    FreezeRotationZ = 64,
    FreezePosition = 14,
    FreezeRotation = 112,
    FreezeAll = 126,
};
inline RigidbodyConstraints operator|(RigidbodyConstraints a, RigidbodyConstraints b) {
    return static_cast<RigidbodyConstraints>(static_cast<int>(a) | static_cast<int>(b));
}
inline bool HasConstraint(RigidbodyConstraints set, RigidbodyConstraints flag) {
    return (static_cast<int>(set) & static_cast<int>(flag)) == static_cast<int>(flag);
}

// In files: a name ("FreezeRotation"), a list of names (["FreezePositionY", "FreezeRotation"])
// or the number.
template <> struct FieldCodec<RigidbodyConstraints> {
    static void Read(const Json& v, RigidbodyConstraints& out, ReadContext& ctx);
    static Json Write(RigidbodyConstraints c, WriteContext&);
};
template <> struct EnumNames<ForceMode> {
    static constexpr std::pair<ForceMode, const char*> entries[] = {
        {ForceMode::Force, "Force"},
        {ForceMode::Acceleration, "Acceleration"},
        {ForceMode::Impulse, "Impulse"},
        {ForceMode::VelocityChange, "VelocityChange"},
    };
};

namespace physics_detail {
struct BodySlot;
}

class Rigidbody : public Component {
public:
    // World units per second; read back after every step, applied before the next.
    Vector3 velocity{};
    Vector3 angularVelocity{};  // radians per second, world axes
    float mass = 1;
    float drag = 0;
    float angularDrag = 0.05f;
    bool useGravity = true;
    bool isKinematic = false;
    RigidbodyConstraints constraints = RigidbodyConstraints::None;

    // Applied at the next physics step. Force and Acceleration act over that step's
    // (scaled) time; Impulse and VelocityChange at once. Force and Impulse divide by mass
    // (torques by the body's inertia).
    void AddForce(Vector3 force, ForceMode mode = ForceMode::Force);
    void AddTorque(Vector3 torque, ForceMode mode = ForceMode::Force);

    Vector3 position() const;
    Quaternion rotation() const;

    static void Fields(FieldList<Rigidbody>& f);
    void OnEnable() override;
    void OnDisable() override;

private:
    friend class PhysicsWorld;
    friend struct physics_detail::BodySlot;
    struct Push {
        Vector3 value;
        ForceMode mode;
        bool torque;
    };
    std::vector<Push> pending_;
    physics_detail::BodySlot* slot_ = nullptr;
};

}  // namespace engine
