// The browser build's video decoding: the page's own video element, muted and kept off the
// page, plays the file from the in-memory file system through an object URL; its current
// picture is drawn into a canvas and copied into the texture whenever it moved on. The
// player's clock stays in charge: the element runs on its own only while the player plays
// with real time, and is sought back whenever it strays. The browser does not tell a
// file's frame rate: frameRate() and frameCount() are 0.
#include "platform/engine/media/VideoDecoder.h"

#include <emscripten.h>
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/engine/media/Texture.h"

namespace engine {
namespace {

// Starts loading the file into a new element; the handle that the others take.
// clang-format off
EM_JS(int, ZelkVideoOpen, (const char* path), {
    var videos = Module.zelkVideos || (Module.zelkVideos = {next: 1, all: {}});
    var id = videos.next++;
    var name = UTF8ToString(path);
    var v = {name: name, state: 0, error: "", element: null, url: "", shown: -1, canvas: null, context: null,
             playing: false, started: performance.now()};
    videos.all[id] = v;
    var bytes;
    try {
        bytes = FS.readFile(name);
    } catch (e) {
        v.state = 2;
        v.error = "cannot read " + name + (e && e.errno ? " (file system error " + e.errno + ")" : "");
        return id;
    }
    var ext = name.slice(name.lastIndexOf(".") + 1).toLowerCase();
    var type = ext === "webm" ? "video/webm" : ext === "mp4" || ext === "m4v" || ext === "mov" ? "video/mp4" : "";
    v.url = URL.createObjectURL(new Blob([bytes], type ? {type: type} : {}));
    var el = document.createElement("video");
    el.muted = true;
    el.defaultMuted = true;
    el.playsInline = true;
    el.setAttribute("playsinline", "");
    el.preload = "auto";
    el.addEventListener("loadeddata", function() { if (v.state === 0) v.state = 1; });
    el.addEventListener("error", function() {
        if (v.state !== 0) return;
        var names = {1: "MEDIA_ERR_ABORTED", 2: "MEDIA_ERR_NETWORK", 3: "MEDIA_ERR_DECODE", 4: "MEDIA_ERR_SRC_NOT_SUPPORTED"};
        var err = el.error;
        var what = err ? (names[err.code] || "media error " + err.code) + (err.message ? ": " + err.message : "") : "unknown error";
        v.state = 2;
        v.error = "the browser cannot play " + name + " (" + what + ")";
    });
    v.element = el;
    el.src = v.url;
    el.load();
    return id;
});
// clang-format on

// 0 while loading, 1 with the first picture ready, 2 failed; a file still loading after
// 15 s has failed (the player's preparation must end).
// clang-format off
EM_JS(int, ZelkVideoState, (int id), {
    var v = Module.zelkVideos && Module.zelkVideos.all[id];
    if (!v) return 2;
    if (v.state === 0 && performance.now() - v.started > 15000) {
        v.state = 2;
        v.error = "the browser did not load " + v.name + " within 15 s";
    }
    return v.state;
});
// clang-format on

// clang-format off
EM_JS(void, ZelkVideoError, (int id, char* text, int size), {
    var v = Module.zelkVideos && Module.zelkVideos.all[id];
    stringToUTF8(v ? v.error : "the video was closed", text, size);
});
// clang-format on

// Width, height and length in seconds (0 when the file does not say).
// clang-format off
EM_JS(void, ZelkVideoInfo, (int id, double* info), {
    var v = Module.zelkVideos && Module.zelkVideos.all[id];
    var el = v && v.element;
    var length = el && isFinite(el.duration) && el.duration > 0 ? el.duration : 0;
    HEAPF64[(info >> 3) + 0] = el ? el.videoWidth : 0;
    HEAPF64[(info >> 3) + 1] = el ? el.videoHeight : 0;
    HEAPF64[(info >> 3) + 2] = length;
});
// clang-format on

// clang-format off
EM_JS(void, ZelkVideoSetPlaying, (int id, int playing), {
    var v = Module.zelkVideos && Module.zelkVideos.all[id];
    if (!v || !v.element) return;
    v.playing = !!playing;
    var el = v.element;
    if (v.playing && el.paused && !el.ended) {
        var started = el.play();
        if (started && started.catch) started.catch(function() {});  // a pause before it began
    } else if (!v.playing && !el.paused) {
        el.pause();
    }
});
// clang-format on

// clang-format off
EM_JS(void, ZelkVideoSeek, (int id, double t), {
    var v = Module.zelkVideos && Module.zelkVideos.all[id];
    if (v && v.element && v.state === 1) v.element.currentTime = t;
});
// clang-format on

// Keeps the element at time t and copies its picture (w x h RGBA) into rgba when it moved
// on since the last copy, or when `force`; 1 when it copied.
// clang-format off
EM_JS(int, ZelkVideoFrame, (int id, double t, int w, int h, int force, uint8_t* rgba), {
    var v = Module.zelkVideos && Module.zelkVideos.all[id];
    if (!v || v.state !== 1) return 0;
    var el = v.element;
    if (v.playing && el.paused && !el.ended) {
        var started = el.play();
        if (started && started.catch) started.catch(function() {});
    } else if (!v.playing && !el.paused) {
        el.pause();
    }
    // Running on its own the element may be a little off; stopped, it shows exactly t.
    var allowed = v.playing && !el.paused ? 0.25 : 0.02;
    if (!el.seeking && Math.abs(el.currentTime - t) > allowed) el.currentTime = t;
    if (el.seeking || el.readyState < 2) return 0;
    var now = el.currentTime;
    if (!force && now === v.shown) return 0;
    if (!v.canvas) {
        v.canvas = document.createElement("canvas");
        v.context = v.canvas.getContext("2d", {willReadFrequently: true});
    }
    if (!v.context) return 0;
    if (v.canvas.width !== w) v.canvas.width = w;
    if (v.canvas.height !== h) v.canvas.height = h;
    v.context.drawImage(el, 0, 0, w, h);
    HEAPU8.set(v.context.getImageData(0, 0, w, h).data, rgba);
    v.shown = now;
    return 1;
});
// clang-format on

// Stops the element, lets go of its file and revokes the object URL.
// clang-format off
EM_JS(void, ZelkVideoClose, (int id), {
    var videos = Module.zelkVideos;
    var v = videos && videos.all[id];
    if (!v) return;
    delete videos.all[id];
    if (v.element) {
        v.element.pause();
        v.element.removeAttribute("src");
        v.element.load();
    }
    if (v.url) URL.revokeObjectURL(v.url);
    v.canvas = v.context = v.element = null;
});
// clang-format on

}  // namespace

struct VideoDecoder::Impl {
    Status status = Status::Closed;
    int id = 0;
    std::string path;
    std::string error;
    int width = 0, height = 0;
    double length = 0;
    bool playing = false;
    RenderTexture* shownOn = nullptr;
    std::vector<uint8_t> rgba;

