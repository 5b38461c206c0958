// Desktop video decoding with FFmpeg, on the main thread: the file is opened and probed in
// the first Poll, pictures are decoded forward to the player's time and converted to RGBA
// at the target's size.
#include "platform/engine/media/VideoDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/engine/media/Texture.h"

namespace engine {

struct VideoDecoder::Impl {
    Status status = Status::Closed;
    std::string path;
    std::string error;
    double length = 0;
    double fps = 0;
    long frames = 0;
    int width = 0, height = 0;

    AVFormatContext* format = nullptr;
    AVCodecContext* decoder = nullptr;
    SwsContext* scaler = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    int stream = -1;
    double timeBase = 0;
    double framePts = -1;  // of the frame in `frame`, seconds
    bool haveFrame = false;
    bool endOfStream = false;
    double shownPts = -2;  // of the frame last written to a texture
    RenderTexture* shownOn = nullptr;
    std::vector<uint8_t> rgba;

    ~Impl() { Close(); }

    void Close() {
        if (scaler) sws_freeContext(scaler);
        scaler = nullptr;
        if (frame) av_frame_free(&frame);
        if (packet) av_packet_free(&packet);
        if (decoder) avcodec_free_context(&decoder);
        if (format) avformat_close_input(&format);
        stream = -1;
        haveFrame = false;
        endOfStream = false;
        framePts = -1;
        shownPts = -2;
        shownOn = nullptr;
    }

    static std::string AvError(int code) {
        char text[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(code, text, sizeof text);
        return text;
    }

    // Opens and probes the file and decodes its first frame; the reason on failure.
    std::string OpenNow() {
        AVDictionary* options = nullptr;
        // Local files only: no network, pipes or protocol chains named inside a file.
        av_dict_set(&options, "protocol_whitelist", "file", 0);
        int rc = avformat_open_input(&format, path.c_str(), nullptr, &options);
        av_dict_free(&options);
        if (rc < 0) return "cannot open " + path + ": " + AvError(rc);
        if ((rc = avformat_find_stream_info(format, nullptr)) < 0) return "cannot read " + path + ": " + AvError(rc);
        const AVCodec* codec = nullptr;
        stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
        if (stream < 0 || !codec) return path + " has no video stream that can be decoded";
        AVStream* s = format->streams[stream];
        decoder = avcodec_alloc_context3(codec);
        if (!decoder) return "out of memory";
        if ((rc = avcodec_parameters_to_context(decoder, s->codecpar)) < 0)
            return "bad codec parameters in " + path + ": " + AvError(rc);
        if ((rc = avcodec_open2(decoder, codec, nullptr)) < 0) return "cannot start the decoder for " + path + ": " + AvError(rc);
        if (decoder->width <= 0 || decoder->height <= 0) return path + " has no picture size";
        if (decoder->width > 8192 || decoder->height > 8192)
            return path + " is " + std::to_string(decoder->width) + "x" + std::to_string(decoder->height) +
                   ", larger than a video surface can be";
        width = decoder->width;
        height = decoder->height;
        timeBase = av_q2d(s->time_base);
        AVRational rate = av_guess_frame_rate(format, s, nullptr);
        fps = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0;
        if (s->duration != AV_NOPTS_VALUE && s->duration > 0) length = s->duration * timeBase;
        else if (format->duration != AV_NOPTS_VALUE && format->duration > 0)
            length = static_cast<double>(format->duration) / AV_TIME_BASE;
        else length = 0;
        frames = s->nb_frames > 0 ? static_cast<long>(s->nb_frames) : static_cast<long>(std::lround(length * fps));
        frame = av_frame_alloc();
        packet = av_packet_alloc();
        if (!frame || !packet) return "out of memory";
        if (!DecodeNext()) return path + " holds no decodable picture";
        if (length <= 0 && fps > 0 && frames > 0) length = frames / fps;
        return {};
    }

    // Decodes the next picture into `frame`; false at the end of the stream.
    bool DecodeNext() {
        while (true) {
            int rc = avcodec_receive_frame(decoder, frame);
            if (rc == 0) {
                int64_t ts = frame->best_effort_timestamp;
                framePts = ts == AV_NOPTS_VALUE ? framePts + (fps > 0 ? 1 / fps : 0) : ts * timeBase;
                haveFrame = true;
                return true;
            }
            if (rc == AVERROR_EOF) {
                endOfStream = true;
                return false;
            }
            if (rc != AVERROR(EAGAIN)) return false;
            rc = av_read_frame(format, packet);
            if (rc < 0) {
                avcodec_send_packet(decoder, nullptr);  // drain what the decoder still holds
                continue;
            }
            if (packet->stream_index == stream) avcodec_send_packet(decoder, packet);
            av_packet_unref(packet);
        }
    }

    // Jumps to the last key frame at or before t and decodes from there.
    void SeekTo(double t) {
        if (!format) return;
        int64_t target = timeBase > 0 ? static_cast<int64_t>(t / timeBase) : 0;
        av_seek_frame(format, stream, target, AVSEEK_FLAG_BACKWARD);
        avcodec_flush_buffers(decoder);
        endOfStream = false;
        haveFrame = false;
        framePts = -1;
        DecodeNext();
    }

    // Decodes forward until the frame on screen at time t.
    void DecodeUpTo(double t) {
        if (!format) return;
        // Backwards, or far ahead: seek rather than decode every frame on the way.
        if (!haveFrame || t + 1e-6 < framePts || t > framePts + 1.0) SeekTo(t);
        double half = fps > 0 ? 0.5 / fps : 0;
        while (!endOfStream && (!haveFrame || framePts + half < t)) {
            // Peek: keep the current picture if the next one is still in the future.
            if (!DecodeNext()) break;
        }
    }

    void Show(RenderTexture& target) {
        if (!haveFrame || !frame->data[0]) return;
        if (shownOn == &target && shownPts == framePts && target.IsCreated()) return;
        int w = target.requestedWidth() > 0 ? target.requestedWidth() : width;
        int h = target.requestedHeight() > 0 ? target.requestedHeight() : height;
        scaler = sws_getCachedContext(scaler, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), w, h,
                                      AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!scaler) return;
        rgba.resize(static_cast<size_t>(w) * h * 4);
        uint8_t* dst[4] = {rgba.data(), nullptr, nullptr, nullptr};
        int stride[4] = {w * 4, 0, 0, 0};
        sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, dst, stride);
        target.Write(w, h, rgba.data());
        shownOn = &target;
        shownPts = framePts;
    }
};

