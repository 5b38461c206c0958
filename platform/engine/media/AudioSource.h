#pragma once
// Plays a clip in real time (the engine's time scale does not slow sound). `time` is the
// position in the clip in seconds; a looping source wraps, a non-looping one stops at the
// end. One-shots play alongside the main clip, each from its start, and keep isPlaying
// true while they last. A disabled source stops; enabling it plays again when playOnEnable.
#include <memory>
#include <vector>

#include "platform/engine/core/Component.h"
#include "platform/engine/core/Reflection.h"
#include "platform/engine/media/AudioClip.h"
#include "platform/engine/media/AudioMixer.h"

namespace engine {

class AudioSource : public Component {
public:
    std::shared_ptr<AudioClip> clip;
    float volume = 1;  // 0 .. 1
    float pitch = 1;   // playback speed; 0 holds the position
    bool loop = false;
    bool playOnEnable = true;
    bool mute = false;
    std::shared_ptr<AudioMixerGroup> outputAudioMixerGroup;

    void Play();     // from the start of the clip
    void Pause();    // keeps the position
    void UnPause();  // resumes a paused source
    void Stop();     // also ends one-shots; position back to 0
    void PlayOneShot(std::shared_ptr<AudioClip> oneShot, float volumeScale = 1);

    bool isPlaying() const;
    bool isPaused() const { return paused_; }
    float time() const;
    void SetTime(float seconds);  // limited to the clip

    // The gain the mix applies now: volume x group gains x master volume (0 when muted).
    float EffectiveGain() const;

    void OnEnable() override;
    void OnDisable() override;

    static void Fields(FieldList<AudioSource>& f);

    // Used by the audio service.
    struct Voice {
        std::shared_ptr<AudioClip> clip;
        double position = 0;  // in clip samples
        float gain = 1;
        bool main = false;  // the source's own clip, not a one-shot
    };
    std::vector<Voice>& voices() { return voices_; }
    const std::vector<Voice>& voices() const { return voices_; }

private:
    std::vector<Voice> voices_;
    bool paused_ = false;
};

}  // namespace engine
