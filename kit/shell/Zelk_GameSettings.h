#pragma once
// The settings panel: music and sound-effect sliders that preview on the mixer at once,
// saved to the save record or discarded back to the stored volumes; beside them the
// vibration switch, kept in the key-value preferences (a device's setting, not progress).
#include "platform/engine/core/Component.h"
#include "platform/engine/core/Object.h"

namespace engine {
template <class T> class FieldList;
class Slider;
class Text;
class Toggle;
}  // namespace engine

namespace Marlowood::Zelkora {

class Zelk_GameSettings : public engine::Component {
public:
    engine::Ref<engine::Slider> MusicSlider;
    engine::Ref<engine::Slider> SFXSlider;
    // Each slider's value as a share of its range ("75%"), kept beside it.
    engine::Ref<engine::Text> MusicValueText;
    engine::Ref<engine::Text> SFXValueText;
    engine::Ref<engine::Toggle> VibrationToggle;

    void OnEnable() override;

    // Both sliders from the save record's volumes, the switch from the preferences.
    void LoadStoredValues();
    // Bound to the sliders' change events: the value to the mixer, not stored.
    void SetMusicVolume();
    void SetSFXVolume();
    // Stores both values, writes the save file, stores the switch, closes the panel.
    void SaveSettings();
    // Sliders and mixer back to the stored volumes, nothing written, panel closed.
    void DiscardSettings();

    static void Fields(engine::FieldList<Zelk_GameSettings>& f);

private:
    void ShowValues();
};

}  // namespace Marlowood::Zelkora
