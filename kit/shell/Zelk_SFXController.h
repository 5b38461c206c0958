#pragma once
// The single sound controller: a music source and a one-shot source, the mixer's
// "MusicVolume" and "SFXVolume", the menu and game-play loops with a real-time cross-fade,
// and the one-shots named by SoundType. The first one created survives scene loads; a
// later copy destroys itself at once.
#include <memory>

#include "kit/core/ZelkEnums.h"
#include "platform/engine/core/Component.h"
#include "platform/engine/core/Object.h"
#include "platform/engine/core/Routine.h"

namespace engine {
template <class T> class FieldList;
class AudioClip;
class AudioMixer;
class AudioSource;
}  // namespace engine

namespace Marlowood::Zelkora {

class Zelk_SFXController : public engine::Component {
public:
    enum class FadeType { In = 0, Out = 1 };

    static inline engine::Ref<Zelk_SFXController> Instance;

    float SoundFadeDuration = 0.5f;  // duration parameter of each half of a cross-fade
    std::shared_ptr<engine::AudioClip> SplashScreen;
    std::shared_ptr<engine::AudioClip> MenusMusic;
    std::shared_ptr<engine::AudioClip> GamePlayMusic;
    float MenusMusicVolume = 1.0f;
    float GamePlayVolume = 1.0f;  // where both halves of every cross-fade end
    std::shared_ptr<engine::AudioClip> LevelComplete;
    std::shared_ptr<engine::AudioClip> LevelFailed;
    std::shared_ptr<engine::AudioClip> CountDown;
    std::shared_ptr<engine::AudioClip> ButtonPress;
    std::shared_ptr<engine::AudioClip> VirtualItemPurchase;
    engine::Ref<engine::AudioSource> BGAudioSource;
    engine::Ref<engine::AudioSource> SFXAudioSource;
    std::shared_ptr<engine::AudioMixer> SoundMixer;
    // The menu music was started by PlayMusicLoop(MenusMusic) and has not been stopped or
    // replaced by the game-play music since.
    bool Initialized = false;

    void OnCreated() override;
    void Start() override;

    void InitializeController();
    // GamePlayMusic: plays it; MenusMusic: starts it unless it already runs; others: nothing.
    void PlayMusicLoop(SoundType audioType);
    void CrossFadeMusicLoop(SoundType audioType);
    void PauseMusicLoop();
    void ResumMusicLoop();
    void StopMusicLoop();
    void PlaySingleSFX(SoundType audioType);
    void SetMusicVolume(float volume);
    void SetSFXVolume(float volume);
    // The stored volumes of the save record onto the mixer.
    void LoadDefaultVolumes();

    // Moves the music volume over real time towards GamePlayVolume (from 1 for Out, from 0
    // for In); an Out half then cuts to `audio` and runs the In half.
    engine::Routine FadeSwitchAudio(float timer, FadeType fadeType, std::shared_ptr<engine::AudioClip> audio);

    static void Fields(engine::FieldList<Zelk_SFXController>& f);
};

// True while the sound controller's instance exists.
bool IsSFXControllerAvailable();

}  // namespace Marlowood::Zelkora

namespace engine {
template <> struct EnumNames<Marlowood::Zelkora::Zelk_SFXController::FadeType> {
    using E = Marlowood::Zelkora::Zelk_SFXController::FadeType;
    static constexpr std::pair<E, const char*> entries[] = {{E::In, "In"}, {E::Out, "Out"}};
};
}  // namespace engine
