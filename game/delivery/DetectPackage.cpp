/*
 * Turns the first object tagged "Package" that enters a target's trigger into one delivery. Start
 * collects the sound and particle effects that the trigger handler later plays. The handler
 * latches PackageDetected, takes both the parcel and the target out of play, swaps the markers and
 * reports the hit to the game-play controller. The receiver's reaction stands outside the latch,
 * so a later tagged parcel only sets the same values again.
 */
#include "game/delivery/DetectPackage.h"

#include "game/delivery/DstryDlvryObj.h"
#include "game/gameplay/GameManager.h"
#include "game/gameplay/Zelk_GamePlay.h"
#include "platform/engine/animation/Animator.h"
#include "platform/engine/core/Haptics.h"
#include "platform/engine/core/Reflection.h"
#include "platform/engine/media/AudioSource.h"
#include "platform/engine/physics/Collider.h"
#include "platform/engine/render/ParticleSystem.h"

using Marlowood::Zelkora::GamePlay::GameManager;

namespace {
constexpr int kServedPulseMs = 30;  // a tick: a house is served often
void SetChildActive(engine::SceneObject& parent, int index, bool active) {
    if (engine::SceneObject* child = parent.ChildAt(index)) child->SetActive(active);
}
}  // namespace

void DetectPackage::Fields(engine::FieldList<DetectPackage>& f) {
    using T = DetectPackage;
    f.Add("PackageDetected", &T::PackageDetected).Add("RecevAnimator", &T::RecevAnimator).Add("Particles", &T::Particles);
}

void DetectPackage::OnEnable() {
    if (engine::Animator* receiver = RecevAnimator.Get()) receiver->sceneObject().SetActive(true);
}

void DetectPackage::Start() {
    SetParticleArray();
    TriggerSound = GetComponent<engine::AudioSource>();
}

void DetectPackage::OnTriggerEntered(engine::Collider& other) {
    engine::SceneObject& parcel = other.sceneObject();
    // The tag is read from the object that owns the collider, which is also the one untagged
    // below.
    if (!parcel.CompareTag("Package")) return;
    if (!PackageDetected) {
        PackageDetected = true;
        if (engine::AudioSource* sound = TriggerSound.Get()) sound->Play();
        engine::Haptics::Pulse(kServedPulseMs);
        PlayParticles();
        // Untagged, it cannot serve another target.
        parcel.tag = "Untagged";
        // Stops the spin only; DstryDlvryObj keeps following its arc until it lands.
        if (auto* lifetime = parcel.GetComponentInParent<DstryDlvryObj>()) lifetime->ApplyTorque = false;
        // MoveLandPoint also skips a target whose collider is disabled.
        if (auto* capsule = GetComponent<engine::CapsuleCollider>()) capsule->SetEnabled(false);
        SetPackageMarker();
        if (auto* gc = GameManager::Instance().GC.Get()) gc->SetTotalActlPcksDlvrs(0, 1, false, true);
    }
    if (RecevAnimator) ChangeAnimState();
}

void DetectPackage::PlayParticles() {
    for (const auto& particles : Particles)
        if (engine::ParticleSystem* p = particles.Get()) p->Play();
}

void DetectPackage::SetPackageMarker() {
    engine::SceneObject* waiting = sceneObject().ChildAt(0);
    // Without an active waiting marker nothing is swapped, so the delivered marker is left as it
    // was.
    if (!waiting || !waiting->activeSelf()) return;
    SetChildActive(sceneObject(), 1, true);
    waiting->SetActive(false);
}

void DetectPackage::ChangeAnimState() {
    engine::Animator* receiver = RecevAnimator.Get();
    if (!receiver) return;
    receiver->SetBool("Happy", true);
    SetChildActive(receiver->sceneObject(), 2, false);
    SetChildActive(receiver->sceneObject(), 3, true);
}

void DetectPackage::SetParticleArray() {
    // Starts at 2 because children 0 and 1 are the markers.
    for (int i = 2, n = sceneObject().ChildCount(); i < n; ++i)
        if (auto* p = sceneObject().ChildAt(i)->GetComponent<engine::ParticleSystem>()) Particles.emplace_back(p);
}
