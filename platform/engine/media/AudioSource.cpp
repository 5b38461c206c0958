/*
 * Plays clips as voices: Play replaces a source's main voice, PlayOneShot adds another beside it,
 * and both register the source with a service of the current engine. In the Render phase the
 * service either moves voice positions by real time or mixes them into a buffer for the sink.
 * Unless the source is paused, both ways end in Settle, which wraps loops and drops finished
 * voices. Positions are fractional sample frames of the clip, so pitch and differing rates merely
 * change the step.
 */
#include "platform/engine/media/AudioSource.h"

#include <cmath>

#include "platform/engine/core/Engine.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/core/Math.h"
#include "platform/engine/core/Time.h"
#include "platform/engine/media/AudioSink.h"

namespace engine {
namespace {
// Advances every playing source once a frame and, with a sink, mixes the frame's sound.
struct AudioService : EngineService {
    AudioSink* sink = nullptr;
    float master = 1;
    bool paused = false;
    double carry = 0;  // fractions of an output frame not yet mixed
    std::vector<Ref<AudioSource>> sources;
    std::vector<float> mix;

    // A source listed twice would advance twice a frame, hence the search.
    void Track(AudioSource* s) {
        for (auto& r : sources)
            if (r == s) return;
        sources.push_back(s);
    }

    void OnPhase(FramePhase phase) override {
        if (phase != FramePhase::Render) return;
        // Runs before the loops below dereference the refs. A source dropped here for having no
        // voices comes back through Track when it next plays.
        std::erase_if(sources, [](const Ref<AudioSource>& r) { return !r || r->voices().empty(); });
        double dt = Time::unscaledDeltaTime();
        if (paused) return;
        if (!sink) {
            for (auto& r : sources) Advance(*r, dt);
            return;
        }
        if (!sink->heard()) {
            for (auto& r : sources) Advance(*r, dt, /*loopsHold=*/true);
            return;
        }
        int rate = sink->sampleRate() > 0 ? sink->sampleRate() : 48000;
        int channels = sink->channels() > 0 ? sink->channels() : 2;
        // At 48000 Hz a frame of 0.0101 s is 484.8 output frames: 484 are written and 0.8 carries
        // over, so the next such frame makes 485.6 and writes 485.
        double exact = dt * rate + carry;
        size_t frames = static_cast<size_t>(exact);
        carry = exact - static_cast<double>(frames);
        // Must start at zero, since Mix adds to what is there.
        mix.assign(frames * channels, 0.0f);
        for (auto& r : sources) Mix(*r, frames, rate, channels);
        if (frames) sink->Write(mix.data(), frames);
    }

    // The main clip follows the source's loop flag as it is now; one-shots never loop.
    static bool Loops(const AudioSource& s, const AudioSource::Voice& v) { return v.main && s.loop; }

    static void Advance(AudioSource& s, double dt, bool loopsHold = false) {
        if (s.isPaused()) return;
        auto& voices = s.voices();
        // A negative pitch counts as 0 and holds the voice still. At pitch 2, half a second of a
        // 44100 Hz clip moves it 44100 sample frames.
        for (auto& v : voices)
            if (!loopsHold || !Loops(s, v)) v.position += dt * v.clip->frequency() * std::fmax(0.0f, s.pitch);
        Settle(s);
    }

    // Loops wrap, finished voices go.
    static void Settle(AudioSource& s) {
        auto& voices = s.voices();
        for (auto& v : voices) {
            double n = v.clip->samples();
            // Keeps the overshoot so the loop stays in time: position 1030 in a clip of 1000
            // becomes 30.
            if (Loops(s, v) && n > 0 && v.position >= n) v.position = std::fmod(v.position, n);
        }
        // The loop flag is read afresh, so clearing it during play lets the clip run to its end
        // and then go.
        std::erase_if(voices, [&s](const AudioSource::Voice& v) { return !Loops(s, v) && v.position >= v.clip->samples(); });
    }

