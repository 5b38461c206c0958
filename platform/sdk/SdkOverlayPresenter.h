#pragma once
// Shows the stand-in SDKs' screen state as engine UI above everything else: the mediation
// banner strip, the full-screen interstitial or rewarded video with its close button, and
// the native dialog on top of the queue (alert, share sheet, rating prompt) with its buttons.
// A press goes back to the stand-in (CloseOverlay, PressButton), exactly as a player's tap on
// the real SDK's view would. The UI lives on one object kept across scene loads and is
// rebuilt only when what the stand-ins show changes.
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/core/Engine.h"
#include "platform/engine/core/Object.h"

namespace engine {
class SceneObject;
class Text;
}  // namespace engine

namespace sdk {

class StandInMediation;

class SdkOverlayPresenter final : public engine::EngineService {
public:
    static constexpr int kSortingOrder = 2000;  // above the fader and the consent dialog

    void OnPhase(engine::FramePhase phase) override;

    // Paths of the pressable parts, for tests and the autoplay ("SdkOverlay/Ad/Close").
    static constexpr const char* RootName = "SdkOverlay";
    static std::string AdClosePath() { return std::string(RootName) + "/Ad/Window/Close"; }
    static std::string DialogButtonPath(size_t index) {
        return std::string(RootName) + "/Dialog/Window/Buttons/#" + std::to_string(index);
    }
    engine::SceneObject* root() const { return root_.Get(); }

    // Creates the presenter of the running engine (idempotent).
    static SdkOverlayPresenter& Install();

private:
    struct Shown {
        bool banner = false;
        bool bannerTop = false;
        int overlay = -1;  // -1: none, else the overlay kind
        int dialogKind = -1;
        std::string dialogTitle, dialogMessage, dialogLink;
        std::vector<std::string> dialogButtons;
        bool operator==(const Shown&) const = default;
    };
    Shown Current() const;
    void Rebuild(const Shown& shown);
    void EnsureRoot();
    void BuildBanner(bool top);
    void BuildAd(int kind);
    void BuildDialog(const Shown& shown);
    // The largest font size, up to `largest`, at which `text` fits on one line `width` wide.
    static int OneLineFontSize(const std::string& text, float width, int largest);
    // The line under a playing ad: its time, or for a rewarded video what is left of it.
    static std::string TimerText(const StandInMediation& mediation);

    engine::Ref<engine::SceneObject> root_;
    engine::Ref<engine::Text> adTimer_;
    std::optional<Shown> shown_;
};

}  // namespace sdk
