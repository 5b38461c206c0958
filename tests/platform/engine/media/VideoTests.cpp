/*
 * Plays short clips made by the ffmpeg tool through VideoPlayer and checks preparation, timing,
 * the picture on the target texture and error reports. Prepare or Play only requests the file; a
 * later Step opens it and fires either the prepared or the error callback. The fixture counts
 * these callbacks in members shared by all players of a test. Playback follows real time at 1/60 s
 * a frame, and tests that need a clip are skipped when none can be made.
 */
#include <nlohmann/json.hpp>

#include "platform/engine/core/Engine.h"
#include "platform/engine/core/Resources.h"
#include "platform/engine/core/Time.h"
#include "platform/engine/media/VideoPlayer.h"
#include "platform/engine/ui/RawImage.h"
#include "tests/platform/engine/media/MediaFixture.h"

namespace mediatest {
namespace {
using namespace engine;

class VideoTest : public MediaTest {
protected:
    // A 2-second, 25 fps, 64 x 48 test picture; made once per test by the ffmpeg tool.
    std::string MakeClip() {
        auto out = dataDir / "clip.mp4";
        // An empty path means the clip could not be made; callers check for it and skip.
        if (!Ffmpeg("-f lavfi -i testsrc=duration=2:size=64x48:rate=25 -c:v mpeg4", out)) return {};
        return out.string();
    }
    VideoPlayer* MakePlayer(const std::string& url) {
        auto* p = SceneObject::Create("Video")->AddComponent<VideoPlayer>();
        p->playOnEnable = false;
        p->url = url;
        // The counters belong to the fixture, not the player, so a test with several players sees
        // their sum unless it resets them.
        p->prepareCompleted.Add([this](VideoPlayer*) { ++prepared; });
        p->loopPointReached.Add([this](VideoPlayer*) { ++ended; });
        p->errorReceived.Add([this](VideoPlayer*, const std::string& e) { errors.push_back(e); });
        return p;
    }
    int prepared = 0;
    int ended = 0;
    std::vector<std::string> errors;
};

TEST_F(VideoTest, PreparesInALaterFrameAndKnowsItsLength) {
    std::string clip = MakeClip();
    if (clip.empty()) GTEST_SKIP() << "no ffmpeg tool";
    VideoPlayer* p = MakePlayer(clip);
    EXPECT_EQ(p->length(), 0);
    p->Prepare();
    EXPECT_TRUE(p->isPreparing());
    EXPECT_FALSE(p->isPrepared());
    EXPECT_EQ(prepared, 0);
    Step(1);
    ASSERT_TRUE(p->isPrepared()) << (errors.empty() ? "" : errors[0]);
    EXPECT_EQ(prepared, 1);
    // The tolerance is just over one picture at 25 fps, which lasts 0.04 s.
    EXPECT_NEAR(p->length(), 2.0, 0.041);
    EXPECT_EQ(p->width(), 64);
    EXPECT_EQ(p->height(), 48);
    EXPECT_NEAR(p->frameRate(), 25, 1e-6);
    EXPECT_EQ(p->frameCount(), 50);
    EXPECT_FALSE(p->isPlaying());
    p->Prepare();  // already prepared: told again, the file stays open
    EXPECT_TRUE(p->isPrepared());
    Step(1);
    EXPECT_EQ(prepared, 2);
    // A further frame shows that the second Prepare was answered once and not on every frame.
    Step(1);
    EXPECT_EQ(prepared, 2);
    // Seeking far ahead and back shows the frame at that time.
    p->targetTexture = std::make_shared<RenderTexture>();
    // No frame is stepped between a seek and reading the pixels: SetTime itself brings the picture
    // up to date, even on a player that is not playing.
    p->SetTime(1.5);
    auto late = p->texture()->pixels();
    p->SetTime(0);
    auto early = p->texture()->pixels();
    EXPECT_EQ(p->texture()->width(), 64);
    EXPECT_NE(late, early);
    // Returning to 1.5 s must give the identical picture, so a seek's result does not depend on
    // where it started.
    p->SetTime(1.5);
    EXPECT_EQ(p->texture()->pixels(), late);
    // A file:// URL names the same file.
    VideoPlayer* q = MakePlayer("file://" + clip);
    q->Prepare();
    Step(1);
    EXPECT_TRUE(q->isPrepared());
}

TEST_F(VideoTest, PlaysInRealTimeOntoItsTargetAndReportsTheEnd) {
    std::string clip = MakeClip();
    if (clip.empty()) GTEST_SKIP() << "no ffmpeg tool";
    VideoPlayer* p = MakePlayer(clip);
    p->targetTexture = std::make_shared<RenderTexture>(32, 24);
    int started = 0;
    p->started.Add([&](VideoPlayer*) { ++started; });
    p->Play();  // not prepared yet: prepares, then starts
    EXPECT_FALSE(p->isPlaying());
    Step(1);
    EXPECT_TRUE(p->isPlaying());
    EXPECT_EQ(started, 1);
    EXPECT_TRUE(p->targetTexture->IsCreated());
    EXPECT_EQ(p->targetTexture->width(), 32);  // scaled to the target's size
    auto firstFrame = p->targetTexture->pixels();
    Time::SetTimeScale(0.05f);  // slow motion does not slow an ad video
    Step(30);
    // 30 frames of 1/60 s are 0.5 s; the slowed clock would give 0.025 s.
    EXPECT_NEAR(p->time(), 0.5, 1e-6);
    EXPECT_NE(p->targetTexture->pixels(), firstFrame);  // the test picture moves

    // Releasing the target frees it; the next frame shown creates it again.
    p->targetTexture->Release();
    EXPECT_FALSE(p->targetTexture->IsCreated());
    Step(1);
    EXPECT_TRUE(p->targetTexture->IsCreated());

    p->Pause();
    Step(10);
    // The extra 1/60 s is the single frame stepped after the release; the ten paused frames add
    // nothing.
    EXPECT_NEAR(p->time(), 0.5 + 1 / 60.0, 1e-6);
    p->Play();
    ASSERT_NEAR(p->length(), 2.0, 1e-9);
    // 31 frames have played so far, so 88 more make 119, one short of the 120 that fill two
    // seconds. The two after that cross the end.
    Step(88);  // 1.983 s
    EXPECT_EQ(ended, 0);
    EXPECT_TRUE(p->isPlaying());
    Step(2);
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(p->isPlaying());
    // Ten more frames show that a finished player does not report its end again.
    Step(10);
    EXPECT_EQ(ended, 1);

    // Played again after its end it starts over; looping wraps and reports each pass.
    p->isLooping = true;
    p->Play();
    EXPECT_EQ(p->time(), 0);
    // 250 frames are 4.167 s, which passes the two-second mark twice. Together with the end
    // counted earlier that makes three, and 0.167 s of the third pass has played.
    Step(250);
    EXPECT_EQ(ended, 3);
    EXPECT_TRUE(p->isPlaying());
    EXPECT_NEAR(p->time(), 250 / 60.0 - 4, 1e-6);

    // Unlike Pause, Stop also gives up the prepared state.
    p->Stop();
    EXPECT_FALSE(p->isPrepared());
    EXPECT_FALSE(p->isPlaying());
}

TEST_F(VideoTest, ATemplateSharesOneRenderSurfaceBetweenPlayerAndRawImage) {
    testsupport::WriteText(Asset("Video/Surface.rendertexture.json"), R"({"width": 320, "height": 180})");
    testsupport::WriteText(Asset("Video/Bad.rendertexture.json"), R"({"width": 0})");
    auto data = std::make_shared<nlohmann::ordered_json>(nlohmann::ordered_json::parse(R"({
        "name": "View", "rect": {},
        "components": [{"type": "VideoPlayer", "fields": {"playOnEnable": false, "targetTexture": "Video/Surface"}},
                       {"type": "RawImage", "fields": {"texture": "Video/Surface"}}]})"));
    SceneObject* view = Spawn(Template{"view", data});
    ASSERT_NE(view, nullptr);
    auto* player = view->GetComponent<VideoPlayer>();
    auto* raw = view->GetComponent<RawImage>();
    ASSERT_TRUE(player->targetTexture);
    // Both fields name the same resource path and must resolve to one object; two equal copies
    // would leave the image without the player's pictures.
    EXPECT_EQ(raw->texture.get(), player->targetTexture.get());
    EXPECT_EQ(player->targetTexture->requestedWidth(), 320);
    // Loading the description only records the requested size; the surface itself is not created
    // yet.
    EXPECT_FALSE(player->targetTexture->IsCreated());
    EXPECT_EQ(Resources::Load<RenderTexture>("Video/Bad"), nullptr);
    EXPECT_TRUE(Log::CapturedContains("needs a whole width and height"));
}

TEST_F(VideoTest, AFileThatCannotBePreparedReportsAnErrorAndIsNeverPrepared) {
    auto garbage = dataDir / "garbage.mp4";
    testsupport::WriteText(garbage, std::string(4096, 'x'));
    auto empty = dataDir / "empty.mp4";
    testsupport::WriteText(empty, "");
    struct Case {
        std::string what, url, reason;
    };
    const Case cases[] = {
        {"garbage", garbage.string(), "cannot open"},
        {"empty file", empty.string(), "cannot open"},
        {"missing file", (dataDir / "none.mp4").string(), "No such file"},
        {"no url", "", "no video URL"},
        {"remote url", "https://example.com/ad.mp4", "only local video files"},
    };
    // Players from earlier cases stay in the engine while later ones run. Since the errors are
    // cleared for each case, exactly one entry also shows that no earlier player reports its
    // failure again.
    for (const auto& k : cases) {
        errors.clear();
        prepared = 0;
        Log::StartCapture();
        VideoPlayer* p = MakePlayer(k.url);
        p->Play();
        // The failure is reported on a stepped frame; stepping three would expose a player that
        // retries and reports more than once.
        Step(3);
        EXPECT_FALSE(p->isPrepared()) << k.what;
        EXPECT_FALSE(p->isPlaying()) << k.what;
        EXPECT_EQ(p->length(), 0) << k.what;
        EXPECT_EQ(prepared, 0) << k.what;
        ASSERT_EQ(errors.size(), 1u) << k.what;
        EXPECT_NE(errors[0].find(k.reason), std::string::npos) << k.what << ": " << errors[0];
        EXPECT_TRUE(Log::CapturedContains(k.reason)) << k.what;
    }
    // A picture-less file (sound only) is no video either.
    auto audioOnly = dataDir / "sound.mp4";
    // Without the tool only this last part is left out; the cases above need no encoder.
    if (Ffmpeg("-f lavfi -i sine=duration=0.2 -c:a aac", audioOnly)) {
        errors.clear();
        VideoPlayer* p = MakePlayer(audioOnly.string());
        p->Prepare();
        Step(1);
        EXPECT_FALSE(p->isPrepared());
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find("no video stream"), std::string::npos) << errors[0];
    }
}

}  // namespace
}  // namespace mediatest
