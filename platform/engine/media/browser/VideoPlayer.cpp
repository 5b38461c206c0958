// The browser build's video player, first step: no decoder yet. Preparing fails in a
// later frame with a clear reason, as a damaged file does on desktop, so whatever shows
// videos takes its no-video path and the game goes on.
#include "platform/engine/media/VideoPlayer.h"

#include <vector>

#include "platform/engine/core/Engine.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/core/SceneObject.h"

namespace engine {

struct VideoPlayer::State {
    bool preparing = false;
    std::shared_ptr<RenderTexture> ownTexture;
};

namespace {
constexpr const char* kNoVideo = "video not supported on this platform";

struct VideoService : EngineService {
    std::vector<Ref<VideoPlayer>> players;
    void OnPhase(FramePhase phase) override {
        if (phase != FramePhase::Update) return;
        // Moving the list out lets a callback's Prepare() push into the emptied member without
        // disturbing this loop; that request is answered in a later Update phase.
        auto list = std::move(players);  // callbacks may prepare again
        players.clear();
        for (auto& r : list) {
            VideoPlayer* p = r.Get();
            // Stop() leaves its entry in the list, so stale entries are dropped here. Prepare(),
            // Stop(), Prepare() before one Update queues the player twice: the first entry clears
            // the flag and reports, the second finds it false and is skipped.
            if (!p || !p->state().preparing) continue;
            // Must come before the callbacks: with the flag still set, a Prepare() made from
            // errorReceived would return early and be lost.
            p->state().preparing = false;
            Log::Error("video player on \"" + p->sceneObject().name + "\": " + kNoVideo);
            p->errorReceived.Raise(p, kNoVideo);
        }
    }
};
}  // namespace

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
    if (state_->preparing) return;
    state_->preparing = true;
    Engine::Current().Service<VideoService>().players.push_back(this);
}
void VideoPlayer::Play() { Prepare(); }
void VideoPlayer::Pause() {}
// Cancels a pending failure report: the queued entry stays, but the Update pass passes over it
// once the flag is false.
void VideoPlayer::Stop() { state_->preparing = false; }

bool VideoPlayer::isPrepared() const { return false; }
bool VideoPlayer::isPreparing() const { return state_->preparing; }
bool VideoPlayer::isPlaying() const { return false; }
bool VideoPlayer::isPaused() const { return false; }
double VideoPlayer::time() const { return 0; }
void VideoPlayer::SetTime(double) {}
double VideoPlayer::length() const { return 0; }
int VideoPlayer::width() const { return 0; }
int VideoPlayer::height() const { return 0; }
long VideoPlayer::frameCount() const { return 0; }
double VideoPlayer::frameRate() const { return 0; }

// Without a target the player makes one texture on first read and keeps it, so repeated reads
// return the same object. Nothing in this player draws into either texture.
std::shared_ptr<Texture> VideoPlayer::texture() {
    if (targetTexture) return targetTexture;
    if (!state_->ownTexture) state_->ownTexture = std::make_shared<RenderTexture>();
    return state_->ownTexture;
}

// With an empty url nothing is queued, so enabling such a player raises no error; a direct Play()
// or Prepare() still does.
void VideoPlayer::OnEnable() {
    if (playOnEnable && !url.empty()) Play();
}
void VideoPlayer::OnDisable() { Stop(); }
void VideoPlayer::OnDestroy() { Stop(); }

}  // namespace engine
