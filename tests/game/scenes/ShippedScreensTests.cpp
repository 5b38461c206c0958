// The shipped screens as a player meets them: the menu's progress and its reset question,
// the store's items, no full-screen ad before the first level, a revive after a crash, and
// every way back to the menu followed by another play.
#include <gmock/gmock.h>

#include <set>

#include "game/gameplay/GameManager.h"
#include "game/gameplay/Zelk_GamePlay.h"
#include "game/rider/PlayerMovement.h"
#include "kit/core/SaveData.h"
#include "kit/shell/Zelk_StoreManager.h"
#include "monetisation/Tessel.h"
#include "platform/engine/ui/Button.h"
#include "platform/engine/ui/Image.h"
#include "platform/engine/ui/Text.h"
#include "platform/engine/ui/UITesting.h"
#include "tests/game/scenes/SceneFixture.h"

using namespace scenetest;
using Marlowood::Zelkora::SaveData;
using Marlowood::Zelkora::Zelk_StoreManager;
using Marlowood::Zelkora::GamePlay::GameManager;
using Marlowood::Zelkora::GamePlay::Zelk_GamePlay;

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
        Step(120);
        return Press(path);
    }
    void ToTheMenu() {
        StartFromSplash();
        ASSERT_TRUE(RunUntil(MenuShown, 15)) << "the menu did not come up";
    }
    // Closes a full-screen ad once its close button is offered; true when one was closed.
    static bool CloseAnAd() {
        engine::Vector2 at;
        const std::string closes[] = {sdk::SdkOverlayPresenter::AdClosePath(), "InterstitialAd/Ad/CloseBtn"};
        for (const std::string& close : closes)
            if (engine::UITesting::ReachableCenterOf(close, at)) return Press(close);
        return false;
    }
    // Presses a button as a player would: once no fade or ad covers it (ads are closed).
    bool PressWhenReachable(const std::string& path, int maxFrames = 1800) {
        engine::Vector2 at;
        for (int i = 0; i < maxFrames; ++i) {
            if (engine::UITesting::ReachableCenterOf(path, at)) return Press(path);
            if (!CloseAnAd()) Step();
        }
        ADD_FAILURE() << path << " never became reachable";
        return false;
    }
    // Frames until `done`, closing the ads that come up meanwhile.
    bool StepClosingAdsUntil(const std::function<bool()>& done, int maxFrames) {
        for (int i = 0; i < maxFrames && !done(); ++i)
            if (!CloseAnAd()) Step();
        return done();
    }
    static PlayerMovement* Rider() {
        Zelk_GamePlay* gc = GameManager::Instance().GC.Get();
        engine::SceneObject* o = gc ? gc->currentPlayerObj.Get() : nullptr;
        return o ? o->GetComponent<PlayerMovement>() : nullptr;
    }
    // Play pressed on the menu: the play starts on a road and the rider rides off.
    void PlayFromTheMenu() {
        ASSERT_TRUE(GameManager::Instance().LevelSpawnerRef) << "the menu built no road";
        ASSERT_TRUE(PressWhenReachable("Canvas/MainMenu/Play"));
        ASSERT_TRUE(StepUntil([] { return Active("Canvas/GamePlay") && GameManager::Instance().StartGame; }, 300));
        PlayerMovement* rider = Rider();
        ASSERT_NE(rider, nullptr);
        const engine::Vector3 from = rider->transform().position();
        Step(60);
        EXPECT_GT(engine::Vector3::Distance(from, rider->transform().position()), 1.0f) << "the rider does not ride";
        EXPECT_TRUE(GameManager::Instance().LevelSpawnerRef) << "the play has no road";
    }
    // The rider crashes and the loss dialog comes up.
    void Crash() {
        Rider()->PlayerDie(true);
        ASSERT_TRUE(StepUntil([] { return Active("Canvas/GamePlay/GameLooseDialogue"); }, 600));
    }
    // The offer taken: the video watched to its end; the count-in begins.
    void WatchTheReviveVideo() {
        ASSERT_TRUE(PressWhenReachable(kRevive));
        ASSERT_TRUE(StepUntil([] { return Sdk().mediation().IsOverlayShown(); }, 10));
        Step(90);
        ASSERT_TRUE(PressWhenReachable(sdk::SdkOverlayPresenter::AdClosePath()));
    }
    // ... and the play rides on after it.
    void Revive() {
        ASSERT_NO_FATAL_FAILURE(WatchTheReviveVideo());
        ASSERT_TRUE(StepUntil([] { return GameManager::Instance().StartGame; }, 400)) << "no ride after the revive";
    }
    static constexpr const char* kRevive = "Canvas/GamePlay/GameLooseDialogue/Window/Revive";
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

