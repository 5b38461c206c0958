/*
 * Emits, moves and retires particles in a packed buffer whose first count_ entries are live. Play
 * and Stop change flags that Simulate reads; each step first ages and moves the live particles,
 * then emits for the time passed, so new ones stay at the origin until the next step. Stopping
 * ends only the emission half, while pausing halts both.
 */
#include "platform/engine/render/ParticleSystem.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/core/Engine.h"
#include "platform/engine/core/Time.h"
#include "platform/engine/core/Transform.h"
#include "platform/engine/physics/Physics.h"
#include "platform/engine/physics/PhysicsWorld.h"

namespace engine {

void ParticleSystem::Fields(FieldList<ParticleSystem>& f) {
    f.Add("duration", &ParticleSystem::duration)
        .Add("looping", &ParticleSystem::looping)
        .Add("playOnEnable", &ParticleSystem::playOnEnable)
        .Add("startLifetime", &ParticleSystem::startLifetime)
        .Add("startSpeed", &ParticleSystem::startSpeed)
        .Add("startSize", &ParticleSystem::startSize)
        .Add("startColor", &ParticleSystem::startColor)
        .Add("gravityModifier", &ParticleSystem::gravityModifier)
        .Add("emissionRate", &ParticleSystem::emissionRate)
        .Add("burstCount", &ParticleSystem::burstCount)
        .Add("maxParticles", &ParticleSystem::maxParticles)
        .Add("coneAngle", &ParticleSystem::coneAngle)
        .Add("seed", &ParticleSystem::seed)
        .Add("useUnscaledTime", &ParticleSystem::useUnscaledTime)
        .Method("Play", &ParticleSystem::PlayNow)
        .Method("Stop", &ParticleSystem::StopNow);
}

void ParticleSystem::PlayNow() { Play(); }
void ParticleSystem::StopNow() { Stop(); }

void ParticleSystem::OnCreated() {
    // Zero would keep the generator at zero for good.
    rng_ = seed ? seed : 1;
    if (playOnEnable) Play(false);
}

namespace {
template <class F> void ForChildren(ParticleSystem& root, F&& f) {
    // The root is skipped because its caller handles it, and callbacks pass false because this
    // list already reaches the deeper systems.
    for (ParticleSystem* p : root.sceneObject().GetComponentsInChildren<ParticleSystem>(true))
        if (p != &root) f(*p);
}
}  // namespace

void ParticleSystem::Play(bool withChildren) {
    // Resuming keeps the cycle time and fires no burst. Only a start from stopped resets the cycle
    // and bursts; a call while playing does neither.
    if (paused_) {
        paused_ = false;
    } else if (!playing_) {
        playing_ = emitting_ = true;
        time_ = 0;
        emitDebt_ = 0;
        Emit(burstCount);
    }
    playing_ = emitting_ = true;
    if (withChildren) ForChildren(*this, [](ParticleSystem& p) { p.Play(false); });
}

void ParticleSystem::Stop(bool withChildren, bool clear) {
    playing_ = emitting_ = paused_ = false;
    if (clear) Clear();
    if (withChildren) ForChildren(*this, [clear](ParticleSystem& p) { p.Stop(false, clear); });
}

void ParticleSystem::Pause() {
    if (playing_) paused_ = true;
}

void ParticleSystem::Clear() { count_ = 0; }

float ParticleSystem::NextRandom() {
    // xorshift32: the system's own sequence, so effects never shift the game's random draws
    rng_ ^= rng_ << 13;
    rng_ ^= rng_ >> 17;
    rng_ ^= rng_ << 5;
    // The top 24 bits fit a float exactly, so the result runs from 0 up to but not including 1.
    return static_cast<float>(rng_ >> 8) / static_cast<float>(1u << 24);
}

void ParticleSystem::Emit(int n) {
    if (n <= 0) return;
    size_t cap = static_cast<size_t>(std::max(maxParticles, 0));
    // Sized to the cap in one go, so emission allocates again only if maxParticles is raised.
    if (particles_.size() < cap) particles_.resize(cap);
    const Transform& t = transform();
    Vector3 origin = t.position();
    Quaternion q = t.rotation();
    float spread = std::clamp(coneAngle, 0.0f, 180.0f) * Scalar::Deg2Rad;
    for (int i = 0; i < n && count_ < cap; ++i) {
        // A direction inside the cone around forward, spread evenly over its cap.
        float cosMax = std::cos(spread);
        // Equal steps in the cosine cover equal areas of the cap, where equal steps in angle would
        // crowd the axis. At 25 degrees cz runs from 1 down to about 0.906; at 180 it covers the
        // whole sphere.
        float cz = 1 - NextRandom() * (1 - cosMax);
        // Rounding can push the difference just below zero, which would make the root NaN.
        float sz = std::sqrt(std::max(0.0f, 1 - cz * cz));
        float phi = NextRandom() * 2 * Scalar::PI;
        Vector3 local{sz * std::cos(phi), sz * std::sin(phi), cz};
        Particle& p = particles_[count_++];
        p.position = origin;
        p.velocity = q * local * startSpeed;
        p.color = startColor;
        p.size = startSize;
        p.age = 0;
        p.lifetime = std::max(startLifetime, 1e-4f);
    }
}

void ParticleSystem::Update() { Simulate(useUnscaledTime ? Time::unscaledDeltaTime() : Time::deltaTime()); }

void ParticleSystem::Simulate(float dt) {
    if (paused_ || dt <= 0) return;
    Vector3 g{};
    if (gravityModifier != 0) g = Physics::gravity() * gravityModifier;
    for (size_t i = 0; i < count_;) {
        Particle& p = particles_[i];
        p.age += dt;
        if (p.age >= p.lifetime) {
            // The last live particle fills the gap, and i stays put so that one is still updated
            // in this step.
            p = particles_[--count_];  // order does not matter to the renderer
            continue;
        }
        p.velocity += g * dt;
        p.position += p.velocity * dt;
        ++i;
    }
    if (!playing_) return;
    time_ += dt;
    if (emitting_ && emissionRate > 0) {
        float active = dt;
        // Counts only the part of the step before the end: with duration 5, a 0.3 step reaching
        // 5.1 emits for 0.2.
        if (!looping && time_ > duration) active = std::max(0.0f, dt - (time_ - duration));
        emitDebt_ += emissionRate * active;
        // The fraction carries over, so low rates still emit: 10 per second at 0.03 steps adds 0.3
        // each time, and the fourth step emits one and keeps 0.2.
        int n = static_cast<int>(emitDebt_);
        emitDebt_ -= static_cast<float>(n);
        Emit(n);
    }
    if (time_ >= duration) {
        if (looping) {
            // Keeps the overshoot, so 5.1 of 5 restarts at 0.1. A step spanning several cycles
            // still gives one burst, and the floor avoids a zero divisor.
            time_ = std::fmod(time_, std::max(duration, 1e-4f));
            Emit(burstCount);
        } else {
            emitting_ = false;
            // A one-shot system counts as playing until its last particle has died.
            if (count_ == 0) playing_ = false;
        }
    }
}

}  // namespace engine
