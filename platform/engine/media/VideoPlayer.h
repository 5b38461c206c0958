#pragma once
// Plays a video file onto a texture. Prepare() opens and probes the file in a later frame
// (FramePhase::Update) and raises prepareCompleted (again, without reopening, when it was
// already prepared from the same URL; a new URL is prepared afresh); a file that cannot be opened or decoded
// raises errorReceived with the reason, logs it, and never becomes prepared. Play() on an
// unprepared player prepares first and starts when ready. Playback advances with real
// (unscaled) time unless timeUpdateMode says game time; at the end loopPointReached is
// raised and the player stops (or wraps when looping). Frames are decoded on the main
// thread, only while something shows them: a targetTexture, or a read of texture().
// Sources are local files: a path or a file:// URL. The picture comes from the platform's
// decoder (FFmpeg on desktop, the page's video element in the browser); the browser cannot
// tell a file's frame rate, so there frameRate() and frameCount() are 0.
#include <memory>
#include <string>

#include "platform/engine/core/CallbackList.h"
#include "platform/engine/core/Component.h"
#include "platform/engine/core/Reflection.h"
#include "platform/engine/media/Texture.h"

namespace engine {

enum class VideoSource { Url };
enum class VideoTimeUpdateMode { UnscaledGameTime, GameTime };
template <> struct EnumNames<VideoSource> {
    static constexpr std::pair<VideoSource, const char*> entries[] = {{VideoSource::Url, "Url"}};
};
template <> struct EnumNames<VideoTimeUpdateMode> {
    static constexpr std::pair<VideoTimeUpdateMode, const char*> entries[] = {
        {VideoTimeUpdateMode::UnscaledGameTime, "UnscaledGameTime"}, {VideoTimeUpdateMode::GameTime, "GameTime"}};
};

class VideoPlayer : public Component {
public:
    VideoPlayer();
    ~VideoPlayer() override;

    VideoSource source = VideoSource::Url;
    std::string url;  // a file path or file:// URL; changing it takes effect at the next Prepare/Play
    bool playOnEnable = true;
    bool isLooping = false;
    VideoTimeUpdateMode timeUpdateMode = VideoTimeUpdateMode::UnscaledGameTime;
    std::shared_ptr<RenderTexture> targetTexture;

    CallbackList<VideoPlayer*> prepareCompleted;
    CallbackList<VideoPlayer*> started;
    CallbackList<VideoPlayer*> loopPointReached;
    CallbackList<VideoPlayer*, const std::string&> errorReceived;

    void Prepare();
    void Play();
    void Pause();
    void Stop();  // closes the file; the player is no longer prepared

    bool isPrepared() const;
    bool isPreparing() const;
    bool isPlaying() const;
    bool isPaused() const;
    double time() const;
    void SetTime(double seconds);
    double length() const;  // seconds; 0 until prepared
    int width() const;
    int height() const;
    long frameCount() const;
    double frameRate() const;
    // The latest decoded frame (the target texture when one is set).
    std::shared_ptr<Texture> texture();
    // How many players are playing with a picture on their texture (for the page's checks).
    static int PlayingWithPicture();

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    static void Fields(FieldList<VideoPlayer>& f);

    struct State;
    State& state() { return *state_; }

private:
    std::unique_ptr<State> state_;
};

}  // namespace engine