// Each way back to the menu (pause, win, loss, pause after a revive or during its count-in,
// a loss after a revive), then another play; twice over. Leaving game play sends its road away and the menu builds
// the next one in the same frame.
TEST_F(ShippedScreens, EveryWayBackToTheMenuLeadsToAnotherPlay) {
    ToTheMenu();
    ASSERT_TRUE(RunUntil([] { return Sdk().mediation().IsRewardedVideoAvailable(); }));
    struct Way {
        const char* name;
        std::function<void()> leave;
    };
    const Way ways[] = {
        {"pause",
         [&] {
             ASSERT_TRUE(PressWhenReachable("Canvas/GamePlay/Pause"));
             ASSERT_TRUE(PressWhenReachable("Canvas/GamePlay/PauseDialogue/Window/Menu"));
         }},
        {"win",
         [&] {
             GameManager::Instance().GC->LevelFinished();
             ASSERT_TRUE(PressWhenReachable("Canvas/GamePlay/GameWinDialogue/Window/Menu"));
         }},
        {"loss",
         [&] {
             Crash();  // Menu declines the revive offer
             ASSERT_TRUE(PressWhenReachable("Canvas/GamePlay/GameLooseDialogue/Window/Menu"));
         }},
        {"pause after a revive",
         [&] {
             ASSERT_TRUE(RunUntil([] { return Sdk().mediation().IsRewardedVideoAvailable(); }));
             Crash();
             Revive();
             ASSERT_TRUE(PressWhenReachable("Canvas/GamePlay/Pause"));
             ASSERT_TRUE(PressWhenReachable("Canvas/GamePlay/PauseDialogue/Window/Menu"));
         }},
        {"pause during the count-in after a revive",
         [&] {
             ASSERT_TRUE(RunUntil([] { return Sdk().mediation().IsRewardedVideoAvailable(); }));
             Crash();
             ASSERT_NO_FATAL_FAILURE(WatchTheReviveVideo());
             ASSERT_FALSE(GameManager::Instance().StartGame) << "still counting in";
             ASSERT_TRUE(PressWhenReachable("Canvas/GamePlay/Pause"));
             ASSERT_TRUE(PressWhenReachable("Canvas/GamePlay/PauseDialogue/Window/Menu"));
         }},
        {"a loss after a revive",
         [&] {
             ASSERT_TRUE(RunUntil([] { return Sdk().mediation().IsRewardedVideoAvailable(); }));
             Crash();
             Revive();
             Step(30);
             Crash();
             EXPECT_FALSE(Active(kRevive)) << "one revive a play";
             ASSERT_TRUE(PressWhenReachable("Canvas/GamePlay/GameLooseDialogue/Window/Menu"));
         }},
    };
    for (int round = 0; round < 2; ++round)
        for (const Way& way : ways) {
            SCOPED_TRACE(std::string(way.name) + ", round " + std::to_string(round + 1));
            ASSERT_NO_FATAL_FAILURE(PlayFromTheMenu());
            ASSERT_NO_FATAL_FAILURE(way.leave());
            ASSERT_TRUE(StepClosingAdsUntil(MenuShown, 1800)) << "no way back to the menu";
            PlayerMovement* rider = Rider();
            ASSERT_NE(rider, nullptr);
            const engine::Vector3 at = rider->transform().position();
            Step(240);  // four seconds on the menu
            EXPECT_FALSE(Active("Canvas/GamePlay"));
            EXPECT_FALSE(GameManager::Instance().StartGame) << "the rider rides under the menu";
            EXPECT_LT(engine::Vector3::Distance(rider->transform().position(), at), 1e-4f) << "the rider left his start";
        }
}

}  // namespace
