#pragma once
// Where the engine's sound goes. Once a frame (in FramePhase::Render) the engine mixes
// exactly the frame's real time worth of sound (fractions carried over) and writes it to
// the sink. Without a sink nothing is mixed, but playback still advances in real time, so
// headless runs hear nothing and keep time exactly.
#include <cstddef>

namespace engine {

class AudioSink {
public:
    virtual ~AudioSink() = default;
    virtual int sampleRate() const { return 48000; }
    virtual int channels() const { return 2; }
    // Interleaved float samples, frames * channels() values.
    virtual void Write(const float* samples, size_t frames) = 0;
    // False while what is written would not be heard (a browser's sound before the first
    // touch): looping clips then hold still, so music starts from its beginning once heard,
    // and one-shots run on unheard.
    virtual bool heard() const { return true; }
};

namespace Audio {
// The front end installs its device here; null: none. The sink must outlive the engine
// or be removed first.
void SetSink(AudioSink* sink);
AudioSink* sink();
// Overall gain applied to every source (the listener's volume), 0 .. 1.
void SetMasterVolume(float volume);
float masterVolume();
// Pausing stops every source from advancing (the listener's pause).
void SetPaused(bool paused);
bool paused();
}  // namespace Audio

}  // namespace engine
