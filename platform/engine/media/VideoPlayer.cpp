#include "platform/engine/media/VideoPlayer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <cmath>

#include "platform/engine/core/Engine.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/core/SceneObject.h"
#include "platform/engine/core/Time.h"

namespace engine {

struct VideoPlayer::State {
    enum class Phase { Idle, Preparing, Prepared, Failed };
    Phase phase = Phase::Idle;
    bool playRequested = false;
    bool playing = false;
    bool paused = false;
    bool notifyPrepared = false;  // Prepare() on a prepared player: tell the subscribers again
    std::string openedUrl;        // what the open file was prepared from
    double time = 0;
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
    std::shared_ptr<RenderTexture> ownTexture;
    std::vector<uint8_t> rgba;

    ~State() { Close(); }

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
    }

    static std::string AvError(int code) {
        char text[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(code, text, sizeof text);
        return text;
    }

    // Opens and probes the file and decodes its first frame; the reason on failure.
    std::string Open(const std::string& url) {
        Close();
        openedUrl = url;
        std::string path = url;
        if (path.rfind("file://", 0) == 0) path = path.substr(7);
        if (path.empty()) return "no video URL is set";
        if (path.find("://") != std::string::npos) return "only local video files are supported: " + url;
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

    void Rewind() { SeekTo(0); }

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

namespace {
// Prepares and advances every video player in FramePhase::Update.
struct VideoService : EngineService {
    std::vector<Ref<VideoPlayer>> players;
    void Track(VideoPlayer* p) {
        for (auto& r : players)
            if (r == p) return;
        players.push_back(p);
    }
    void OnPhase(FramePhase phase) override {
        if (phase != FramePhase::Update) return;
        std::erase_if(players, [](const Ref<VideoPlayer>& r) { return !r; });
        auto list = players;  // callbacks may add players
        for (auto& r : list)
            if (VideoPlayer* p = r.Get()) Tick(*p);
    }
    static void Tick(VideoPlayer& p);
};
VideoService& Videos() { return Engine::Current().Service<VideoService>(); }
using Phase = VideoPlayer::State::Phase;
}  // namespace

void VideoService::Tick(VideoPlayer& p) {
    Ref<VideoPlayer> self(&p);  // a callback may destroy the player
    auto& s = p.state();
    if (s.phase == Phase::Preparing) {
        std::string error = s.Open(p.url);
        if (!error.empty()) {
            s.Close();
            s.phase = Phase::Failed;
            s.playRequested = false;
            Log::Error("video player on \"" + p.sceneObject().name + "\": " + error);
            p.errorReceived.Raise(&p, error);
            return;
        }
        s.phase = Phase::Prepared;
        s.time = 0;
        if (p.targetTexture) s.Show(*p.targetTexture);
        p.prepareCompleted.Raise(&p);
        if (!self) return;
        if (s.playRequested && s.phase == Phase::Prepared) {
            s.playRequested = false;
            s.playing = true;
            s.paused = false;
            p.started.Raise(&p);
            if (!self) return;
        }
        return;  // playback advances from the next frame
    }
    if (s.phase == Phase::Prepared && s.notifyPrepared) {
        s.notifyPrepared = false;
        p.prepareCompleted.Raise(&p);
        if (!self) return;
    }
    if (s.phase != Phase::Prepared || !s.playing || s.paused) return;
    double dt = p.timeUpdateMode == VideoTimeUpdateMode::GameTime ? Time::deltaTime() : Time::unscaledDeltaTime();
    s.time += dt;
    if (s.length > 0 && s.time >= s.length) {
        if (p.isLooping) {
            s.time = std::fmod(s.time, s.length);
            s.Rewind();
        } else {
            s.time = s.length;
            s.playing = false;
        }
        p.loopPointReached.Raise(&p);
        if (!self) return;
    }
    if (p.targetTexture && s.phase == Phase::Prepared) {
        s.DecodeUpTo(s.time);
        s.Show(*p.targetTexture);
    }
}

VideoPlayer::VideoPlayer() : state_(std::make_unique<State>()) {}
VideoPlayer::~VideoPlayer() = default;

void VideoPlayer::Fields(FieldList<VideoPlayer>& f) {
    f.Add("source", &VideoPlayer::source)
        .Add("url", &VideoPlayer::url)
        .Add("playOnEnable", &VideoPlayer::playOnEnable)
        .Add("isLooping", &VideoPlayer::isLooping)
        .Add("timeUpdateMode", &VideoPlayer::timeUpdateMode)
        .Add("targetTexture", &VideoPlayer::targetTexture);
}

void VideoPlayer::Prepare() {
    auto& s = *state_;
    if (s.phase == Phase::Preparing) return;
    if (s.phase == Phase::Prepared && s.openedUrl == url) {
        s.notifyPrepared = true;
        Videos().Track(this);
        return;
    }
    s.Close();
    s.playing = s.paused = false;
    s.phase = Phase::Preparing;
    s.time = 0;
    s.length = 0;
    Videos().Track(this);
}

void VideoPlayer::Play() {
    auto& s = *state_;
    if (s.phase == Phase::Prepared && s.openedUrl == url) {
        bool wasPlaying = s.playing && !s.paused;
        if (!s.playing && s.length > 0 && s.time >= s.length) {  // ended: play again from the start
            s.time = 0;
            s.Rewind();
        }
        s.playing = true;
        s.paused = false;
        if (!wasPlaying) started.Raise(this);
        return;
    }
    s.playRequested = true;
    Prepare();
}

void VideoPlayer::Pause() {
    auto& s = *state_;
    if (s.phase == Phase::Prepared && s.playing) s.paused = true;
    else if (s.phase == Phase::Preparing) s.playRequested = false;
}

void VideoPlayer::Stop() {
    auto& s = *state_;
    s.Close();
    s.phase = Phase::Idle;
    s.playRequested = s.playing = s.paused = false;
    s.time = 0;
}

bool VideoPlayer::isPrepared() const { return state_->phase == Phase::Prepared; }
bool VideoPlayer::isPreparing() const { return state_->phase == Phase::Preparing; }
bool VideoPlayer::isPlaying() const { return state_->phase == Phase::Prepared && state_->playing && !state_->paused; }
bool VideoPlayer::isPaused() const { return state_->phase == Phase::Prepared && state_->paused; }
double VideoPlayer::time() const { return state_->time; }
double VideoPlayer::length() const { return state_->phase == Phase::Prepared ? state_->length : 0; }
int VideoPlayer::width() const { return isPrepared() ? state_->width : 0; }
int VideoPlayer::height() const { return isPrepared() ? state_->height : 0; }
long VideoPlayer::frameCount() const { return isPrepared() ? state_->frames : 0; }
double VideoPlayer::frameRate() const { return isPrepared() ? state_->fps : 0; }

void VideoPlayer::SetTime(double seconds) {
    auto& s = *state_;
    if (s.phase != Phase::Prepared || std::isnan(seconds)) return;
    s.time = std::clamp(seconds, 0.0, s.length > 0 ? s.length : 0.0);
}

std::shared_ptr<Texture> VideoPlayer::texture() {
    auto& s = *state_;
    RenderTexture* target = targetTexture.get();
    if (!target) {
        if (!s.ownTexture) s.ownTexture = std::make_shared<RenderTexture>();
        target = s.ownTexture.get();
    }
    if (s.phase == Phase::Prepared) {
        s.DecodeUpTo(s.time);
        s.Show(*target);
    }
    if (targetTexture) return targetTexture;
    return s.ownTexture;
}

void VideoPlayer::OnEnable() {
    if (playOnEnable && !url.empty()) Play();
}
void VideoPlayer::OnDisable() { Stop(); }
void VideoPlayer::OnDestroy() { state_->Close(); }

}  // namespace engine
