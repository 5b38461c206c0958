/*
 * Makes clips of interleaved float samples from audio files, encoded bytes in memory or a computed
 * sine. LoadFile and FromEncoded differ in how they open the libsndfile handle; both pass it to
 * Decode, which reads it out and closes it. Decoded and computed samples alike end in Create, the
 * one place that checks the format and fills the clip.
 */
#include "platform/engine/media/AudioClip.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "platform/engine/core/Log.h"
#include "platform/engine/core/Math.h"

namespace engine {
namespace {
// About 20 minutes of stereo at 48 kHz: more is not a sound effect or a music loop.
constexpr size_t kMaxSamples = size_t{1} << 27;

// Read position over bytes owned by the caller, handed to the callbacks below as their user
// pointer. The bytes and this struct must outlive the open handle; FromEncoded ensures that
// because Decode closes it before returning.
struct MemoryFile {
    const std::vector<uint8_t>& bytes;
    sf_count_t offset = 0;
};
sf_count_t MemLength(void* user) { return static_cast<sf_count_t>(static_cast<MemoryFile*>(user)->bytes.size()); }
sf_count_t MemSeek(sf_count_t offset, int whence, void* user) {
    auto* m = static_cast<MemoryFile*>(user);
    sf_count_t size = static_cast<sf_count_t>(m->bytes.size());
    sf_count_t base = whence == SEEK_CUR ? m->offset : whence == SEEK_END ? size : 0;
    // Keeps the offset within 0 .. size, which MemRead relies on. In 100 bytes, SEEK_END with -10
    // gives 90, and with +10 gives 100.
    m->offset = std::clamp<sf_count_t>(base + offset, 0, size);
    return m->offset;
}
sf_count_t MemRead(void* out, sf_count_t count, void* user) {
    auto* m = static_cast<MemoryFile*>(user);
    sf_count_t left = static_cast<sf_count_t>(m->bytes.size()) - m->offset;
    // Reads short at the end: at offset 90 of 100 bytes, a request for 4096 returns 10 and the
    // next returns 0.
    sf_count_t n = std::min(count, std::max<sf_count_t>(left, 0));
    if (n > 0) std::memcpy(out, m->bytes.data() + m->offset, static_cast<size_t>(n));
    m->offset += n;
    return n;
}
// The handle is opened for reading, so this only fills its place in the callback table.
sf_count_t MemWrite(const void*, sf_count_t, void*) { return 0; }
sf_count_t MemTell(void* user) { return static_cast<MemoryFile*>(user)->offset; }

// Takes over the handle and closes it on every path once it is not null.
std::shared_ptr<AudioClip> Decode(SNDFILE* file, const SF_INFO& info, const std::string& name) {
    if (!file) return nullptr;
    std::vector<float> data;
    if (info.channels > 0 && info.samplerate > 0) {
        std::vector<float> chunk(4096 * static_cast<size_t>(info.channels));
        sf_count_t got;
        while ((got = sf_readf_float(file, chunk.data(), 4096)) > 0) {
            // The library counts frames, not floats: 4096 stereo frames are 8192 values. The last
            // read may be shorter, so only what was read is copied.
            data.insert(data.end(), chunk.begin(), chunk.begin() + got * info.channels);
            // Checked after each chunk, so the data passes the limit by at most one chunk before
            // loading stops.
            if (data.size() > kMaxSamples) {
                Log::Error("audio \"" + name + "\" is too long to load");
                sf_close(file);
                return nullptr;
            }
        }
    }
    sf_close(file);
    // A channel count or rate of zero skips the reading above and is refused by Create.
    return AudioClip::Create(name, info.channels, info.samplerate, std::move(data));
}
}  // namespace

std::shared_ptr<AudioClip> AudioClip::Create(std::string name, int channels, int frequency, std::vector<float> interleaved) {
    if (channels < 1 || channels > 8 || frequency < 1000 || frequency > 384000) {
        Log::Error("audio clip \"" + name + "\": unsupported format (" + std::to_string(channels) + " channels, " +
                   std::to_string(frequency) + " Hz)");
        return nullptr;
    }
    auto clip = std::make_shared<AudioClip>();
    clip->name = std::move(name);
    clip->channels_ = channels;
    clip->frequency_ = frequency;
    // Seven samples in stereo become six. The channel check above also keeps this from dividing by
    // zero.
    interleaved.resize(interleaved.size() - interleaved.size() % channels);  // whole frames only
    clip->data_ = std::move(interleaved);
    return clip;
}

std::shared_ptr<AudioClip> AudioClip::Tone(std::string name, float hertz, float seconds, float amplitude, int frequency) {
    // Half a second at 44100 Hz gives 22050 samples; a length of zero or less gives an empty clip,
    // not null.
    size_t n = seconds > 0 ? static_cast<size_t>(std::lround(seconds * frequency)) : 0;
    std::vector<float> data(n);
    for (size_t i = 0; i < n; ++i)
        data[i] = amplitude * std::sin(2.0f * Scalar::PI * hertz * static_cast<float>(i) / static_cast<float>(frequency));
    return Create(std::move(name), 1, frequency, std::move(data));
}

std::shared_ptr<AudioClip> AudioClip::LoadFile(const std::string& filePath) {
    SF_INFO info{};
    SNDFILE* file = sf_open(filePath.c_str(), SFM_READ, &info);
    if (!file) {
        // There is no handle after a failed open, so the library is asked with null for its last
        // open error.
        Log::Error("cannot decode audio " + filePath + ": " + sf_strerror(nullptr));
        return nullptr;
    }
    return Decode(file, info, std::filesystem::path(filePath).stem().string());
}

std::shared_ptr<AudioClip> AudioClip::FromEncoded(const std::vector<uint8_t>& bytes, std::string name) {
    MemoryFile mem{bytes};
    SF_VIRTUAL_IO io{MemLength, MemSeek, MemRead, MemWrite, MemTell};
    SF_INFO info{};
    SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, &mem);
    if (!file) {
        Log::Error("cannot decode audio \"" + name + "\": " + sf_strerror(nullptr));
        return nullptr;
    }
    return Decode(file, info, name);
}

}  // namespace engine
