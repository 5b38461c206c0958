// The shipped screens as a player meets them: the menu's progress and its reset question,
// the store's items, no full-screen ad before the first level, and a revive after a crash.
#include <gmock/gmock.h>

#include <set>

#include "game/gameplay/GameManager.h"
#include "game/rider/PlayerMovement.h"
#include "kit/core/SaveData.h"
#include "kit/shell/Zelk_StoreManager.h"
#include "monetisation/Tessel.h"
#include "platform/engine/ui/Button.h"
#include "platform/engine/ui/Image.h"
#include "platform/engine/ui/Text.h"
#include "tests/game/scenes/SceneFixture.h"

using namespace scenetest;
using Marlowood::Zelkora::SaveData;
using Marlowood::Zelkora::Zelk_StoreManager;
using Marlowood::Zelkora::GamePlay::GameManager;

namespace {

std::string TextAt(const std::string& path) {
    engine::SceneObject* o = engine::SceneObject::Find(path);
    engine::Text* t = o ? o->GetComponent<engine::Text>() : nullptr;
    return t ? t->text : "<none>";
}

class ShippedScreens : public SceneTest {
protected:
    // A button of a screen just switched to: pressed once the screen's fade has ended.
    bool PressWhenReady(const std::string& path) {
        // At 1/60 s a frame this is two seconds.
        Step(120);
        return Press(path);
    }
    void ToTheMenu() {
        StartFromSplash();
        // RunUntil leaves real time between frames, which the back-end replies during start-up
        // need; StepUntil would not.
        ASSERT_TRUE(RunUntil(MenuShown, 15)) << "the menu did not come up";
    }
};

TEST_F(ShippedScreens, TheMenuShowsTheProgressAndAsksBeforeAReset) {
    ToTheMenu();
    SaveData::Instance->Coins = 70;
    // The coins were changed directly in the save, so the test leaves the menu and returns to have
    // it shown again before reading its labels.
    ASSERT_TRUE(PressWhenReady("Canvas/MainMenu/Riders"));
    ASSERT_TRUE(PressWhenReady("Canvas/PlayerSelection/Back"));
    ASSERT_TRUE(StepUntil(MenuShown, 600));
    EXPECT_EQ(TextAt("Canvas/MainMenu/Progress/Level"), "Level 1");
    EXPECT_EQ(TextAt("Canvas/MainMenu/Progress/Coins"), "70");
    ASSERT_TRUE(PressWhenReady("Canvas/MainMenu/Reset"));
    Step();
    EXPECT_TRUE(Active("MenuDialogs/ResetScreen"));
    EXPECT_EQ(TextAt("MenuDialogs/ResetScreen/Window/Title"), "Reset all progress?");
    // Cancel is tried first and must keep the 70 coins; only then is the same dialog opened again
    // and confirmed.
    ASSERT_TRUE(Press("MenuDialogs/ResetScreen/Window/Cancel"));
    Step();
    EXPECT_FALSE(Active("MenuDialogs/ResetScreen"));
    EXPECT_EQ(SaveData::Instance->Coins, 70);
    ASSERT_TRUE(Press("Canvas/MainMenu/Reset"));
    Step();
    ASSERT_TRUE(Press("MenuDialogs/ResetScreen/Window/Reset"));
    Step();
    EXPECT_EQ(SaveData::Instance->Coins, 0);
    EXPECT_EQ(TextAt("Canvas/MainMenu/Progress/Coins"), "0");
}

TEST_F(ShippedScreens, EveryStoreItemHasItsOwnIconAndALineSayingWhatItGives) {
    ToTheMenu();
    Zelk_StoreManager* store = Zelk_StoreManager::Instance.Get();
    ASSERT_NE(store, nullptr);
    ASSERT_FALSE(store->VirtualItems.empty());
    // Sets drop duplicates, so their sizes match the item count only if nothing is shared: three
    // items with two using one icon would give 2. Icons are compared by sprite address, not by
    // picture.
    std::set<const void*> icons;
    std::set<std::string> lines;
    for (const auto& item : store->VirtualItems) {
        SCOPED_TRACE(item.Name);
        ASSERT_TRUE(item.ItemButton);
        engine::Transform* icon = item.ItemButton->transform().Find("Icon");
        engine::Transform* line = item.ItemButton->transform().Find("Description");
        ASSERT_TRUE(icon && line);
        const auto* image = icon->sceneObject().GetComponent<engine::Image>();
        ASSERT_TRUE(image && image->sprite);
        icons.insert(image->sprite.get());
        const std::string text = line->sceneObject().GetComponent<engine::Text>()->text;
        EXPECT_FALSE(text.empty());
        lines.insert(text);
    }
    EXPECT_EQ(icons.size(), store->VirtualItems.size());
    EXPECT_EQ(lines.size(), store->VirtualItems.size());
}

// The menu and the rider screen carry no full-screen ad: the first one comes with a result.
TEST_F(ShippedScreens, NoFullScreenAdBeforeTheFirstLevelHasBeenPlayed) {
    ToTheMenu();
    // Waits until an ad is allowed, so that a missing ad below cannot be put down to one not being
    // due yet. The limit of 200000 frames is about 55 minutes of game time.
    ASSERT_TRUE(StepUntil([] { return Marlowood::Tessel::Tessel::CanShowAd(); }, 200000));
    // Repeated visits also catch an ad that would come up only on a second or third screen change.
    for (int visit = 0; visit < 3; ++visit) {
        ASSERT_TRUE(PressWhenReady("Canvas/MainMenu/Riders"));
        Step(5);
        EXPECT_FALSE(Sdk().mediation().IsOverlayShown()) << "rider screen, visit " << visit;
        ASSERT_TRUE(PressWhenReady("Canvas/PlayerSelection/Back"));
        Step(5);
        EXPECT_FALSE(Sdk().mediation().IsOverlayShown()) << "menu, visit " << visit;
    }
    // The cross-promotion interstitial is a scene object of its own, so the overlay checks above
    // do not cover it.
    EXPECT_FALSE(Active("MarloAdsInterstitial"));
}

// A crash, the revive offer, the rewarded video watched to its end: the play goes on.
TEST_F(ShippedScreens, ARevivedCrashRidesOnAfterTheVideo) {
    ToTheMenu();
    // The video must be available before the crash, because pressing Revive below has to bring it
    // up within 10 frames.
    ASSERT_TRUE(RunUntil([] { return Sdk().mediation().IsRewardedVideoAvailable(); }));
    ASSERT_TRUE(PressWhenReady("Canvas/MainMenu/Play"));
    Step(120);
    auto* rider = engine::FindFirst<PlayerMovement>();
    ASSERT_NE(rider, nullptr);
    // The crash is set off directly, so the test needs no obstacle or steering.
    rider->PlayerDie(true);
    const std::string revive = "Canvas/GamePlay/GameLooseDialogue/Window/Revive";
    ASSERT_TRUE(StepUntil([&] { return Active(revive); }, 600));
    EXPECT_FALSE(Sdk().mediation().IsOverlayShown()) << "no interstitial over the offer";
    ASSERT_TRUE(Press(revive));
    ASSERT_TRUE(StepUntil([] { return Sdk().mediation().IsOverlayShown(); }, 10));
    // 90 frames are 1.5 seconds; the overlay's close button is pressed only after them.
    Step(90);  // the video plays to its end
    ASSERT_TRUE(Press("SdkOverlay/Ad/Window/Close"));
    ASSERT_TRUE(StepUntil([] { return GameManager::Instance().StartGame; }, 400)) << "rides on after the count-in";
    // This is the pointer found before the crash, so the revive has to bring back the same rider
    // and not a new one.
    EXPECT_FALSE(rider->IsDead);
    EXPECT_FALSE(Active("Canvas/GamePlay/GameLooseDialogue"));
}

}  // namespace
