/*
 * Checks the controller that plays music and one-shot effects, and the settings panel that changes
 * its volumes. The first fixture steps through cross-fades frame by frame and reads the audio
 * source; the second adds a running controller and a panel whose sliders call the settings
 * component. Moving a slider changes the mixer at once, but the save record and its file change
 * through SaveSettings, while DiscardSettings puts the stored volumes back. The vibration switch
 * goes through the same open, save and discard steps but ends up in the preferences.
 */
#include <gmock/gmock.h>

#include <vector>

#include "kit/shell/Zelk_GameSettings.h"
#include "kit/shell/Zelk_SFXController.h"
#include "platform/engine/core/Haptics.h"
#include "platform/engine/core/Json.h"
#include "platform/engine/core/Preferences.h"
#include "platform/engine/core/Time.h"
#include "platform/engine/media/AudioClip.h"
#include "platform/engine/media/AudioMixer.h"
#include "platform/engine/media/AudioSource.h"
#include "platform/engine/ui/Slider.h"
#include "platform/engine/ui/Text.h"
#include "platform/engine/ui/Toggle.h"
#include "platform/storage/Files.h"
#include "tests/kit/shell/ShellFixture.h"

using namespace Marlowood::Zelkora;
using engine::SceneObject;

namespace {

class Sound : public shelltest::ShellTest {
protected:
    // The check is non-fatal: if the parameter cannot be read, the test is marked as failed but
    // still runs on with whatever db holds.
    static float Param(Zelk_SFXController& c, const char* name) {
        float db = 0;
        EXPECT_TRUE(c.SoundMixer->GetFloat(name, db));
        return db;
    }
    // Runs a cross-fade to its end, noting the music volume and clip each frame.
    struct Sample {
        float volume;
        std::string clip;
    };
    // Stops once the clip has changed and the volume has then held still for six frames in a row,
    // or after 600 frames at the latest. The target must lead to a different clip than the current
    // one; otherwise no cut is seen and all 600 frames are sampled.
    std::vector<Sample> RunCrossFade(Zelk_SFXController& c, SoundType to) {
        std::vector<Sample> samples;
        // Kept only to compare identity. A source left without a clip differs from it too, so
        // fading to silence also counts as a cut.
        const auto* before = c.BGAudioSource->clip.get();
        c.CrossFadeMusicLoop(to);
        bool cut = false;
        int steady = 0;
        for (int i = 0; i < 600 && steady < 6; ++i) {
            Step();
            auto* bg = c.BGAudioSource.Get();
            cut = cut || bg->clip.get() != before;
            // Compares this frame's volume with the previous sample. While the new clip still
            // rises the two differ and the count returns to 0; at 0.6, 0.6, 0.6 it goes up by one
            // for each repeat. Before the cut it stays 0, so a steady old clip cannot end the run.
            steady = cut && !samples.empty() && samples.back().volume == bg->volume ? steady + 1 : 0;
            samples.push_back({bg->volume, bg->clip ? bg->clip->name : ""});
        }
        return samples;
    }
};

// The expected level is 0.6 although the menu loop played directly starts at 0.8, as the menu
// music test below shows.
TEST_F(Sound, CrossFadeToTheMenuEndsAtTheGamePlayVolumeAfterACutToTheNewClip) {
    Zelk_SFXController* c = MakeController();
    c->PlayMusicLoop(SoundType::GamePlayMusic);
    ASSERT_EQ(c->BGAudioSource->clip->name, "play");
    auto samples = RunCrossFade(*c, SoundType::MenusMusic);
    auto cut = std::find_if(samples.begin(), samples.end(), [](const Sample& s) { return s.clip == "menu"; });
    ASSERT_NE(cut, samples.end());
    // At least one sample of the old clip is needed, because the sample just before the cut is
    // read below.
    ASSERT_NE(cut, samples.begin());
    // The old clip falls from 1 towards the target volume, never below it.
    for (auto it = samples.begin(); it != cut; ++it) {
        EXPECT_GE(it->volume, 0.6f - 1e-5f);
        EXPECT_LE(it->volume, 1.0f);
    }
    EXPECT_NEAR((cut - 1)->volume, 0.6f, 1e-5f);
    // The new clip rises from near silence to the game-play volume, not to the menu volume.
    EXPECT_LT(cut->volume, 0.2f);
    EXPECT_NEAR(samples.back().volume, 0.6f, 1e-5f);
    EXPECT_TRUE(c->BGAudioSource->isPlaying());
}

// The targets alternate between the two loops so that each run has a real clip change to find. The
// runs are compared by their number of frames, with a tolerance of two.
TEST_F(Sound, CrossFadeRunsOnRealTimeWhateverTheTimeScale) {
    Zelk_SFXController* c = MakeController();
    c->PlayMusicLoop(SoundType::MenusMusic);
    const size_t normal = RunCrossFade(*c, SoundType::GamePlayMusic).size();
    EXPECT_FALSE(c->Initialized);
    // At scale 0 a fade driven by scaled time would never advance, and the run would go on to the
    // 600-frame cap.
    engine::Time::SetTimeScale(0);
    const size_t paused = RunCrossFade(*c, SoundType::MenusMusic).size();
    engine::Time::SetTimeScale(0.05f);
    const size_t slowMotion = RunCrossFade(*c, SoundType::GamePlayMusic).size();
    EXPECT_NEAR(static_cast<double>(paused), static_cast<double>(normal), 2.0);
    EXPECT_NEAR(static_cast<double>(slowMotion), static_cast<double>(normal), 2.0);
    // Shows that the fade really finished: three runs that all hit the cap would agree with each
    // other too.
    EXPECT_LT(normal, 200u);
}

// LevelComplete has no music loop, so the old music fades out and nothing takes its place.
TEST_F(Sound, CrossFadeToAnyOtherTypeLeavesTheMusicWithoutAClip) {
    Zelk_SFXController* c = MakeController();
    c->PlayMusicLoop(SoundType::GamePlayMusic);
    RunCrossFade(*c, SoundType::LevelComplete);
    EXPECT_EQ(c->BGAudioSource->clip, nullptr);
    EXPECT_FALSE(c->BGAudioSource->isPlaying());
}

TEST_F(Sound, MenuMusicStartsOnceUntilStoppedOrReplaced) {
    Zelk_SFXController* c = MakeController();
    c->PlayMusicLoop(SoundType::MenusMusic);
    EXPECT_TRUE(c->Initialized);
    EXPECT_FLOAT_EQ(c->BGAudioSource->volume, 0.8f);
    Step(30);
    const float position = c->BGAudioSource->time();
    ASSERT_GT(position, 0.0f);
    // A volume that the controller would not set itself. If it survives the second call, the
    // repeat was ignored; after StopMusicLoop the same call sets 0.8 again.
    c->BGAudioSource->volume = 0.3f;
    c->PlayMusicLoop(SoundType::MenusMusic);
    EXPECT_FLOAT_EQ(c->BGAudioSource->time(), position) << "not restarted";
    EXPECT_FLOAT_EQ(c->BGAudioSource->volume, 0.3f);

    c->StopMusicLoop();
    EXPECT_FALSE(c->Initialized);
    c->PlayMusicLoop(SoundType::MenusMusic);
    EXPECT_TRUE(c->BGAudioSource->isPlaying());
    EXPECT_FLOAT_EQ(c->BGAudioSource->volume, 0.8f);

    c->PlayMusicLoop(SoundType::GamePlayMusic);
    EXPECT_EQ(c->BGAudioSource->clip->name, "play");
    EXPECT_TRUE(c->Initialized) << "playing the game-play loop directly leaves the flag";
}

// A music type selects no one-shot clip, so the source keeps the button clip and plays that; the
// next effect type replaces it as usual.
TEST_F(Sound, OneShotsByTypeAndMusicTypesReplayThePreviousClip) {
    Zelk_SFXController* c = MakeController();
    c->PlaySingleSFX(SoundType::ButtonPressed);
    EXPECT_EQ(c->SFXAudioSource->clip->name, "button");
    c->PlaySingleSFX(SoundType::MenusMusic);
    EXPECT_EQ(c->SFXAudioSource->clip->name, "button");
    EXPECT_TRUE(c->SFXAudioSource->isPlaying());
    c->PlaySingleSFX(SoundType::GameSplash);
    EXPECT_EQ(c->SFXAudioSource->clip->name, "splash");
}

TEST_F(Sound, StartAppliesTheStoredVolumesAndASecondControllerDestroysItself) {
    Save().MusicVolume = -12;
    Save().SFXVolume = -3;
    Zelk_SFXController* c = MakeController();
    EXPECT_TRUE(IsSFXControllerAvailable());
    // The stored volumes reach the mixer in Start, so a frame has to run before they can be read
    // there.
    Step();
    EXPECT_FLOAT_EQ(Param(*c, "MusicVolume"), -12);
    EXPECT_FLOAT_EQ(Param(*c, "SFXVolume"), -3);
    EXPECT_TRUE(gm->initialized.Empty()) << "the one-shot callback removed itself";

    SceneObject* second = SceneObject::Create("SFX2");
    // The object is switched off at once but destroyed later in the frame, so the Ref is what can
    // be asked on both sides of the Step. The plain pointer must not be used after it.
    engine::Ref<SceneObject> ref(second);
    second->AddComponent<Zelk_SFXController>();
    ASSERT_TRUE(ref);
    EXPECT_FALSE(ref->activeSelf()) << "switched off at once";
    Step();
    EXPECT_FALSE(ref) << "gone by the end of the frame";
    EXPECT_EQ(Zelk_SFXController::Instance.Get(), c);
}

// Adds an open settings panel with stored volumes of -10 for music and -20 for effects, which the
// tests below take as their starting point.
class Settings : public Sound {
protected:
    void SetUp() override {
        Sound::SetUp();
        controller = MakeController();
        // Stored before the Step, so that the controller's Start already applies these volumes to
        // the mixer.
        Save().MusicVolume = -10;
        Save().SFXVolume = -20;
        Step();
        panel = SceneObject::Create("Settings");
        // The panel stays off until sliders, ranges and listeners are in place, because opening it
        // is what loads the stored volumes into the sliders.
        panel->SetActive(false);
        music = SceneObject::Create("Music", panel)->AddComponent<engine::Slider>();
        sfx = SceneObject::Create("SFX", panel)->AddComponent<engine::Slider>();
        for (auto* s : {music, sfx}) s->minValue = -80, s->maxValue = 0;
        settings = panel->AddComponent<Zelk_GameSettings>();
        settings->MusicSlider = music;
        settings->SFXSlider = sfx;
        // Connects each slider to the settings method it drives, so a SetValue in a test takes the
        // same path as a player's drag.
        music->onValueChanged.AddListener([this](float) { settings->SetMusicVolume(); });
        sfx->onValueChanged.AddListener([this](float) { settings->SetSFXVolume(); });
        panel->SetActive(true);
    }
    Zelk_SFXController* controller = nullptr;
    SceneObject* panel = nullptr;
    engine::Slider* music = nullptr;
    engine::Slider* sfx = nullptr;
    Zelk_GameSettings* settings = nullptr;
};

TEST_F(Settings, SlidersOpenAtTheStoredVolumesAndPreviewOnTheMixer) {
    EXPECT_FLOAT_EQ(music->value(), -10);
    EXPECT_FLOAT_EQ(sfx->value(), -20);
    music->SetValue(-30);
    EXPECT_FLOAT_EQ(Param(*controller, "MusicVolume"), -30);
    EXPECT_FLOAT_EQ(Save().MusicVolume, -10) << "heard, not stored";
}

// Each slider's value stands beside it as a share of the range, on opening and while moved.
TEST_F(Settings, ValueTextsFollowTheSliders) {
    // The panel is closed while the texts are attached, so that reopening it has to fill them in.
    panel->SetActive(false);
    settings->MusicValueText = SceneObject::Create("MusicValue", panel)->AddComponent<engine::Text>();
    settings->SFXValueText = SceneObject::Create("SFXValue", panel)->AddComponent<engine::Text>();
    panel->SetActive(true);
    // (-10 + 80) / 80 is 0.875, shown rounded as 88%; for the effects, (-20 + 80) / 80 gives
    // exactly 75%.
    EXPECT_EQ(settings->MusicValueText->text, "88%");  // -10 of -80 .. 0
    EXPECT_EQ(settings->SFXValueText->text, "75%");
    music->SetValue(-80);
    EXPECT_EQ(settings->MusicValueText->text, "0%");
    sfx->SetValue(0);
    EXPECT_EQ(settings->SFXValueText->text, "100%");
    settings->DiscardSettings();
    EXPECT_EQ(settings->MusicValueText->text, "88%");
}

TEST_F(Settings, DiscardRestoresTheMixerWithoutWritingTheSave) {
    // Any file from earlier is removed first, so one found at the end could only have been written
    // by the discard.
    std::filesystem::remove(SaveFile());
    music->SetValue(-40);
    sfx->SetValue(-50);
    settings->DiscardSettings();
    EXPECT_FLOAT_EQ(Param(*controller, "MusicVolume"), -10);
    EXPECT_FLOAT_EQ(Param(*controller, "SFXVolume"), -20);
    EXPECT_FLOAT_EQ(music->value(), -10);
    EXPECT_FALSE(std::filesystem::exists(SaveFile()));
    EXPECT_FALSE(panel->activeSelf());
}

TEST_F(Settings, SaveStoresBothValuesAndWritesTheFile) {
    std::filesystem::remove(SaveFile());
    music->SetValue(-40);
    sfx->SetValue(-5);
    settings->SaveSettings();
    EXPECT_FLOAT_EQ(Save().MusicVolume, -40);
    EXPECT_FLOAT_EQ(Save().SFXVolume, -5);
    EXPECT_TRUE(std::filesystem::exists(SaveFile()));
    EXPECT_FALSE(panel->activeSelf());

    // Drops the record in memory and sets it up again, so that -40 has to come from the file.
    SaveData::Instance.reset();
    gm->InitializeGame();
    EXPECT_FLOAT_EQ(Save().MusicVolume, -40);
}

// The vibration switch sits beside the sliders but is the device's setting: kept in the
// key-value preferences, never in the save; discarding leaves it as it was. Off, no pulse
// reaches the motor.
TEST_F(Settings, VibrationSwitchIsKeptInThePreferencesNotTheSave) {
    namespace Haptics = engine::Haptics;
    // With no key stored, the switch must open in its default state.
    engine::Preferences::DeleteKey(Haptics::kSettingKey);
    // Static so that the motor callback can reach it without a capture. It outlives the test,
    // which is why it is cleared before use.
    static std::vector<int> felt;
    felt.clear();
    Haptics::SetMotor([](int ms) { felt.push_back(ms); });
    panel->SetActive(false);
    auto* toggle = SceneObject::Create("Vibration", panel)->AddComponent<engine::Toggle>();
    // Set to off beforehand, so that finding it on proves that opening the panel set it.
    toggle->SetIsOnWithoutNotify(false);
    settings->VibrationToggle = toggle;
    panel->SetActive(true);
    EXPECT_TRUE(toggle->isOn()) << "on unless turned off";

    // Turning the switch off changes nothing by itself: after the discard vibration is still
    // enabled and no key has been written.
    toggle->SetIsOn(false);
    settings->DiscardSettings();
    EXPECT_TRUE(Haptics::enabled());
    EXPECT_FALSE(engine::Preferences::HasKey(Haptics::kSettingKey));

    panel->SetActive(true);
    EXPECT_TRUE(toggle->isOn());
    toggle->SetIsOn(false);
    settings->SaveSettings();
    EXPECT_FALSE(Haptics::enabled());
    engine::Preferences::Reload();  // as at the next start
    // The fallback is 1, so a 0 can only be the stored value.
    EXPECT_EQ(engine::Preferences::GetInt(Haptics::kSettingKey, 1), 0);
    const auto saved = storage::ReadFile(SaveFile().string());
    ASSERT_TRUE(saved);
    // The first letter is left out so that the search matches the word with a capital or a small
    // v.
    EXPECT_EQ(saved->find("ibration"), std::string::npos) << *saved;
    Haptics::Pulse(50);
    EXPECT_TRUE(felt.empty());

    panel->SetActive(true);
    EXPECT_FALSE(toggle->isOn());
    toggle->SetIsOn(true);
    settings->SaveSettings();
    Haptics::Pulse(50);
    Haptics::Pulse(0);
    Haptics::Pulse(60000);  // a long buzz is cut to a second
    // Three pulses give two entries: 50 passes unchanged, 0 never reaches the motor, and 60000
    // arrives as 1000.
    EXPECT_EQ(felt, (std::vector<int>{50, 1000}));
    // The motor and the key are shared beyond this test, so both are put back for whatever runs
    // next.
    Haptics::SetMotor(nullptr);
    engine::Preferences::DeleteKey(Haptics::kSettingKey);
}

}  // namespace
