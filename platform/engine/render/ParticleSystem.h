#pragma once
// A simple emitter simulated on the scaled clock (or the real one): particles leave the object's position
// along its forward axis within a cone, live `startLifetime` seconds and move under
// `gravityModifier` times the physics gravity. The renderer draws particles().
#include <cstdint>
#include <span>
#include <vector>

#include "platform/engine/core/Component.h"
#include "platform/engine/core/Math.h"
#include "platform/engine/core/Reflection.h"

namespace engine {

struct Particle {
    Vector3 position{};  // world space
    Vector3 velocity{};
    Color color{};
    float size = 1;
    float age = 0;
    float lifetime = 1;
};

class ParticleSystem : public Component {
public:
    float duration = 5;  // seconds of one emission cycle
    bool looping = true;
    bool playOnEnable = true;
    float startLifetime = 5;
    float startSpeed = 5;
    float startSize = 1;
    Color startColor{1, 1, 1, 1};
    float gravityModifier = 0;
    float emissionRate = 10;  // particles per second while emitting
    int burstCount = 0;       // particles emitted at once when playing starts
    int maxParticles = 1000;
    float coneAngle = 25;  // degrees around the forward axis
    unsigned seed = 1;
    bool useUnscaledTime = false;  // runs at full speed in slow motion (a burst the player must see at once)

    void Play(bool withChildren = true);
    void Stop(bool withChildren = true, bool clear = false);  // stops emitting; live ones fade out
    void Pause();
    void Clear();
    bool isPlaying() const { return playing_; }
    bool isEmitting() const { return emitting_; }
    bool isPaused() const { return paused_; }
    // No longer playing and no particle left.
    bool isStopped() const { return !playing_ && count_ == 0; }
    int particleCount() const { return static_cast<int>(count_); }
    std::span<const Particle> particles() const { return {particles_.data(), count_}; }
    float time() const { return time_; }  // seconds into the current cycle

    // Advances by this much time (Update does it every frame, scaled or real).
    void Simulate(float seconds);

    static void Fields(FieldList<ParticleSystem>& f);
    void OnCreated() override;
    void Update() override;

private:
    void PlayNow();  // by name, for animation events
    void StopNow();
    void Emit(int n);
    float NextRandom();
    std::vector<Particle> particles_;
    size_t count_ = 0;
    float time_ = 0;
    float emitDebt_ = 0;
    uint32_t rng_ = 1;
    bool playing_ = false;
    bool emitting_ = false;
    bool paused_ = false;
};

}  // namespace engine
