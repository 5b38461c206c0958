/*
 * Builds small sounds in memory, plays them through audio sources and checks what reaches a
 * recording sink. Sound is loaded or generated as a clip, given to a source, shaped by its volume,
 * mute and mixer group, and written to the sink installed with Audio::SetSink as Step moves the
 * engine forward. Because every Step adds a known slice of time, positions and sample counts can
 * be checked by arithmetic. The sinks are locals of the test bodies, so the fixture detaches them
 * at teardown. Other tests check that damaged audio data and inconsistent mixer descriptions give
 * null and a log line.
 */
#include <cmath>
#include <cstring>

#include <nlohmann/json.hpp>

#include "platform/engine/core/ComponentType.h"
#include "platform/engine/core/Engine.h"
#include "platform/engine/core/Resources.h"
#include "platform/engine/core/Time.h"
#include "platform/engine/media/AudioClip.h"
#include "platform/engine/media/AudioMixer.h"
#include "platform/engine/media/AudioSink.h"
#include "platform/engine/media/AudioSource.h"
#include "tests/platform/engine/media/MediaFixture.h"

namespace mediatest {
namespace {
using namespace engine;

// A 16-bit PCM WAV file of a square wave.
std::vector<uint8_t> Wav(int channels, int rate, int frames) {
    std::vector<uint8_t> out;
    // Both helpers write the low byte first, whatever the host's byte order, as RIFF files need.
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    auto u16 = [&](uint16_t v) {
        out.push_back(static_cast<uint8_t>(v));
        out.push_back(static_cast<uint8_t>(v >> 8));
    };
    uint32_t dataBytes = static_cast<uint32_t>(frames * channels * 2);
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size leaves out its own 8-byte header: 4 bytes of WAVE, 24 of the format chunk and
    // 8 of the data chunk header make 36, plus the samples.
    u32(36 + dataBytes);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    u32(16);
    u16(1);
    u16(static_cast<uint16_t>(channels));
    u32(static_cast<uint32_t>(rate));
    u32(static_cast<uint32_t>(rate * channels * 2));
    u16(static_cast<uint16_t>(channels * 2));
    u16(16);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    u32(dataBytes);
    // All channels of a frame get the same value, and the sign flips every 10 frames. 16384 is
    // half of the 16-bit full scale, so it decodes to 0.5.
    for (int i = 0; i < frames * channels; ++i) u16(static_cast<uint16_t>((i / channels) % 20 < 10 ? 16384 : -16384));
    return out;
}

// Keeps all it is given as interleaved stereo, two floats per frame. The argument of Rms is
// therefore an index into the floats, not a frame number, and with nothing recorded after it the
// result is 0.
struct CaptureSink : AudioSink {
    std::vector<float> samples;
    void Write(const float* s, size_t frames) override { samples.insert(samples.end(), s, s + frames * 2); }
    double Rms(size_t from = 0) const {
        double sum = 0;
        for (size_t i = from; i < samples.size(); ++i) sum += samples[i] * samples[i];
        return samples.size() > from ? std::sqrt(sum / static_cast<double>(samples.size() - from)) : 0;
    }
};

class AudioTest : public MediaTest {
protected:
    AudioSource* MakeSource(std::shared_ptr<AudioClip> clip) {
        SceneObject* o = SceneObject::Create("Speaker");
        auto* s = o->AddComponent<AudioSource>();
        // With this off, enabling does not start playback, so a test decides itself when sound
        // begins.
        s->playOnEnable = false;
        s->clip = std::move(clip);
        return s;
    }
    void TearDown() override {
        // A test's sink has already gone out of scope here, so the engine has to let go of the
        // pointer before the base teardown runs.
        Audio::SetSink(nullptr);
        MediaTest::TearDown();
    }
};

TEST_F(AudioTest, ClipsLoadFromWavAndOggAndBadDataIsRefused) {
    WriteBytes(Asset("Sounds/Click.wav"), Wav(2, 22050, 2205));
    auto wav = Resources::Load<AudioClip>("Sounds/Click");
    ASSERT_TRUE(wav);
    EXPECT_EQ(wav->channels(), 2);
    EXPECT_EQ(wav->frequency(), 22050);
    // samples() counts frames, not values across channels: 2205 frames at 22050 Hz give the 0.1 s
    // below.
    EXPECT_EQ(wav->samples(), 2205);
    EXPECT_NEAR(wav->length(), 0.1f, 1e-6);
    EXPECT_NEAR(wav->data()[0], 0.5f, 1e-4);
    // In stereo, index 20 is the left value of frame 10, the first one of the negative half.
    EXPECT_NEAR(wav->data()[20], -0.5f, 1e-4);

    auto fromBytes = AudioClip::FromEncoded(Wav(1, 8000, 800), "bytes");
    ASSERT_TRUE(fromBytes);
    EXPECT_EQ(fromBytes->samples(), 800);

    // One buffer is empty, the other ends inside the RIFF header.
    for (const auto& bad : {std::vector<uint8_t>{}, std::vector<uint8_t>{'R', 'I', 'F', 'F', 1, 2, 3}}) {
        Log::StartCapture();
        EXPECT_EQ(AudioClip::FromEncoded(bad, "bad"), nullptr);
        EXPECT_TRUE(Log::CapturedContains("cannot decode audio \"bad\""));
    }

    auto ogg = Asset("Sounds/Music.ogg");
    // This part comes last because a skip leaves the test at once; the WAV checks have run by
    // then.
    if (!Ffmpeg("-f lavfi -i sine=frequency=440:duration=0.5 -c:a libvorbis", ogg)) GTEST_SKIP() << "no ffmpeg with vorbis";
    auto music = Resources::Load<AudioClip>("Sounds/Music");
    ASSERT_TRUE(music);
    EXPECT_NEAR(music->length(), 0.5f, 0.01f);
}

TEST_F(AudioTest, SourcesKeepRealTimeWhateverTheTimeScale) {
    auto clip = AudioClip::Tone("beep", 440, 1.0f);
    AudioSource* s = MakeSource(clip);
    Time::SetTimeScale(0.05f);
    s->Play();
    EXPECT_TRUE(s->isPlaying());
    // 30 steps of 1/60 s are 0.5 s of real time; following the scaled clock, the position would be
    // only 0.025 s.
    Step(30);
    EXPECT_NEAR(s->time(), 0.5f, 1e-3);
    s->Pause();
    EXPECT_FALSE(s->isPlaying());
    Step(30);
    EXPECT_NEAR(s->time(), 0.5f, 1e-3);
    s->UnPause();
    // 30 + 29 steps reach 0.983 s of the one-second clip, and two more pass its end, which stops
    // the source and rewinds it.
    Step(29);
    EXPECT_TRUE(s->isPlaying());
    Step(2);
    EXPECT_FALSE(s->isPlaying());  // a second of sound has passed
    EXPECT_EQ(s->time(), 0);

    s->loop = true;
    s->Play();
    // 1.5 s into a looping one-second clip wraps round to 0.5 s.
    Step(90);
    EXPECT_TRUE(s->isPlaying());
    EXPECT_NEAR(s->time(), 0.5f, 1e-3);
    s->SetTime(0.25f);
    EXPECT_NEAR(s->time(), 0.25f, 1e-4);
    s->Stop();
    EXPECT_FALSE(s->isPlaying());
    EXPECT_EQ(s->time(), 0);

    // One-shots play beside the clip and keep the source playing while they last.
    s->loop = false;
    s->PlayOneShot(AudioClip::Tone("blip", 880, 0.1f));
    EXPECT_TRUE(s->isPlaying());
    EXPECT_EQ(s->time(), 0);
    // The blip lasts 6 steps, so 7 outlast it. time() follows the clip alone and stays 0
    // meanwhile.
    Step(7);
    EXPECT_FALSE(s->isPlaying());

    // A disabled source stops and cannot be played.
    s->Play();
    s->SetEnabled(false);
    EXPECT_FALSE(s->isPlaying());
    s->Play();
    EXPECT_FALSE(s->isPlaying());
    EXPECT_TRUE(Log::CapturedContains("cannot play the disabled audio source"));
    // Enabling with playOnEnable starts it again.
    s->playOnEnable = true;
    s->SetEnabled(true);
    EXPECT_TRUE(s->isPlaying());
}

TEST_F(AudioTest, TheSinkGetsExactlyTheFramesRealTimeAndTheMixerAttenuates) {
    auto mixerFile = Asset("Audio/Main.mixer.json");
    testsupport::WriteText(mixerFile, R"({
        "groups": [{"name": "Master"}, {"name": "Music", "parent": "Master"}, {"name": "SFX", "parent": "Master", "volume": -6}],
        "exposed": [{"name": "MusicVolume", "group": "Music"}, {"name": "SFXVolume", "group": "SFX"}]})");
    auto mixer = Resources::Load<AudioMixer>("Audio/Main");
    ASSERT_TRUE(mixer);
    // Starts at a value the mixer does not hold, so a GetFloat that left it untouched would fail
    // the check for -6.
    float db = 1;
    EXPECT_TRUE(mixer->GetFloat("SFXVolume", db));
    EXPECT_FLOAT_EQ(db, -6);
    EXPECT_FALSE(mixer->GetFloat("Nope", db));
    EXPECT_FALSE(mixer->SetFloat("Nope", 0));
    EXPECT_TRUE(mixer->SetFloat("MusicVolume", -200));  // limited to -80 dB
    EXPECT_TRUE(mixer->GetFloat("MusicVolume", db));
    EXPECT_FLOAT_EQ(db, -80);

