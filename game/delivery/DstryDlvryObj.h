#pragma once
// On every parcel model: flies a thrown parcel along the arc it was thrown on and rests it
// where that arc ends, spins it in flight, removes it after its lifetime, and removes every
// parcel as soon as the play is not running.
//
// The flight is the arc itself, in scaled time: each frame puts the body on the arc's point
// and speed for the time flown, so neither the physics step's size (a zone that closes in
// mid-flight speeds it twentyfold) nor the ground can carry it elsewhere.
#include "platform/engine/core/Component.h"
#include "platform/engine/core/Math.h"
#include "platform/engine/core/Object.h"

namespace engine {
template <class T> class FieldList;
class Rigidbody;
}  // namespace engine

class DstryDlvryObj : public engine::Component {
public:
    bool ApplyTorque = false;  // spin in flight: set at the throw, cleared on delivery

    static void Fields(engine::FieldList<DstryDlvryObj>& f);
    void Start() override;
    void Update() override;

    // Removes the parcel `destroytime` seconds (scaled) later.
    void DestroyObject(float destroytime);

    // Flies from `from` (where it is now) with `velocity` under vertical `gravity` for
    // `seconds`, then rests upright with its bottom where the arc ends.
    void FlyArc(engine::Vector3 from, engine::Vector3 velocity, float gravity, float seconds);
    bool Flying() const { return flying; }
    bool Landed() const { return landed; }
    // Where its arc ends (the landing point it was thrown at).
    engine::Vector3 ArcEnd() const { return ArcPoint(arcSeconds); }

private:
    engine::Vector3 ArcPoint(double t) const;
    void FollowArc();
    void Land();

    engine::Ref<engine::Rigidbody> ObjRigdbdyRef;
    bool removalAtPlayEnd = false;  // the end-of-play removal is asked for once
    bool flying = false;
    bool landed = false;
    double launchedAt = 0;  // scaled time of the frame of the throw
    engine::Vector3 arcFrom{};
    engine::Vector3 arcVelocity{};
    float arcGravity = 0;
    float arcSeconds = 0;
    float lift = 0;  // from the parcel's middle down to its bottom
};