    void Mix(AudioSource& s, size_t frames, int rate, int channels) {
        if (s.isPaused()) return;
        float sourceGain = s.EffectiveGain();
        for (auto& v : s.voices()) {
            const AudioClip& c = *v.clip;
            const auto& data = c.data();
            const int cc = c.channels();
            const double n = c.samples();
            // Clip frames per output frame: a 22050 Hz clip into a 44100 Hz sink at pitch 1 steps
            // by 0.5.
            const double step = static_cast<double>(c.frequency()) / rate * std::fmax(0.0f, s.pitch);
            const float gain = sourceGain * v.gain;
            const bool loops = Loops(s, v);
            double p = v.position;
            for (size_t i = 0; i < frames && n > 0; ++i) {
                if (p >= n) {
                    // The rest of the buffer keeps what other voices put there.
                    if (!loops) break;
                    p = std::fmod(p, n);
                }
                size_t i0 = static_cast<size_t>(p);
                // The sample to blend towards. At the last frame a loop blends into its first one,
                // while other voices repeat the last rather than read past the end.
                size_t i1 = i0 + 1 < n ? i0 + 1 : (loops ? 0 : i0);
                float t = static_cast<float>(p - static_cast<double>(i0));
                for (int ch = 0; ch < channels; ++ch) {
                    int sc = ch < cc ? ch : cc - 1;  // mono feeds every channel
                    float a = data[i0 * cc + sc], b = data[i1 * cc + sc];
                    mix[i * channels + ch] += gain * (a + (b - a) * t);
                }
                p += step;
            }
            // Moves by the whole block even if the clip ended inside it, which puts a finished
            // voice at or past its end for Settle to remove.
            v.position += step * static_cast<double>(frames);
        }
        Settle(s);
    }
};
AudioService& Service() { return Engine::Current().Service<AudioService>(); }
}  // namespace

namespace Audio {
void SetSink(AudioSink* s) { Service().sink = s; }
AudioSink* sink() { return Service().sink; }
// NaN gives full volume here, whereas a source's own NaN volume gives silence.
void SetMasterVolume(float v) { Service().master = std::isnan(v) ? 1.0f : Scalar::Clamp01(v); }
float masterVolume() { return Service().master; }
void SetPaused(bool p) { Service().paused = p; }
bool paused() { return Service().paused; }
}  // namespace Audio

void AudioSource::Fields(FieldList<AudioSource>& f) {
    f.Add("clip", &AudioSource::clip)
        .Add("volume", &AudioSource::volume)
        .Add("pitch", &AudioSource::pitch)
        .Add("loop", &AudioSource::loop)
        .Add("playOnEnable", &AudioSource::playOnEnable)
        .Add("mute", &AudioSource::mute)
        .Add("outputAudioMixerGroup", &AudioSource::outputAudioMixerGroup);
}

void AudioSource::Play() {
    if (!isActiveAndEnabled()) {
        Log::Warning("cannot play the disabled audio source on \"" + sceneObject().name + "\"");
        return;
    }
    // One-shots play on; the main voice ends even when there is no clip to replace it.
    std::erase_if(voices_, [](const Voice& v) { return v.main; });
    paused_ = false;
    if (!clip || clip->samples() == 0) return;
    voices_.push_back({clip, 0, 1, true});
    Service().Track(this);
}

void AudioSource::Pause() {
    // Ignored without voices, so a later one-shot is not held back by it. A one-shot added while
    // paused waits for UnPause or Play.
    if (!voices_.empty()) paused_ = true;
}

void AudioSource::UnPause() { paused_ = false; }

void AudioSource::Stop() {
    voices_.clear();
    paused_ = false;
}

void AudioSource::PlayOneShot(std::shared_ptr<AudioClip> oneShot, float volumeScale) {
    if (!oneShot) {
        Log::Warning("PlayOneShot on \"" + sceneObject().name + "\" was given no clip");
        return;
    }
    if (!isActiveAndEnabled()) {
        Log::Warning("cannot play the disabled audio source on \"" + sceneObject().name + "\"");
        return;
    }
    if (oneShot->samples() == 0) return;
    // The scale has no upper limit. A negative or NaN one makes a silent voice that still runs its
    // length.
    voices_.push_back({std::move(oneShot), 0, std::isnan(volumeScale) ? 0.0f : std::fmax(0.0f, volumeScale), false});
    Service().Track(this);
}

bool AudioSource::isPlaying() const { return !paused_ && !voices_.empty(); }

float AudioSource::time() const {
    // Measured in the clip's own seconds, so at pitch 2 it runs twice as fast as real time.
    // One-shots are not counted.
    for (const auto& v : voices_)
        if (v.main) return static_cast<float>(v.position / v.clip->frequency());
    return 0;
}

void AudioSource::SetTime(float seconds) {
    for (auto& v : voices_)
        if (v.main) {
            double s = std::isnan(seconds) ? 0.0 : static_cast<double>(seconds) * v.clip->frequency();
            // Seeking to 5 s in a 2 s clip lands on its end, where the next Settle wraps a loop or
            // drops the voice. Without a main voice nothing is remembered, so seek after Play.
            v.position = std::clamp(s, 0.0, static_cast<double>(v.clip->samples()));
        }
}

float AudioSource::EffectiveGain() const {
    // Muting changes the gain alone; voices keep advancing and finish on time.
    if (mute) return 0;
    float g = std::isnan(volume) ? 0.0f : Scalar::Clamp01(volume);
    if (outputAudioMixerGroup) g *= outputAudioMixerGroup->EffectiveGain();
    return g * Audio::masterVolume();
}

void AudioSource::OnEnable() {
    if (playOnEnable && clip) Play();
}

// Drops one-shots too, so enabling again starts the clip from its beginning, if playOnEnable is
// set, rather than resuming.
void AudioSource::OnDisable() { Stop(); }

}  // namespace engine