    CaptureSink sink;
    Audio::SetSink(&sink);
    AudioSource* s = MakeSource(AudioClip::Tone("hum", 440, 10, 0.5f));
    s->loop = true;
    // The path is the mixer's resource path followed by the group name. The group belongs to the
    // mixer loaded above, so levels set there apply to this source.
    s->outputAudioMixerGroup = AudioMixer::LoadGroup("Audio/Main/Music");
    ASSERT_TRUE(s->outputAudioMixerGroup);
    s->Play();
    // 60 frames of 1/60 s and 7 of 1/7 s: exactly 2 s at 48 kHz, fractions carried over.
    Step(60);
    Step(7, 1.0 / 7.0);
    // 1/7 s is 6857.14 frames; dropping the fraction each time would give 47999 instead of 48000
    // for the seven steps.
    EXPECT_EQ(sink.samples.size(), 2u * 96000u);
    EXPECT_LT(sink.Rms(), 1e-6);  // -80 dB: silence

    struct Level {
        float db;
        double rms;
    };
    // The tone's amplitude is 0.5, and a sine's RMS is its amplitude over the square root of 2.
    // -6.0206 dB halves it; +20 dB multiplies it by 10, so the sink must receive values beyond 1
    // unclipped.
    const Level levels[] = {{0, 0.5 / std::sqrt(2.0)}, {-6.0206f, 0.25 / std::sqrt(2.0)}, {20, 5 / std::sqrt(2.0)}};
    for (const auto& k : levels) {
        mixer->SetFloat("MusicVolume", k.db);
        // Measures only what is written after the level change.
        size_t from = sink.samples.size();
        Step(30);
        EXPECT_NEAR(sink.Rms(from), k.rms, k.rms * 0.02) << k.db << " dB";
    }
    mixer->SetFloat("MusicVolume", 0);
    s->volume = 0.5f;
    EXPECT_NEAR(s->EffectiveGain(), 0.5f, 1e-5);
    s->outputAudioMixerGroup = AudioMixer::LoadGroup("Audio/Main/SFX");
    // The source's volume multiplies the group's gain: -6 dB is 10^(-6/20) = 0.501187, giving
    // about 0.2506.
    EXPECT_NEAR(s->EffectiveGain(), 0.5f * 0.501187f, 1e-4);
    EXPECT_TRUE(mixer->ClearFloat("SFXVolume"));
    s->mute = true;
    EXPECT_EQ(s->EffectiveGain(), 0);

