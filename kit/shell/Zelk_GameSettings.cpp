/*
 * Keeps three copies of the volumes in step: the sliders, the mixer and the save record. Showing
 * the panel fills the controls from storage, and moving a slider changes only the percentage text
 * and the mixer. Closing goes through SaveSettings, which copies the controls to storage, or
 * DiscardSettings, which copies storage back to the controls.
 */
#include "kit/shell/Zelk_GameSettings.h"

#include "kit/core/SaveData.h"
#include "kit/core/Zelk_SaveSystem.h"
#include "kit/shell/Zelk_SFXController.h"
#include "platform/engine/core/Haptics.h"
#include "platform/engine/core/Reflection.h"
#include "platform/engine/ui/Slider.h"
#include "platform/engine/ui/Text.h"
#include "platform/engine/ui/Toggle.h"

#include <cmath>
#include <string>

namespace Marlowood::Zelkora {

void Zelk_GameSettings::OnEnable() { LoadStoredValues(); }

void Zelk_GameSettings::LoadStoredValues() {
    // Set ahead of the save record check, as the vibration switch does not depend on that record
    // and so is right even without one.
    if (VibrationToggle) VibrationToggle->SetIsOnWithoutNotify(engine::Haptics::enabled());
    if (!SaveData::Instance) return;
    if (MusicSlider) MusicSlider->SetValue(SaveData::Instance->MusicVolume);
    if (SFXSlider) SFXSlider->SetValue(SaveData::Instance->SFXVolume);
    ShowValues();
}

void Zelk_GameSettings::ShowValues() {
    auto show = [](const engine::Ref<engine::Slider>& slider, const engine::Ref<engine::Text>& text) {
        if (!slider || !text) return;
        // Uses the position within the slider's range, not its raw value: a normalized 0.748
        // becomes 74.8 and shows as "75%".
        text->SetText(std::to_string(static_cast<int>(std::lround(slider->normalizedValue() * 100.0f))) + "%");
    };
    show(MusicSlider, MusicValueText);
    show(SFXSlider, SFXValueText);
}

void Zelk_GameSettings::SetMusicVolume() {
    ShowValues();
    if (IsSFXControllerAvailable() && MusicSlider) Zelk_SFXController::Instance->SetMusicVolume(MusicSlider->value());
}

void Zelk_GameSettings::SetSFXVolume() {
    ShowValues();
    if (IsSFXControllerAvailable() && SFXSlider) Zelk_SFXController::Instance->SetSFXVolume(SFXSlider->value());
}

void Zelk_GameSettings::SaveSettings() {
    // With no save record the volumes are not stored, yet the vibration switch is still stored and
    // the panel still closes.
    if (SaveData::Instance) {
        if (MusicSlider) SaveData::Instance->MusicVolume = MusicSlider->value();
        if (SFXSlider) SaveData::Instance->SFXVolume = SFXSlider->value();
        Zelk_SaveSystem::SaveProgress();
    }
    // The switch takes effect only here, so discarding needs no undo for it beyond redrawing the
    // toggle.
    if (VibrationToggle) engine::Haptics::SetEnabled(VibrationToggle->isOn());
    sceneObject().SetActive(false);
}

void Zelk_GameSettings::DiscardSettings() {
    LoadStoredValues();
    // The preview has already moved the mixer, so resetting the sliders alone is not relied on to
    // bring the sound back.
    if (IsSFXControllerAvailable()) Zelk_SFXController::Instance->LoadDefaultVolumes();
    sceneObject().SetActive(false);
}

void Zelk_GameSettings::Fields(engine::FieldList<Zelk_GameSettings>& f) {
    f.Add("MusicSlider", &Zelk_GameSettings::MusicSlider)
        .Add("SFXSlider", &Zelk_GameSettings::SFXSlider)
        .Add("MusicValueText", &Zelk_GameSettings::MusicValueText)
        .Add("SFXValueText", &Zelk_GameSettings::SFXValueText)
        .Add("VibrationToggle", &Zelk_GameSettings::VibrationToggle)
        .Method("SetMusicVolume", &Zelk_GameSettings::SetMusicVolume)
        .Method("SetSFXVolume", &Zelk_GameSettings::SetSFXVolume)
        .Method("SaveSettings", &Zelk_GameSettings::SaveSettings)
        .Method("DiscardSettings", &Zelk_GameSettings::DiscardSettings);
}

}  // namespace Marlowood::Zelkora
