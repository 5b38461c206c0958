#pragma once
// On a delivery target (a house with a trigger capsule): the first parcel that falls in is
// delivered - sound, particles, marker swap, a happy receiver and one hit on the HUD.
//
// Target layout: child 0 the waiting marker, child 1 the delivered marker, children 2 and
// later carry the particle effects. Receiver layout: child 2 of the receiver's object is
// shown before delivery, child 3 after it; its animator has the bool "Happy".
#include <vector>

#include "platform/engine/core/Component.h"
#include "platform/engine/core/Object.h"

namespace engine {
template <class T> class FieldList;
class Animator;
class AudioSource;
class ParticleSystem;
}  // namespace engine

class DetectPackage : public engine::Component {
public:
    bool PackageDetected = false;
    engine::Ref<engine::Animator> RecevAnimator;  // the receiver character; may be unset
    std::vector<engine::Ref<engine::ParticleSystem>> Particles;

    static void Fields(engine::FieldList<DetectPackage>& f);
    void OnEnable() override;
    void Start() override;
    void OnTriggerEntered(engine::Collider& other) override;

    void PlayParticles();
    void SetPackageMarker();
    void ChangeAnimState();
    void SetParticleArray();

private:
    engine::Ref<engine::AudioSource> TriggerSound;
};