    ~Impl() { Close(); }

    void Close() {
        if (id) ZelkVideoClose(id);
        id = 0;
        playing = false;
        shownOn = nullptr;
    }

    void Fail(std::string reason) {
        Close();
        error = std::move(reason);
        status = Status::Failed;
    }

    // The element has its first picture: the sizes it tells, checked as desktop does.
    void Probe() {
        double info[3] = {};
        ZelkVideoInfo(id, info);
        width = static_cast<int>(info[0]);
        height = static_cast<int>(info[1]);
        length = info[2];
        if (width <= 0 || height <= 0) return Fail(path + " has no picture size");
        if (width > 8192 || height > 8192)
            return Fail(path + " is " + std::to_string(width) + "x" + std::to_string(height) +
                        ", larger than a video surface can be");
        status = Status::Ready;
    }
};

VideoDecoder::VideoDecoder() : impl_(std::make_unique<Impl>()) {}
VideoDecoder::~VideoDecoder() = default;

void VideoDecoder::Open(const std::string& path) {
    auto& d = *impl_;
    d.Close();
    d.path = path;
    d.error.clear();
    d.width = d.height = 0;
    d.length = 0;
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return d.Fail("cannot open " + path + ": " + std::strerror(errno));
    if (!S_ISREG(info.st_mode)) return d.Fail("cannot open " + path + ": not a file");
    d.id = ZelkVideoOpen(path.c_str());
    d.status = Status::Opening;
}

VideoDecoder::Status VideoDecoder::Poll() {
    auto& d = *impl_;
    if (d.status != Status::Opening) return d.status;
    switch (ZelkVideoState(d.id)) {
        case 0:
            break;
        case 1:
            d.Probe();
            break;
        default: {
            char text[512] = {};
            ZelkVideoError(d.id, text, sizeof text);
            d.Fail(text);
        }
    }
    return d.status;
}

const std::string& VideoDecoder::error() const { return impl_->error; }
int VideoDecoder::width() const { return impl_->width; }
int VideoDecoder::height() const { return impl_->height; }
double VideoDecoder::length() const { return impl_->length; }
double VideoDecoder::frameRate() const { return 0; }
long VideoDecoder::frameCount() const { return 0; }

void VideoDecoder::ShowFirstPicture(RenderTexture& target) { ShowAt(0, target); }

void VideoDecoder::ShowAt(double t, RenderTexture& target) {
    auto& d = *impl_;
    if (d.status != Status::Ready || std::isnan(t)) return;
    int w = target.requestedWidth() > 0 ? target.requestedWidth() : d.width;
    int h = target.requestedHeight() > 0 ? target.requestedHeight() : d.height;
    if (w <= 0 || h <= 0 || w > 8192 || h > 8192) return;
    d.rgba.resize(static_cast<size_t>(w) * h * 4);
    const bool force = d.shownOn != &target || !target.IsCreated();
    if (!ZelkVideoFrame(d.id, t, w, h, force ? 1 : 0, d.rgba.data())) return;
    target.Write(w, h, d.rgba.data());
    d.shownOn = &target;
}

bool VideoDecoder::hasPicture() const { return impl_->shownOn != nullptr; }

void VideoDecoder::Rewind() {
    if (impl_->status == Status::Ready) ZelkVideoSeek(impl_->id, 0);
}

void VideoDecoder::SetPlaying(bool playing) {
    auto& d = *impl_;
    if (d.status != Status::Ready || d.playing == playing) return;
    d.playing = playing;
    ZelkVideoSetPlaying(d.id, playing ? 1 : 0);
}

void VideoDecoder::Close() {
    impl_->Close();
    impl_->status = Status::Closed;
}

}  // namespace engine
