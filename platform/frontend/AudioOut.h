#pragma once
// The engine's sound on the SDL audio device, fed from the frame loop through SDL's queue.
#include <cstdint>
#include <memory>

#include "platform/engine/media/AudioSink.h"

namespace frontend {

class AudioOut : public engine::AudioSink {
public:
    static std::unique_ptr<AudioOut> Open();  // null when there is no device
    ~AudioOut() override;
    int sampleRate() const override { return rate_; }
    int channels() const override { return 2; }
    void Write(const float* samples, size_t frames) override;
    bool heard() const override;

private:
    uint32_t device_ = 0;
    int rate_ = 48000;
};

}  // namespace frontend
