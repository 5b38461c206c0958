#pragma once
// Motion of a delivery marker, on the real clock so that slow motion does not slow it: a
// waiting marker bobs and spins to catch the eye; a served one pops in (grows past its size
// and settles) and may rise and shrink away, like a "+1", then switches itself off.
#include "platform/engine/core/Component.h"
#include "platform/engine/core/Math.h"

namespace engine {
template <class T> class FieldList;
}

class MarkerMotion : public engine::Component {
public:
    float SpinSpeed = 0;     // degrees a second about the local up axis
    float BobHeight = 0;     // up and down around the authored position
    float BobPeriod = 1.2f;  // seconds of one bob
    float PopSeconds = 0;    // grow in from nothing when switched on (0: no pop)
    float PopOvershoot = 1.3f;
    float RiseHeight = 0;  // rise this far over RiseSeconds, shrink away, then switch off
    float RiseSeconds = 0;
    bool FaceCamera = false;  // turn its yaw toward the main camera

    static void Fields(engine::FieldList<MarkerMotion>& f);
    void OnCreated() override;
    void OnEnable() override;
    void Update() override;

    float age() const { return age_; }

private:
    engine::Vector3 restPosition_{};
    engine::Vector3 restScale_{1, 1, 1};
    float age_ = 0;
};
