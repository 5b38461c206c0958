/*
 * Lets FFmpeg open a video that exists only in memory and reports its container, codec, size and
 * length, provided that one picture decodes. Read and Seek serve a Reader, a view of the bytes
 * with a position, as FFmpeg's input. ProbeVideo opens the container over it, picks a video
 * stream, collects the facts and then feeds packets to a decoder. The deleters hand each FFmpeg
 * object to its matching free function, so the early returns need no cleanup of their own.
 */
#include <algorithm>
#include <cstring>
#include <memory>

#include "server/console/Uploads.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

namespace console {
namespace {

// The bytes being probed, read through FFmpeg's I/O callbacks (no file is written).
struct Reader {
    std::string_view bytes;
    // Stays within 0 and bytes.size(): Seek refuses positions outside and Read advances by no more
    // than what is left, so the subtraction in Read cannot wrap.
    size_t at = 0;
};

int Read(void* opaque, uint8_t* buffer, int size) {
    auto* r = static_cast<Reader*>(opaque);
    size_t left = r->bytes.size() - r->at;
    // FFmpeg expects the end of input as this code; a return of 0 is not a valid end.
    if (left == 0) return AVERROR_EOF;
    size_t n = std::min(left, static_cast<size_t>(size));
    std::memcpy(buffer, r->bytes.data() + r->at, n);
    r->at += n;
    return static_cast<int>(n);
}

int64_t Seek(void* opaque, int64_t offset, int whence) {
    auto* r = static_cast<Reader*>(opaque);
    // FFmpeg may add this flag to whence; with it left in, the comparisons below would not match.
    whence &= ~AVSEEK_FORCE;
    // A question about the total length, which must not move the position.
    if (whence == AVSEEK_SIZE) return static_cast<int64_t>(r->bytes.size());
    int64_t base = whence == SEEK_CUR   ? static_cast<int64_t>(r->at)
                   : whence == SEEK_END ? static_cast<int64_t>(r->bytes.size())
                                        : 0;
    int64_t to = base + offset;
    // A refused seek leaves the position as it was. The end itself is allowed, and the next Read
    // reports it.
    if (to < 0 || to > static_cast<int64_t>(r->bytes.size())) return -1;
    r->at = static_cast<size_t>(to);
    return to;
}

struct IoDeleter {
    void operator()(AVIOContext* io) const {
        // FFmpeg may have replaced the buffer it was given, so the current one is freed through
        // the context, which does not free it itself.
        if (io) av_freep(&io->buffer);
        avio_context_free(&io);
    }
};
struct FormatDeleter {
    void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
};
struct CodecDeleter {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct PacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};

}  // namespace

std::optional<VideoFacts> ProbeVideo(std::string_view bytes, std::string& reason) {
    av_log_set_level(AV_LOG_QUIET);  // a hostile file's complaints are not the server's log
    Reader reader{bytes, 0};
    constexpr int kBuffer = 64 * 1024;
    auto* buffer = static_cast<unsigned char*>(av_malloc(kBuffer));
    if (!buffer) {
        reason = "out of memory";
        return std::nullopt;
    }
    std::unique_ptr<AVIOContext, IoDeleter> io(avio_alloc_context(buffer, kBuffer, 0, &reader, Read, nullptr, Seek));
    if (!io) {
        av_free(buffer);
        reason = "out of memory";
        return std::nullopt;
    }
    AVFormatContext* raw = avformat_alloc_context();
    if (!raw) {
        reason = "out of memory";
        return std::nullopt;
    }
    raw->pb = io.get();
    // Marks the I/O context as the caller's, so closing the input leaves it to IoDeleter.
    raw->flags |= AVFMT_FLAG_CUSTOM_IO;
    if (avformat_open_input(&raw, nullptr, nullptr, nullptr) < 0) {  // frees `raw` on failure
        reason = "not a video file FFmpeg can read";
        return std::nullopt;
    }
    // Declared after io and therefore destroyed before it, while the I/O context it points to
    // still exists.
    std::unique_ptr<AVFormatContext, FormatDeleter> format(raw);
    if (avformat_find_stream_info(format.get(), nullptr) < 0) {
        reason = "its streams cannot be read";
        return std::nullopt;
    }
    int index = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0) {
        reason = "it holds no video stream";
        return std::nullopt;
    }
    AVStream* stream = format->streams[index];
    VideoFacts facts;
    facts.container = format->iformat->name ? format->iformat->name : "";
    facts.codec = avcodec_get_name(stream->codecpar->codec_id);
    facts.width = stream->codecpar->width;
    facts.height = stream->codecpar->height;
    // The container counts in AV_TIME_BASE units, so 12500000 is 12.5 s; a stream counts in its
    // own time base. With neither known, seconds stays 0.
    if (format->duration > 0) facts.seconds = static_cast<double>(format->duration) / AV_TIME_BASE;
    else if (stream->duration > 0) facts.seconds = static_cast<double>(stream->duration) * av_q2d(stream->time_base);

    // The first picture must decode: a valid header over garbage is not a video.
    const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!decoder) {
        reason = "no decoder for its " + facts.codec + " video";
        return std::nullopt;
    }
    std::unique_ptr<AVCodecContext, CodecDeleter> codec(avcodec_alloc_context3(decoder));
    if (!codec || avcodec_parameters_to_context(codec.get(), stream->codecpar) < 0 ||
        avcodec_open2(codec.get(), decoder, nullptr) < 0) {
        reason = "its " + facts.codec + " video cannot be opened";
        return std::nullopt;
    }
    std::unique_ptr<AVPacket, PacketDeleter> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameDeleter> frame(av_frame_alloc());
    bool decoded = false;
    // A decoder may want several packets before it gives a picture, so a failed receive just goes
    // on. The limit of 200 counts packets of other streams, such as audio, too.
    for (int packets = 0; !decoded && packets < 200 && av_read_frame(format.get(), packet.get()) >= 0; ++packets) {
        if (packet->stream_index == index && avcodec_send_packet(codec.get(), packet.get()) >= 0)
            decoded = avcodec_receive_frame(codec.get(), frame.get()) >= 0;
        av_packet_unref(packet.get());
    }
    // A null packet drains the decoder, which may still hold the only picture of a short clip.
    if (!decoded && avcodec_send_packet(codec.get(), nullptr) >= 0)
        decoded = avcodec_receive_frame(codec.get(), frame.get()) >= 0;
    if (!decoded) {
        reason = "its first picture does not decode";
        return std::nullopt;
    }
    return facts;
}

}  // namespace console
