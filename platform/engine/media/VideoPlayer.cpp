/*
 * Runs video players as a small state machine around a clock, with the decoder following that
 * clock. Play and Prepare mostly record what is wanted and register the player; the service's
 * Tick, once per Update phase, opens the file, waits for the decoder, raises the events and then
 * advances the time and shows the matching picture. All of it works on the player's one State,
 * whose phase decides which calls have an effect. Event handlers may stop or destroy the player in
 * the middle of a Tick, so state is checked again after they run.
 */
#include "platform/engine/media/VideoPlayer.h"
// The player's phases and clock, the same on every platform; the picture comes from the
// platform's VideoDecoder.
#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/engine/core/Engine.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/core/SceneObject.h"
#include "platform/engine/core/Time.h"
#include "platform/engine/media/VideoDecoder.h"

namespace engine {

struct VideoPlayer::State {
    enum class Phase { Idle, Preparing, Prepared, Failed };
    Phase phase = Phase::Idle;
    // Play was called before the file was ready. Tick uses it up once prepared; Pause, Stop or a
    // failure cancels it.
    bool playRequested = false;
    bool playing = false;
    bool paused = false;
    bool notifyPrepared = false;  // Prepare() on a prepared player: tell the subscribers again
    std::string openedUrl;        // what the open file was prepared from
    double time = 0;
    double length = 0;
    VideoDecoder decoder;
    // Made by texture() the first time it is called without a target texture.
    std::shared_ptr<RenderTexture> ownTexture;

    void Close() { decoder.Close(); }

    // Starts opening the player's URL; the reason when it names no local file.
    std::string Open(const std::string& from) {
        Close();
        openedUrl = from;
        std::string path = from;
        if (path.rfind("file://", 0) == 0) path = path.substr(7);
        if (path.empty()) return "no video URL is set";
        if (path.find("://") != std::string::npos) return "only local video files are supported: " + from;
        decoder.Open(path);
        return {};
    }

    void Rewind() { decoder.Rewind(); }

