#include "platform/sdk/SdkOverlayPresenter.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/core/SceneObject.h"
#include "platform/engine/core/Transform.h"
#include "platform/engine/ui/Button.h"
#include "platform/engine/ui/Canvas.h"
#include "platform/engine/ui/Image.h"
#include "platform/engine/ui/Text.h"
#include "platform/sdk/SdkService.h"

namespace sdk {
namespace {

using engine::Color;
using engine::SceneObject;
using engine::Vector2;

// With equal anchors `size` is the element's own size. With anchors apart it is added to the
// stretch between them, so -40 across a 600 wide parent gives 560. The cast relies on the true
// passed to Create, which makes the object's transform a UiRect.
SceneObject* Element(const std::string& name, SceneObject* parent, Vector2 anchorMin, Vector2 anchorMax, Vector2 pivot,
                     Vector2 position, Vector2 size) {
    SceneObject* o = SceneObject::Create(name, parent, true);
    auto& r = static_cast<engine::UiRect&>(o->transform());
    r.anchorMin = anchorMin;
    r.anchorMax = anchorMax;
    r.pivot = pivot;
    r.anchoredPosition = position;
    r.sizeDelta = size;
    return o;
}

SceneObject* Stretched(const std::string& name, SceneObject* parent) {
    return Element(name, parent, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
}

SceneObject* Centred(const std::string& name, SceneObject* parent, Vector2 position, Vector2 size) {
    return Element(name, parent, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, position, size);
}

// With `raycast` on, the image takes the presses that land on it. The shades behind an ad or a
// dialog depend on this to keep presses from the game below, while the banner turns it off.
engine::Image* Fill(SceneObject* o, Color color, bool raycast = true) {
    auto* image = o->AddComponent<engine::Image>();
    image->color = color;
    image->raycastTarget = raycast;
    return image;
}

engine::Text* Label(SceneObject* parent, const std::string& value, int size, Color color = Color::White(),
                    engine::TextAnchor alignment = engine::TextAnchor::MiddleCenter) {
    SceneObject* o = Stretched("Text", parent);
    auto* text = o->AddComponent<engine::Text>();
    text->text = value;
    text->fontSize = size;
    text->color = color;
    text->alignment = alignment;
    // A caption must not catch the press meant for the button under it.
    text->raycastTarget = false;
    return text;
}

// The fill comes first because it gives the button a surface to be pressed on.
template <class F> void MakeButton(SceneObject* o, const std::string& caption, Color color, F onClick) {
    Fill(o, color);
    o->AddComponent<engine::Button>()->onClick.AddListener(std::move(onClick));
    Label(o, caption, 28);
}

// Headings for dialogs that arrive without a title. An alert gets none, so its title stays empty.
const char* DialogHeading(StandInNativeServices::DialogKind kind) {
    switch (kind) {
        case StandInNativeServices::DialogKind::ShareSheet:
            return "Share";
        case StandInNativeServices::DialogKind::RatingPrompt:
            return "Enjoying the game?";
        case StandInNativeServices::DialogKind::Alert:
            break;
    }
    return "";
}

}  // namespace

SdkOverlayPresenter& SdkOverlayPresenter::Install() { return engine::Engine::Current().Service<SdkOverlayPresenter>(); }

SdkOverlayPresenter::Shown SdkOverlayPresenter::Current() const {
    SdkService& sdks = SdkService::Current();
    Shown s;
    const auto& banner = sdks.mediation().banner();
    s.banner = banner.loaded && banner.visible;
    // The position may be a number outside the enum; whatever is not Top is drawn at the bottom.
    s.bannerTop = banner.position == static_cast<int>(BannerPosition::Top);
    if (auto overlay = sdks.mediation().overlay()) s.overlay = static_cast<int>(*overlay);
    if (auto dialog = sdks.native().CurrentDialog()) {
        s.dialogKind = static_cast<int>(dialog->kind);
        s.dialogTitle = dialog->title.empty() ? DialogHeading(dialog->kind) : dialog->title;
        s.dialogMessage = dialog->message;
        s.dialogLink = dialog->link;
        s.dialogButtons = dialog->buttons;
    }
    return s;
}

void SdkOverlayPresenter::OnPhase(engine::FramePhase phase) {
    // After every update of the frame, so what a screen asked for shows in the same frame.
    if (phase != engine::FramePhase::AfterAnimation) return;
    Shown now = Current();
    // Draws on the first run, after the root has gone, and when the snapshot differs from the
    // drawn one.
    if (!root_ || !shown_ || !(now == *shown_)) Rebuild(now);
    // Comes after the rebuild, so a timer label just created with empty text is filled in the same
    // frame.
    if (engine::Text* timer = adTimer_.Get()) timer->text = TimerText(SdkService::Current().mediation());
}

void SdkOverlayPresenter::EnsureRoot() {
    if (root_) return;
    SceneObject* root = SceneObject::Create(RootName, nullptr, true);
    auto* canvas = root->AddComponent<engine::Canvas>();
    canvas->sortingOrder = kSortingOrder;
    canvas->scaleWithScreenSize = true;
    canvas->referenceResolution = {1280, 720};
    canvas->matchWidthOrHeight = 0.5f;
    // Without this a scene load would take the overlay away in the middle of an ad or dialog.
    engine::KeepAcrossScenes(*root);
    root_ = root;
}

void SdkOverlayPresenter::Rebuild(const Shown& shown) {
    EnsureRoot();
    SceneObject* root = root_.Get();
    // Runs from the last child down, because each removal shortens the list and would shift the
    // indices still to come.
    for (int i = root->transform().childCount() - 1; i >= 0; --i)
        engine::DestroyAtOnce(&root->transform().GetChild(i)->sceneObject());
    adTimer_ = nullptr;
    // The order of building is the order of the siblings: the dialog comes last, after the ad and
    // the banner.
    if (shown.banner) BuildBanner(shown.bannerTop);
    if (shown.overlay >= 0) BuildAd(shown.overlay);
    if (shown.dialogKind >= 0) BuildDialog(shown);
    shown_ = shown;
}

void SdkOverlayPresenter::BuildBanner(bool top) {
    // One number sets both the anchors and the pivot: at 1 the strip hangs down from the top edge,
    // at 0 it stands on the bottom edge, with no offset in either case.
    const float y = top ? 1.0f : 0.0f;
    SceneObject* strip = Element("Banner", root_.Get(), {0, y}, {1, y}, {0.5f, y}, {0, 0}, {0, 56});
    Fill(strip, {0.08f, 0.09f, 0.12f, 0.94f}, false);
    SceneObject* badge = Element("Badge", strip, {0, 0.5f}, {0, 0.5f}, {0, 0.5f}, {12, 0}, {44, 26});
    Fill(badge, {0.95f, 0.75f, 0.2f, 1}, false);
    Label(badge, "Ad", 18, {0.1f, 0.1f, 0.1f, 1});
    Label(strip, "Test banner - mediation network", 22, {0.85f, 0.88f, 0.92f, 1});
}

// A kind other than RewardedVideo is drawn as an interstitial. The names "Ad", "Window" and
// "Close" make up AdClosePath, so they have to change together.
void SdkOverlayPresenter::BuildAd(int kind) {
    const bool rewarded = kind == static_cast<int>(StandInMediation::OverlayKind::RewardedVideo);
    SceneObject* shade = Stretched("Ad", root_.Get());
    Fill(shade, {0.02f, 0.02f, 0.04f, 0.96f});
    SceneObject* window = Centred("Window", shade, {0, 0}, {620, 420});
    Fill(window, rewarded ? Color{0.16f, 0.3f, 0.55f, 1} : Color{0.3f, 0.2f, 0.45f, 1});
    SceneObject* heading = Element("Heading", window, {0, 1}, {1, 1}, {0.5f, 1}, {0, -30}, {0, 60});
    Label(heading, rewarded ? "Rewarded video" : "Interstitial ad", 40);
    SceneObject* body = Centred("Body", window, {0, 10}, {560, 120});
    Label(body, rewarded ? "Watch to the end to earn your reward." : "A test ad from the mediation network.", 26,
          {0.85f, 0.88f, 0.92f, 1});
    SceneObject* timer = Element("Timer", window, {0, 0}, {1, 0}, {0.5f, 0}, {0, 30}, {0, 40});
    adTimer_ = Label(timer, "", 24, {0.95f, 0.75f, 0.2f, 1});
    // The button's centre lies 10 units inside the window's corner, so with a size of 64 it sticks
    // out by 22 on both sides.
    SceneObject* close = Element("Close", window, {1, 1}, {1, 1}, {0.5f, 0.5f}, {-10, -10}, {64, 64});
    MakeButton(close, "X", {0.85f, 0.25f, 0.25f, 1}, [] { SdkService::Current().mediation().CloseOverlay(); });
}

// DialogButtonPath leads through "Dialog", "Window" and "Buttons" and then picks a button by
// index, so these names and the order of the buttons must hold.
void SdkOverlayPresenter::BuildDialog(const Shown& shown) {
    SceneObject* shade = Stretched("Dialog", root_.Get());
    Fill(shade, {0, 0, 0, 0.55f});
    const float width = 600;
    SceneObject* window = Centred("Window", shade, {0, 0}, {width, 320});
    Fill(window, {0.95f, 0.95f, 0.97f, 1});
    SceneObject* title = Element("Title", window, {0, 1}, {1, 1}, {0.5f, 1}, {0, -24}, {-40, 50});
    Label(title, shown.dialogTitle, 32, {0.1f, 0.1f, 0.12f, 1});
    const bool link = !shown.dialogLink.empty();
    SceneObject* message =
        Element("Message", window, {0, 0.5f}, {1, 0.5f}, {0.5f, 0.5f}, {0, link ? 40.0f : 20.0f}, {-60, link ? 90.0f : 120.0f});
    Label(message, shown.dialogMessage, 24, {0.25f, 0.27f, 0.3f, 1});
    if (link) {
        // An address wrapped at the window's edge would read as two; it gets a line of its
        // own in a size that holds it whole.
        SceneObject* line = Element("Link", window, {0, 0.5f}, {1, 0.5f}, {0.5f, 0.5f}, {0, -30}, {-60, 40});
        Label(line, shown.dialogLink, OneLineFontSize(shown.dialogLink, width - 60, 24), {0.16f, 0.36f, 0.75f, 1});
    }
    SceneObject* row = Element("Buttons", window, {0, 0}, {1, 0}, {0.5f, 0}, {0, 24}, {-40, 64});
    const size_t n = shown.dialogButtons.size();
    const float gap = 16;
    // The row is 560 wide. Two buttons share 560 - 16, which is 272 each, with centres at -144 and
    // 144. The check for zero avoids a division by zero and the wrap of n - 1.
    const float each = n ? (width - 40 - gap * static_cast<float>(n - 1)) / static_cast<float>(n) : 0;
    for (size_t i = 0; i < n; ++i) {
        const std::string& caption = shown.dialogButtons[i];
        float x = -((width - 40) / 2) + each / 2 + static_cast<float>(i) * (each + gap);
        SceneObject* b = Element(caption, row, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {x, 0}, {each, 60});
        // The first button is the dialog's own action ("Purchase", "Share", "Ok").
        MakeButton(b, caption, i == 0 ? Color{0.18f, 0.44f, 0.85f, 1} : Color{0.45f, 0.5f, 0.56f, 1},
                   [caption] { SdkService::Current().native().PressButton(caption); });
    }
}

// Rounds played time down and remaining time up: 3.9 s of an interstitial reads 3, and 1.8 s left
// of a video reads 2, so the countdown does not reach 0 while time remains.
std::string SdkOverlayPresenter::TimerText(const StandInMediation& mediation) {
    if (mediation.overlay() != StandInMediation::OverlayKind::RewardedVideo)
        return "Playing for " + std::to_string(static_cast<int>(std::floor(mediation.overlaySeconds()))) + " s";
    if (mediation.rewardEarned()) return "Reward earned - close the video to go on";
    const double left = std::max(0.0, mediation.rewardedVideoSeconds() - mediation.overlaySeconds());
    return "Reward in " + std::to_string(static_cast<int>(std::ceil(left))) + " s";
}

int SdkOverlayPresenter::OneLineFontSize(const std::string& text, float width, int largest) {
    // The widest glyphs of an address take about 0.62 of the font size in the interface
    // font; the average is lower, so this errs on the side of fitting.
    constexpr float kGlyphWidth = 0.62f;
    // At 540 wide and size 24 up to 36 characters fit; 50 characters bring the size down to 17. It
    // stops at 10, where a text of more than 87 characters is still estimated as too wide. Length
    // is counted in bytes.
    int size = largest;
    while (size > 10 && kGlyphWidth * static_cast<float>(size) * static_cast<float>(text.size()) > width) --size;
    return size;
}

}  // namespace sdk
