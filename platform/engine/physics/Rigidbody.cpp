/*
 * Reads and writes a body's freeze flags as names, lists or numbers, and holds pushes until the
 * physics world takes them. A push only joins the pending list here and changes no velocity
 * itself. Enabling registers the body with the world and disabling takes it out again, dropping
 * pushes still waiting.
 */
#include "platform/engine/physics/Rigidbody.h"

#include "platform/engine/core/Transform.h"
#include "platform/engine/physics/PhysicsWorld.h"

namespace engine {

namespace {
constexpr std::pair<RigidbodyConstraints, const char*> kConstraintNames[] = {
    {RigidbodyConstraints::None, "None"},
    {RigidbodyConstraints::FreezeAll, "FreezeAll"},
    {RigidbodyConstraints::FreezePosition, "FreezePosition"},
    {RigidbodyConstraints::FreezeRotation, "FreezeRotation"},
    {RigidbodyConstraints::FreezePositionX, "FreezePositionX"},
    {RigidbodyConstraints::FreezePositionY, "FreezePositionY"},
    {RigidbodyConstraints::FreezePositionZ, "FreezePositionZ"},
    {RigidbodyConstraints::FreezeRotationX, "FreezeRotationX"},
    {RigidbodyConstraints::FreezeRotationY, "FreezeRotationY"},
    {RigidbodyConstraints::FreezeRotationZ, "FreezeRotationZ"},
};
// Doubles as the mask of legal bits, 2 to 64, so bit 1 lies outside it.
constexpr int kAllConstraints = static_cast<int>(RigidbodyConstraints::FreezeAll);
}  // namespace

void FieldCodec<RigidbodyConstraints>::Read(const Json& v, RigidbodyConstraints& out, ReadContext& ctx) {
    // ORs the flag into bits instead of assigning it, so one helper serves both a single name and
    // a list.
    auto byName = [&](const Json& item, int& bits) {
        if (!item.is_string()) {
            ctx.Error("expected a constraint name, got " + reflection_detail::TypeName(item));
            return false;
        }
        for (const auto& [value, name] : kConstraintNames)
            if (item.get<std::string>() == name) {
                bits |= static_cast<int>(value);
                return true;
            }
        ctx.Error("unknown constraint \"" + item.get<std::string>() + "\"");
        return false;
    };
    int bits = 0;
    if (v.is_number_integer()) {
        bits = v.get<int>();
        // Rejects 1, 128 and negative numbers, since each has a bit outside the mask; 36 passes as
        // 4 | 32.
        if (bits & ~kAllConstraints) {
            ctx.Error("constraint bits out of range: " + v.dump());
            return;
        }
    } else if (v.is_array()) {
        // One bad item abandons the whole list with out unchanged, while an empty list reads as
        // None.
        for (const auto& item : v)
            if (!byName(item, bits)) return;
    } else if (!byName(v, bits)) {
        return;
    }
    out = static_cast<RigidbodyConstraints>(bits);
}

Json FieldCodec<RigidbodyConstraints>::Write(RigidbodyConstraints c, WriteContext&) {
    // An exact match comes first, so 14 is written as "FreezePosition" and not as three axis
    // names. A mix such as 36 falls through to the list.
    for (const auto& [value, name] : kConstraintNames)
        if (value == c) return name;
    Json list = Json::array();
    int bits = static_cast<int>(c);
    for (const auto& [value, name] : kConstraintNames) {
        int flag = static_cast<int>(value);
        // Only powers of two are listed; 14 & 13 is 12, so the combined names are skipped and no
        // axis appears twice.
        bool single = flag && (flag & (flag - 1)) == 0;
        if (single && (bits & flag)) list.push_back(name);
    }
    return list;
}

void Rigidbody::Fields(FieldList<Rigidbody>& f) {
    f.Add("velocity", &Rigidbody::velocity)
        .Add("angularVelocity", &Rigidbody::angularVelocity)
        .Add("mass", &Rigidbody::mass)
        .Add("drag", &Rigidbody::drag)
        .Add("angularDrag", &Rigidbody::angularDrag)
        .Add("useGravity", &Rigidbody::useGravity)
        .Add("isKinematic", &Rigidbody::isKinematic)
        .Add("constraints", &Rigidbody::constraints);
}

void Rigidbody::AddForce(Vector3 force, ForceMode mode) { pending_.push_back({force, mode, false}); }
void Rigidbody::AddTorque(Vector3 torque, ForceMode mode) { pending_.push_back({torque, mode, true}); }
Vector3 Rigidbody::position() const { return transform().position(); }
Quaternion Rigidbody::rotation() const { return transform().rotation(); }

void Rigidbody::OnEnable() { Engine::Current().Service<PhysicsWorld>().Add(*this); }
void Rigidbody::OnDisable() {
    // Without this, pushes queued before disabling would still be waiting when the body is enabled
    // again.
    pending_.clear();
    // Disabling can happen when no engine is current, so both the engine and the service are
    // looked up before use.
    if (!Engine::HasCurrent()) return;
    if (auto* w = Engine::Current().FindService<PhysicsWorld>()) w->Remove(*this);
}

}  // namespace engine