    // Whether the decoder may run with real time: playing, on the unscaled clock.
    void TellDecoder(const VideoPlayer& p) {
        decoder.SetPlaying(phase == Phase::Prepared && playing && !paused &&
                           p.timeUpdateMode == VideoTimeUpdateMode::UnscaledGameTime);
    }
};

namespace {
// Prepares and advances every video player in FramePhase::Update.
struct VideoService : EngineService {
    std::vector<Ref<VideoPlayer>> players;
    void Track(VideoPlayer* p) {
        // A player listed twice would have its clock advanced twice per frame.
        for (auto& r : players)
            if (r == p) return;
        players.push_back(p);
    }
    void OnPhase(FramePhase phase) override {
        if (phase != FramePhase::Update) return;
        std::erase_if(players, [](const Ref<VideoPlayer>& r) { return !r; });
        auto list = players;  // callbacks may add players
        // A player destroyed by an earlier callback in this same pass yields null here and is
        // skipped.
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
    // This refers into the player's own state, so after each event self has to be tested before s
    // or p is used again.
    auto& s = p.state();
    if (s.phase == Phase::Preparing) {
        std::string error;
        // Prepare leaves the decoder closed, so Closed marks the first Tick of a preparation. The
        // URL is read only now, and a change made since Prepare still counts.
        if (s.decoder.Poll() == VideoDecoder::Status::Closed) error = s.Open(p.url);
        if (error.empty()) {
            VideoDecoder::Status status = s.decoder.Poll();
            if (status == VideoDecoder::Status::Opening) return;  // still loading: ask again next frame
            if (status == VideoDecoder::Status::Failed) error = s.decoder.error();
        }
        if (!error.empty()) {
            s.Close();
            // The state is final before the event goes out, so a handler can call Play or Prepare
            // to try again without being overwritten.
            s.phase = Phase::Failed;
            s.playRequested = false;
            Log::Error("video player on \"" + p.sceneObject().name + "\": " + error);
            p.errorReceived.Raise(&p, error);
            return;
        }
        s.phase = Phase::Prepared;
        s.time = 0;
        s.length = s.decoder.length();
        // Shown before the event, so that handlers already find the first picture in the target.
        if (p.targetTexture) s.decoder.ShowFirstPicture(*p.targetTexture);
        p.prepareCompleted.Raise(&p);
        if (!self) return;
        // The phase is tested again because a prepareCompleted handler may have called Stop.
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
        // Cleared before the event, so a handler that calls Prepare again gets another one on the
        // next frame.
        s.notifyPrepared = false;
        p.prepareCompleted.Raise(&p);
        if (!self) return;
    }
    // Repeated each frame because timeUpdateMode is a public field that can change at any time.
    if (s.phase == Phase::Prepared) s.TellDecoder(p);
    if (s.phase != Phase::Prepared || !s.playing || s.paused) return;
    double dt = p.timeUpdateMode == VideoTimeUpdateMode::GameTime ? Time::deltaTime() : Time::unscaledDeltaTime();
    s.time += dt;
    // A length of 0 means unknown; the clock then runs on with no end and no loop.
    if (s.length > 0 && s.time >= s.length) {
        if (p.isLooping) {
            // Keeps the overshoot: with a length of 10 s, 10.02 becomes 0.02, so repeated loops do
            // not drift from the clock.
            s.time = std::fmod(s.time, s.length);
            s.Rewind();
        } else {
            s.time = s.length;
            // Set before loopPointReached, so a handler that calls Play is seen as starting an
            // ended video and restarts it from 0.
            s.playing = false;
            s.TellDecoder(p);
        }
        p.loopPointReached.Raise(&p);
        if (!self) return;
    }
    // Also reached on the frame the video ends, to show its last picture; the phase is tested
    // again in case the handler stopped the player.
    if (p.targetTexture && s.phase == Phase::Prepared) s.decoder.ShowAt(s.time, *p.targetTexture);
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
    // The same URL is already open, so only the event is repeated, from Tick, as after a real
    // opening. A changed URL falls through and is opened anew.
    if (s.phase == Phase::Prepared && s.openedUrl == url) {
        s.notifyPrepared = true;
        Videos().Track(this);
        return;
    }
    // Closing is what makes Tick open the file. playRequested is left alone here because Play sets
    // it just before calling this.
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
        s.TellDecoder(*this);
        // Raised when starting and when resuming from a pause, but not if already running. It
        // comes last because a handler may destroy the player.
        if (!wasPlaying) started.Raise(this);
        return;
    }
    // Also the way back from a failure or a Stop: the file is opened again and playback starts
    // once it is prepared.
    s.playRequested = true;
    Prepare();
}

void VideoPlayer::Pause() {
    auto& s = *state_;
    if (s.phase == Phase::Prepared && s.playing) {
        s.paused = true;
        s.TellDecoder(*this);
    } else if (s.phase == Phase::Preparing) s.playRequested = false;
}

void VideoPlayer::Stop() {
    auto& s = *state_;
    // The file is closed, so a later Play has to prepare it again; the target texture is not
    // touched.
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
// State may still hold the old length after Stop, hence the phase check.
double VideoPlayer::length() const { return state_->phase == Phase::Prepared ? state_->length : 0; }
int VideoPlayer::width() const { return isPrepared() ? state_->decoder.width() : 0; }
int VideoPlayer::height() const { return isPrepared() ? state_->decoder.height() : 0; }
long VideoPlayer::frameCount() const { return isPrepared() ? state_->decoder.frameCount() : 0; }
double VideoPlayer::frameRate() const { return isPrepared() ? state_->decoder.frameRate() : 0; }

int VideoPlayer::PlayingWithPicture() {
    if (!Engine::HasCurrent()) return 0;  // asked by the page before the game started
    int n = 0;
    // A player that runs without having written to any texture is not counted.
    for (auto& r : Videos().players)
        if (VideoPlayer* p = r.Get(); p && p->isPlaying() && p->state().decoder.hasPicture()) ++n;
    return n;
}

void VideoPlayer::SetTime(double seconds) {
    auto& s = *state_;
    if (s.phase != Phase::Prepared || std::isnan(seconds)) return;
    // With a length of 10, 12 becomes 10; with an unknown length only 0 is possible. Just the
    // clock moves here: a paused player's picture follows on the next texture() call or after
    // resuming.
    s.time = std::clamp(seconds, 0.0, s.length > 0 ? s.length : 0.0);
}

std::shared_ptr<Texture> VideoPlayer::texture() {
    auto& s = *state_;
    RenderTexture* target = targetTexture.get();
    if (!target) {
        if (!s.ownTexture) s.ownTexture = std::make_shared<RenderTexture>();
        target = s.ownTexture.get();
    }
    // Tick writes only to targetTexture, so the player's own texture is brought up to date here,
    // on each call. Before the video is prepared it is returned as it stands, possibly empty.
    if (s.phase == Phase::Prepared) s.decoder.ShowAt(s.time, *target);
    if (targetTexture) return targetTexture;
    return s.ownTexture;
}

void VideoPlayer::OnEnable() {
    if (playOnEnable && !url.empty()) Play();
}
// Enabling again therefore starts from the beginning with a fresh opening, not from where it was.
void VideoPlayer::OnDisable() { Stop(); }
// Releases the file at once instead of holding it until the destructor runs.
void VideoPlayer::OnDestroy() { state_->Close(); }

}  // namespace engine
