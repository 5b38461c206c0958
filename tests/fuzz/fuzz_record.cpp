// The record reader on any bytes: it either refuses with a reason or gives a record whose
// frames run on from 1, and whose frames encode and read back to the same bytes.
#include <cstdint>
#include <string>

#include "platform/replay/Record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    replay::Record record;
    std::string error;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (!replay::ReadRecord(bytes, record, error)) {
        if (error.empty()) __builtin_trap();
        return 0;
    }
    for (size_t i = 0; i < record.frames.size(); ++i)
        if (record.frames[i].number != static_cast<int>(i) + 1) __builtin_trap();
    (void)replay::Describe(record);
    using replay::encode::ChunkKind;
    std::string again(replay::kMagic);
    again += replay::encode::Chunk(ChunkKind::Header, replay::encode::HeaderPayload(record.header));
    for (const auto& [digest, blob] : record.blobs)
        again += replay::encode::Chunk(ChunkKind::Blob, replay::encode::BlobPayload(digest, blob));
    double dt = -1;
    for (const auto& f : record.frames) {
        again += replay::encode::Chunk(ChunkKind::Frame, replay::encode::FramePayload(f, dt));
        dt = f.dt;
    }
    replay::Record back;
    if (!replay::ReadRecord(again, back, error)) __builtin_trap();
    if (back.frames.size() != record.frames.size()) __builtin_trap();
    for (size_t i = 0; i < back.frames.size(); ++i)
        if (replay::encode::FramePayload(back.frames[i]) != replay::encode::FramePayload(record.frames[i])) __builtin_trap();
    return 0;
}