VideoDecoder::VideoDecoder() : impl_(std::make_unique<Impl>()) {}
VideoDecoder::~VideoDecoder() = default;

void VideoDecoder::Open(const std::string& path) {
    impl_->Close();
    impl_->path = path;
    impl_->error.clear();
    impl_->status = Status::Opening;
}

VideoDecoder::Status VideoDecoder::Poll() {
    auto& d = *impl_;
    if (d.status == Status::Opening) {
        d.error = d.OpenNow();
        d.status = d.error.empty() ? Status::Ready : Status::Failed;
        if (d.status == Status::Failed) d.Close();
    }
    return d.status;
}

const std::string& VideoDecoder::error() const { return impl_->error; }
int VideoDecoder::width() const { return impl_->width; }
int VideoDecoder::height() const { return impl_->height; }
double VideoDecoder::length() const { return impl_->length; }
double VideoDecoder::frameRate() const { return impl_->fps; }
long VideoDecoder::frameCount() const { return impl_->frames; }

void VideoDecoder::ShowFirstPicture(RenderTexture& target) { impl_->Show(target); }

void VideoDecoder::ShowAt(double t, RenderTexture& target) {
    impl_->DecodeUpTo(t);
    impl_->Show(target);
}

bool VideoDecoder::hasPicture() const { return impl_->shownOn != nullptr; }
void VideoDecoder::Rewind() { impl_->SeekTo(0); }
void VideoDecoder::SetPlaying(bool) {}  // decodes only on demand, at the player's time

void VideoDecoder::Close() {
    impl_->Close();
    impl_->status = Status::Closed;
}

}  // namespace engine