    EXPECT_EQ(AudioMixer::LoadGroup("Audio/Main/Drums"), nullptr);
    EXPECT_TRUE(Log::CapturedContains("has no group \"Drums\""));

    // Scene data names the group by path; it reads back as the same group of the one mixer.
    const ComponentType* type = FindComponentType("AudioSource");
    ASSERT_NE(type, nullptr);
    ReadContext ctx;
    ReadFields(type->fields, Json{{"outputAudioMixerGroup", "Audio/Main/Music"}, {"volume", 0.25}}, s, ctx, "AudioSource", true);
    EXPECT_EQ(ctx.errors, 0);
    // Compares pointers: an equal group in a second copy of the mixer would not do.
    EXPECT_EQ(s->outputAudioMixerGroup.get(), mixer->FindGroup("Music"));
    WriteContext out;
    EXPECT_EQ(WriteFields(type->fields, s, out)["outputAudioMixerGroup"], "Audio/Main/Music");
    // The context still holds 0 errors from the read above, so any counted now come from this
    // missing mixer.
    ReadFields(type->fields, Json{{"outputAudioMixerGroup", "Audio/Nowhere/Music"}}, s, ctx, "AudioSource", true);
    EXPECT_GT(ctx.errors, 0);
}

// A device not heard yet (a browser's before the first touch): nothing is written, the music
// waits at its start so it is heard from the beginning, and a one-shot runs out unheard.
TEST_F(AudioTest, UntilTheDeviceIsHeardMusicWaitsAtItsStart) {
    struct QuietSink : CaptureSink {
        bool on = false;
        bool heard() const override { return on; }
    } sink;
    Audio::SetSink(&sink);
    AudioSource* music = MakeSource(AudioClip::Tone("tune", 440, 4));
    music->loop = true;
    music->Play();
    AudioSource* chime = MakeSource(AudioClip::Tone("chime", 880, 0.5f));
    chime->PlayOneShot(chime->clip);
    Step(60);
    EXPECT_TRUE(sink.samples.empty());
    EXPECT_EQ(music->time(), 0);
    EXPECT_TRUE(music->isPlaying());
    EXPECT_FALSE(chime->isPlaying());  // half a second passed unheard
    sink.on = true;
    Step(30);
    // Had the music run on during the silent second, it would stand at 1.5 s here.
    EXPECT_NEAR(music->time(), 0.5f, 1e-3);
    EXPECT_EQ(sink.samples.size(), 2u * 24000u);
    EXPECT_GT(sink.Rms(), 0.1);
}

TEST_F(AudioTest, MixerDescriptionsThatMakeNoSenseAreRefused) {
    // All of these parse as JSON, so the refusal comes from FromJson: not an object, no groups, a
    // repeated name, a parent listed after its child, an exposed name for an unknown group, and
    // exposed given as an object instead of a list.
    const char* cases[] = {
        R"([])",
        R"({"groups": []})",
        R"({"groups": [{"name": "A"}, {"name": "A"}]})",
        R"({"groups": [{"name": "A", "parent": "B"}, {"name": "B"}]})",
        R"({"groups": [{"name": "A"}], "exposed": [{"name": "V", "group": "Z"}]})",
        R"({"groups": [{"name": "A"}], "exposed": {"V": "A"}})",
    };
    for (const char* text : cases) {
        Log::StartCapture();
        EXPECT_EQ(AudioMixer::FromJson(Json::parse(text), "m"), nullptr) << text;
        EXPECT_TRUE(Log::CapturedContains("audio mixer \"m\": ")) << text;
    }
}

}  // namespace
}  // namespace mediatest
