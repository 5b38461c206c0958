/*
 * Opens a stereo float device through SDL and pushes the engine's samples into its queue, dropping
 * blocks when too much is already waiting.
 */
#include "platform/frontend/AudioOut.h"

#include <SDL.h>

#include "platform/engine/core/Log.h"
#include "platform/frontend/PhoneHabits.h"

namespace frontend {

std::unique_ptr<AudioOut> AudioOut::Open() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        engine::Log::Warning(std::string("no sound: ") + SDL_GetError());
        return nullptr;
    }
    SDL_AudioSpec want{}, have{};
    want.freq = 48000;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 1024;
    auto out = std::unique_ptr<AudioOut>(new AudioOut());
    // Only the rate may differ from the request; SDL converts format and channels, so Write can
    // count on stereo floats.
    out->device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (!out->device_) {
        engine::Log::Warning(std::string("no sound device: ") + SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    out->rate_ = have.freq;
    // SDL opens a device paused; nothing plays until this call.
    SDL_PauseAudioDevice(out->device_, 0);
    return out;
}

AudioOut::~AudioOut() {
    if (device_) SDL_CloseAudioDevice(device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool AudioOut::heard() const { return SoundHeard(); }

void AudioOut::Write(const float* samples, size_t frames) {
    // Keep at most a fifth of a second queued, so a stalled frame loop never builds latency.
    const Uint32 limit = static_cast<Uint32>(rate_ / 5 * 2 * sizeof(float));
    // At 48000 Hz the limit is 76800 bytes; above it the whole block is dropped.
    if (SDL_GetQueuedAudioSize(device_) > limit) return;
    SDL_QueueAudio(device_, samples, static_cast<Uint32>(frames * 2 * sizeof(float)));
}

}  // namespace frontend
