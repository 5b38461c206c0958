#pragma once
// Sound data: interleaved float samples in -1 .. 1. Loaded from WAV, OGG, FLAC or MP3 files
// (resources ".wav", ".ogg", ".flac", ".mp3") or made in code.
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/core/Asset.h"

namespace engine {

class AudioClip : public Asset {
public:
    std::string name;
    int channels() const { return channels_; }
    int frequency() const { return frequency_; }
    int samples() const { return channels_ ? static_cast<int>(data_.size() / channels_) : 0; }  // per channel
    float length() const { return frequency_ ? static_cast<float>(samples()) / frequency_ : 0.0f; }
    const std::vector<float>& data() const { return data_; }

    // A clip from interleaved samples; null (with a log line) for bad channel counts or rates.
    static std::shared_ptr<AudioClip> Create(std::string name, int channels, int frequency, std::vector<float> interleaved);
    // A sine tone, for generated sounds and tests.
    static std::shared_ptr<AudioClip> Tone(std::string name, float hertz, float seconds, float amplitude = 0.5f,
                                           int frequency = 44100);
    // Decodes an audio file; null (and an error line with the reason) when it cannot.
    static std::shared_ptr<AudioClip> LoadFile(const std::string& filePath);
    static std::shared_ptr<AudioClip> FromEncoded(const std::vector<uint8_t>& bytes, std::string name = {});

private:
    int channels_ = 0;
    int frequency_ = 0;
    std::vector<float> data_;
};

}  // namespace engine
