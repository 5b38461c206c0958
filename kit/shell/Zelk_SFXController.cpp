/*
 * Plays music through one audio source and short sounds through another, so a sound effect leaves
 * the loop's clip alone. Stored volumes go to the mixer, while fades move only the music source's
 * own volume, so neither overwrites the other. The Initialized flag links the direct menu start,
 * the stop and the cross-fade: it decides whether a request for menu music is ignored.
 */
#include "kit/shell/Zelk_SFXController.h"
#include "kit/shell/SingleInstance.h"

#include <algorithm>

#include "kit/core/SaveData.h"
#include "kit/shell/GameManagerLink.h"
#include "platform/engine/core/Engine.h"
#include "platform/engine/core/Reflection.h"
#include "platform/engine/core/Time.h"
#include "platform/engine/media/AudioClip.h"
#include "platform/engine/media/AudioMixer.h"
#include "platform/engine/media/AudioSource.h"

namespace Marlowood::Zelkora {

bool IsSFXControllerAvailable() { return static_cast<bool>(Zelk_SFXController::Instance); }

void Zelk_SFXController::OnCreated() {
    // Instance is empty before the first creation, so the first object passes this test. Returning
    // early keeps a duplicate from taking over Instance or being kept across scenes.
    if (Instance && Instance.Get() != this) {
        RemoveDuplicate(*this);
        return;
    }
    Instance = this;
    engine::KeepAcrossScenes(sceneObject());
}

void Zelk_SFXController::Start() {
    InitializeGameOnce([self = engine::Ref<Zelk_SFXController>(this)] {
        if (self) self->InitializeController();
    });
}

void Zelk_SFXController::InitializeController() { LoadDefaultVolumes(); }

void Zelk_SFXController::PlayMusicLoop(SoundType audioType) {
    if (!BGAudioSource) return;
    switch (audioType) {
        case SoundType::GamePlayMusic:
            BGAudioSource->clip = GamePlayMusic;
            BGAudioSource->Play();
            break;
        case SoundType::MenusMusic:
            // A repeated request while the flag is set leaves the loop at its position instead of
            // restarting it. Pausing does not clear the flag, so paused menu music comes back
            // through ResumMusicLoop, not through here.
            if (Initialized) return;
            Initialized = true;
            // A cross-fade leaves the source at GamePlayVolume, so the menu level is set again
            // here; the game-play case keeps whatever volume the source has.
            BGAudioSource->volume = MenusMusicVolume;
            BGAudioSource->clip = MenusMusic;
            BGAudioSource->Play();
            break;
        default:
            break;
    }
}

void Zelk_SFXController::CrossFadeMusicLoop(SoundType audioType) {
    std::shared_ptr<engine::AudioClip> clip;
    if (audioType == SoundType::GamePlayMusic) {
        // Cleared so that a later PlayMusicLoop(MenusMusic) starts the menu loop again.
        Initialized = false;
        clip = GamePlayMusic;
    } else if (audioType == SoundType::MenusMusic) {
        clip = MenusMusic;
    }
    StartRoutine(FadeSwitchAudio(SoundFadeDuration, FadeType::Out, clip));
}

void Zelk_SFXController::PauseMusicLoop() {
    if (BGAudioSource) BGAudioSource->Pause();
}

void Zelk_SFXController::ResumMusicLoop() {
    if (BGAudioSource) BGAudioSource->UnPause();
}

void Zelk_SFXController::StopMusicLoop() {
    Initialized = false;
    if (BGAudioSource) BGAudioSource->Stop();
}

void Zelk_SFXController::PlaySingleSFX(SoundType audioType) {
    if (!SFXAudioSource) return;
    // The named cases only swap the clip on the shared source, and the Play call after the switch
    // starts it, so all one-shots share a single slot.
    switch (audioType) {
        case SoundType::GameSplash:
            SFXAudioSource->clip = SplashScreen;
            break;
        case SoundType::LevelComplete:
            SFXAudioSource->clip = LevelComplete;
            break;
        case SoundType::LevelFailed:
            SFXAudioSource->clip = LevelFailed;
            break;
        case SoundType::ButtonPressed:
            SFXAudioSource->clip = ButtonPress;
            break;
        case SoundType::CountDown:
            SFXAudioSource->clip = CountDown;
            break;
        case SoundType::VirtualItemPurchased:
            SFXAudioSource->clip = VirtualItemPurchase;
            break;
        default:
            break;  // replays the clip it already has
    }
    SFXAudioSource->Play();
}

void Zelk_SFXController::SetMusicVolume(float volume) {
    if (SoundMixer) SoundMixer->SetFloat("MusicVolume", volume);
}

void Zelk_SFXController::SetSFXVolume(float volume) {
    if (SoundMixer) SoundMixer->SetFloat("SFXVolume", volume);
}

void Zelk_SFXController::LoadDefaultVolumes() {
    if (!SaveData::Instance) return;
    SetMusicVolume(SaveData::Instance->MusicVolume);
    SetSFXVolume(SaveData::Instance->SFXVolume);
}

// Uses unscaled time, so a cross-fade also advances while the game's time scale is zero. With
// GamePlayVolume 0.6, an Out half goes from 1 through 0.8 at i = 0.5 to 0.6, and the In half from
// 0 through 0.3 to 0.6. The clip is taken by value, so the routine holds its own reference across
// the waits.
engine::Routine Zelk_SFXController::FadeSwitchAudio(float timer, FadeType fadeType, std::shared_ptr<engine::AudioClip> audio) {
    const float start = fadeType == FadeType::In ? 0.0f : 1.0f;
    // A zero or negative duration would never advance; such a half ends in one step.
    const bool instant = !(timer > 0);
    const float step = instant ? 0.0f : 1.0f / timer;
    float i = 0;
    do {
        // The instant case jumps to 2, past the loop's limit, and min brings the factor back to 1,
        // so one pass lands on GamePlayVolume. The same clamp covers a normal last pass that
        // overshoots 1.
        i = instant ? 2.0f : i + step * engine::Time::unscaledDeltaTime();
        if (BGAudioSource) BGAudioSource->volume = start + (GamePlayVolume - start) * std::min(i, 1.0f);
        co_await engine::WaitRealtime(step * engine::Time::unscaledDeltaTime());
    } while (i <= 1);
    // Only an Out half swaps the clip and starts another routine; an In half ends here, which
    // stops the chain after two halves.
    if (fadeType == FadeType::Out) {
        if (BGAudioSource) {
            BGAudioSource->clip = audio;
            BGAudioSource->Play();
        }
        StartRoutine(FadeSwitchAudio(SoundFadeDuration, FadeType::In, audio));
    }
}

void Zelk_SFXController::Fields(engine::FieldList<Zelk_SFXController>& f) {
    f.Add("SoundFadeDuration", &Zelk_SFXController::SoundFadeDuration)
        .Add("SplashScreen", &Zelk_SFXController::SplashScreen)
        .Add("MenusMusic", &Zelk_SFXController::MenusMusic)
        .Add("GamePlayMusic", &Zelk_SFXController::GamePlayMusic)
        .Add("MenusMusicVolume", &Zelk_SFXController::MenusMusicVolume)
        .Add("GamePlayVolume", &Zelk_SFXController::GamePlayVolume)
        .Add("LevelComplete", &Zelk_SFXController::LevelComplete)
        .Add("LevelFailed", &Zelk_SFXController::LevelFailed)
        .Add("CountDown", &Zelk_SFXController::CountDown)
        .Add("ButtonPress", &Zelk_SFXController::ButtonPress)
        .Add("VirtualItemPurchase", &Zelk_SFXController::VirtualItemPurchase)
        .Add("BGAudioSource", &Zelk_SFXController::BGAudioSource)
        .Add("SFXAudioSource", &Zelk_SFXController::SFXAudioSource)
        .Add("SoundMixer", &Zelk_SFXController::SoundMixer)
        .Add("Initialized", &Zelk_SFXController::Initialized)
        .Method("PauseMusicLoop", &Zelk_SFXController::PauseMusicLoop)
        .Method("ResumMusicLoop", &Zelk_SFXController::ResumMusicLoop)
        .Method("StopMusicLoop", &Zelk_SFXController::StopMusicLoop)
        .Method("LoadDefaultVolumes", &Zelk_SFXController::LoadDefaultVolumes);
}

}  // namespace Marlowood::Zelkora
