/*
 * Builds a main menu in code and checks what it does when it is shown, when its methods are called
 * and when keys are pressed. A test fills in the menu while its root is inactive, then calls Show;
 * activation makes the menu set itself up, and Hide followed by Show gives it another showing.
 * Results are read from shared state such as the log, gm, the save record and the list of opened
 * URLs. Much of that state builds up during a test, so counts are often compared with a value
 * taken just before the action.
 */
#include <functional>

#include <gmock/gmock.h>

#include "kit/core/ZelkSettings.h"
#include "kit/core/Zelk_LevelStars.h"
#include "kit/shell/Zelk_MainMenu.h"
#include "platform/engine/core/Application.h"
#include "platform/engine/core/Engine.h"
#include "platform/engine/core/Input.h"
#include "platform/engine/core/Resources.h"
#include "platform/engine/core/Time.h"
#include "platform/engine/ui/Text.h"
#include "tests/kit/shell/ShellFixture.h"

using namespace Marlowood::Zelkora;
using engine::SceneObject;
using Marlowood::Shared::PlacementNames;
using Marlowood::Shared::PlacementTypes;
using Marlowood::Shared::Platforms;

namespace {

// An interstitial request is recognised by this log line and the other ad kinds by the next one,
// so the tests can count the two apart.
constexpr const char* kInterstitialAsked = "Ads are turned off for this Project !";
constexpr const char* kNoMediation = "Tessel Instance Not Available !";  // each banner, icon or video request

// MakeMenu must run before Show or Hide, because root is null until then.
class MainMenu : public shelltest::ShellTest {
protected:
    // The road template is written before the base SetUp runs, so it is already on disk while the
    // rest of the shell is prepared.
    void SetUp() override {
        testsupport::WriteText(assets / "Test/LevelSpawner.json", R"({"object": {"name": "LevelSpawner"}})");
        ShellTest::SetUp();
    }
    // Builds the menu switched off, so that panels, road template and riders are all assigned
    // before Show first activates it. Icon and video ads are turned off because they log the same
    // line as the banner and would blur its count. With withPlacement false, AdPlacement is left
    // as it was. Each call replaces root, so Show and Hide act on the newest menu.
    Zelk_MainMenu* MakeMenu(int riders = 0, bool withPlacement = true) {
        if (withPlacement)
            ZelkSettings::Instance().AdPlacement = {AdPlacements(true, PlacementNames::MainMenu, PlacementTypes::Network)};
        root = SceneObject::Create("MainMenu");
        root->SetActive(false);
        auto* menu = root->AddComponent<Zelk_MainMenu>();
        menu->EnableIconAd = menu->EnableVideoAd = false;
        menu->SettingsScreen = SceneObject::Create("Settings", root);
        menu->ExitScreen = SceneObject::Create("Exit", root);
        menu->LevelSpawnerObj = engine::Resources::LoadTemplate("Test/LevelSpawner");
        for (int i = 0; i < riders; ++i) menu->Players.push_back(SceneObject::Create("Rider" + std::to_string(i), root));
        return menu;
    }
    void Show() { root->SetActive(true); }
    void Hide() { root->SetActive(false); }
    // Counts the standing roads by object name. One already marked for destruction is left out, so
    // a road on its way out is not counted beside its successor.
    static int Spawners() {
        int n = 0;
        for (SceneObject* o : engine::Engine::Current().AllObjects()) n += o->name == "LevelSpawner" && !o->isDestroying();
        return n;
    }
    SceneObject* root = nullptr;
};

// The first showing uses up firstLaunch instead of asking for an interstitial. The second finds
// the flag cleared and asks, while the banner is requested both times.
TEST_F(MainMenu, TheFirstShowingSkipsTheInterstitialAndLaterOnesAskForIt) {
    MakeMenu();
    Show();
    EXPECT_FALSE(gm->firstLaunch);
    EXPECT_EQ(CountLog(kInterstitialAsked), 0);
    EXPECT_EQ(CountLog(kNoMediation), 1) << "the banner is still asked for";
    Hide();
    const int before = CountLog(kNoMediation);
    Show();
    EXPECT_EQ(CountLog(kInterstitialAsked), 1);
    EXPECT_EQ(CountLog(kNoMediation) - before, 1);
}

TEST_F(MainMenu, WithoutAPlacementItWarnsAndShowsNoBannerWhileIconAndVideoFollowTheirFlags) {
    Zelk_MainMenu* menu = MakeMenu(0, false);
    Show();
    EXPECT_EQ(CountLog("Placement not defined for MainMenu in ZelkSettings !"), 1);
    EXPECT_EQ(CountLog(kNoMediation), 0);
    EXPECT_TRUE(gm->firstLaunch) << "nothing consumed the first launch";
    Hide();
    // The flags are raised while the menu is hidden, so the next showing acts on them. One icon
    // and one video request make 2; a banner would have made it 3.
    menu->EnableIconAd = menu->EnableVideoAd = true;
    const int before = CountLog(kNoMediation);
    Show();
    EXPECT_EQ(CountLog(kNoMediation) - before, 2);
}

TEST_F(MainMenu, ShowingResetsTheTimeScaleInitialisesAndClosesThePanels) {
    ZelkSettings::Instance().DefaultTimeScale = 1.0f;
    Zelk_MainMenu* menu = MakeMenu();
    // Starts from a nearly stopped clock, so the 1.0 below must come from the showing and not from
    // a scale that was already right.
    engine::Time::SetTimeScale(0.01f);
    Show();
    EXPECT_FLOAT_EQ(engine::Time::timeScale(), 1.0f);
    EXPECT_TRUE(SaveData::Instance);
    EXPECT_FALSE(menu->SettingsScreen->activeSelf());
    EXPECT_FALSE(menu->ExitScreen->activeSelf());
    EXPECT_TRUE(gm->initialized.Empty());
    menu->OpenSettingsScreen();
    EXPECT_TRUE(menu->SettingsScreen->activeSelf());
    menu->CloseSettingsScreen();
    EXPECT_FALSE(menu->SettingsScreen->activeSelf());
}

// currentPlayer is an index into Players: with four riders and 2 selected, Rider2 is active while
// 0, 1 and 3 are off.
TEST_F(MainMenu, OnlyTheSelectedRiderModelIsShown) {
    Zelk_MainMenu* menu = MakeMenu(4);
    gm->currentPlayer = 2;
    Show();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(menu->Players[i]->activeSelf(), i == 2) << "rider " << i;
}

// The road outlives Hide, so the next showing has to remove it as well as build its own, or two
// would stand. The second half covers the other path, where the old road is already destroyed and
// the showing must manage without one.
TEST_F(MainMenu, EachShowingBuildsOneRoadAndRemovesTheOneStillStanding) {
    Zelk_MainMenu* menu = MakeMenu();
    Show();
    Step();
    SceneObject* first = menu->Spawner();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(gm->levelSpawner.Get(), first);
    EXPECT_EQ(first->transform().position(), (engine::Vector3{0, 0, 0}));
    Hide();
    // The Ref turns false once its object is destroyed, which the plain pointer cannot tell; first
    // must not be used after the next Step.
    engine::Ref<SceneObject> firstRef(first);
    Show();  // back from player selection: game play did not remove it
    Step();
    EXPECT_FALSE(firstRef);
    EXPECT_EQ(Spawners(), 1);
    EXPECT_NE(menu->Spawner(), nullptr);
    EXPECT_EQ(gm->levelSpawner.Get(), menu->Spawner());

    Hide();
    engine::Destroy(gm->levelSpawner.Get());  // what leaving game play does
    Step();
    Show();
    Step();
    EXPECT_EQ(Spawners(), 1);
}

// One platform and what rating should lead to there: a review request, an opened address, or
// neither.
struct RateCase {
    Platforms platform;
    bool review;
    bool opensUrl;
};

// The menus here are never shown, so RateGame has to work from the settings alone, without
// anything a showing would prepare.
TEST_F(MainMenu, RatingFollowsThePlatform) {
    for (RateCase c : {RateCase{Platforms::Google, true, false}, RateCase{Platforms::Apple, true, false},
                       RateCase{Platforms::Amazon, false, true}, RateCase{Platforms::UDP, false, false}}) {
        SCOPED_TRACE(engine::EnumToString(c.platform));
        ZelkSettings::Instance().Platform = c.platform;
        ZelkSettings::Instance().RateUs_Amazon = "https://amazon.example/rate";
        // Both totals carry over from earlier passes, so each pass checks only the increase it
        // caused.
        const size_t urls = engine::Application::openedUrls().size();
        const int reviews = ReviewRequests();
        Zelk_MainMenu* menu = MakeMenu();
        menu->RateGame();
        EXPECT_EQ(ReviewRequests() - reviews, c.review ? 1 : 0);
        EXPECT_EQ(engine::Application::openedUrls().size() - urls, c.opensUrl ? 1u : 0u);
        if (c.opensUrl) {
            EXPECT_EQ(engine::Application::openedUrls().back(), "https://amazon.example/rate");
        }
    }
}

// The link sent is the platform's rating address. The outcome arrives after ShareGame has
// returned, given here by FinishLastShare, and the thank-you alert depends on it.
TEST_F(MainMenu, SharingSendsTheProductPlatformAndMessageAndThanksUnlessClosed) {
    ZelkSettings::Instance().Platform = Platforms::Amazon;
    ZelkSettings::Instance().RateUs_Amazon = "https://amazon.example/rate";
    Zelk_MainMenu* menu = MakeMenu();
    menu->ShareMessage = "Ride with me!";
    menu->ShareGame();
    ExpectLastShare(engine::Application::productName() + " - Amazon Store \nRide with me!", "https://amazon.example/rate");
    const int alerts = AlertCount();
    FinishLastShare(sdk::ShareResult::Closed);
    EXPECT_EQ(AlertCount(), alerts) << "a closed share view shows nothing";
    menu->ShareGame();
    FinishLastShare(sdk::ShareResult::Shared);
    ExpectLastAlert("Share Successfull", "Thank you for sharing our game.", {"Ok"});
}

TEST_F(MainMenu, MoreGamesAndSocialLinksOpenTheirAddresses) {
    ZelkSettings::Instance().Platform = Platforms::Google;
    ZelkSettings::Instance().MoreGames_Google = "https://more.example";
    ZelkSettings::Instance().SocialMedia_Facebook = "https://fb.example";
    ZelkSettings::Instance().SocialMedia_Youtube = "https://yt.example";
    Zelk_MainMenu* menu = MakeMenu();
    menu->OpenMoreGames();
    menu->Facebook();
    menu->Youtube();
    // The order is free and other entries may be present; what matters is that all three addresses
    // were opened.
    EXPECT_THAT(engine::Application::openedUrls(),
                testing::IsSupersetOf({"https://more.example", "https://fb.example", "https://yt.example"}));
    // The platform changes on a menu that already exists, so the address has to be chosen at the
    // moment of the call.
    ZelkSettings::Instance().Platform = Platforms::UDP;
    const size_t urls = engine::Application::openedUrls().size();
    menu->OpenMoreGames();
    EXPECT_EQ(engine::Application::openedUrls().size(), urls) << "UDP has no more-games page";
}

TEST_F(MainMenu, ResetDeletesTheSaveAndStartsAFreshRecord) {
    Zelk_MainMenu* menu = MakeMenu();
    Show();
    Save().Coins = 500;
    Save().Level = 7;
    // Puts the progress on disk first, so a file that survived the reset would show up in the
    // reload below.
    Zelk_SaveSystem::SaveProgress();
    menu->ResetGame();
    EXPECT_EQ(Save().Coins, 0);
    EXPECT_EQ(Save().Level, 1);
    // Dropping the record in memory makes InitializeGame set one up again. Without this, the last
    // check would just reread the record that the reset had already cleared.
    SaveData::Instance.reset();
    gm->InitializeGame();
    EXPECT_EQ(Save().Coins, 0) << "the old file is gone";
}

// Reset asks first; only the confirmation wipes the progress, and Cancel (also Return and
// Escape) leaves it.
TEST_F(MainMenu, ResetAsksFirstAndOnlyTheConfirmationWipesTheProgress) {
    Zelk_MainMenu* menu = MakeMenu();
    menu->ResetScreen = SceneObject::Create("Reset", root);
    menu->LevelText = SceneObject::Create("Level", root)->AddComponent<engine::Text>();
    menu->CoinsText = SceneObject::Create("Coins", root)->AddComponent<engine::Text>();
    Show();
    EXPECT_FALSE(menu->ResetScreen->activeSelf());
    // answer plays the player's reply to the question; wiped says whether level and coins should
    // fall back to 1 and 0.
    struct Case {
        const char* name;
        std::function<void()> answer;
        bool wiped;
    };
    const Case cases[] = {
        {"Cancel", [&] { menu->CloseResetScreen(); }, false},
        {"Return",
         [&] {
             engine::Input::SetKey(engine::KeyCode::Return, true);
             Step();
         },
         false},
        {"Escape",
         [&] {
             engine::Input::SetKey(engine::KeyCode::Escape, true);
             Step();
         },
         false},
        {"Reset", [&] { menu->ConfirmResetGame(); }, true},
    };
    // Each pass stores level 7 and 500 coins again and refreshes the texts, so an earlier answer
    // cannot decide the outcome of the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Save().Coins = 500;
        Save().Level = 7;
        Zelk_SaveSystem::SaveProgress();
        menu->UpdateProgressTexts();
        menu->OpenResetScreen();
        EXPECT_TRUE(menu->ResetScreen->activeSelf());
        EXPECT_EQ(Save().Level, 7) << "opening the question wipes nothing";
        c.answer();
        // Both keys are released whichever answer ran, so the next case starts with a fresh press.
        // An Escape that closed the question must not also have opened the exit panel, which is
        // checked below.
        engine::Input::SetKey(engine::KeyCode::Return, false);
        engine::Input::SetKey(engine::KeyCode::Escape, false);
        Step();
        EXPECT_FALSE(menu->ResetScreen->activeSelf());
        EXPECT_FALSE(menu->ExitScreen->activeSelf());
        EXPECT_EQ(Save().Level, c.wiped ? 1 : 7);
        EXPECT_EQ(Save().Coins, c.wiped ? 0 : 500);
        // After a wipe the texts must change without the test calling UpdateProgressTexts again.
        EXPECT_EQ(menu->LevelText->text, c.wiped ? "Level 1" : "Level 7");
        EXPECT_EQ(menu->CoinsText->text, c.wiped ? "0" : "500");
    }
}

TEST_F(MainMenu, ShowsTheSavedLevelCoinsAndStars) {
    using Marlowood::Zelkora::Zelk_LevelStars;
    Zelk_MainMenu* menu = MakeMenu();
    menu->LevelText = SceneObject::Create("Level", root)->AddComponent<engine::Text>();
    menu->CoinsText = SceneObject::Create("Coins", root)->AddComponent<engine::Text>();
    menu->StarsText = SceneObject::Create("Stars", root)->AddComponent<engine::Text>();
    Show();
    EXPECT_EQ(menu->StarsText->text, "Serve every house for \u2605\u2605\u2605") << "nothing rated yet";
    Save().Level = 4;
    Save().Coins = 120;
    Zelk_LevelStars::Record(1, 3);
    Zelk_LevelStars::Record(2, 1);
    Zelk_LevelStars::Record(3, 2);
    // The menu is hidden and shown again so that its texts pick up the values just recorded.
    Hide();
    Show();
    EXPECT_EQ(menu->LevelText->text, "Level 4");
    EXPECT_EQ(menu->CoinsText->text, "120");
    // The ratings add up to 3 + 1 + 2 = 6 of the 3 x 3 = 9 possible stars. The line leads with
    // level 3, the last one rated, whose 2 stars give two filled and one empty.
    EXPECT_EQ(menu->StarsText->text, "Level 3 \u2605\u2605\u2606   6 of 9 \u2605");
    // The reset forgets the stars with the progress.
    menu->ConfirmResetGame();
    EXPECT_EQ(Zelk_LevelStars::LevelsRated(), 0);
}

// Escape is the back key: it opens the exit panel, and closes whichever panel is open.
TEST_F(MainMenu, EscapeOpensTheExitPanelAndClosesAnOpenOne) {
    Zelk_MainMenu* menu = MakeMenu();
    Show();
    // One complete key press: a frame with Escape down and a frame after its release, so two calls
    // in a row count as two presses.
    auto press = [&] {
        engine::Input::SetKey(engine::KeyCode::Escape, true);
        Step();
        engine::Input::SetKey(engine::KeyCode::Escape, false);
        Step();
    };
    press();
    EXPECT_TRUE(menu->ExitScreen->activeSelf());
    press();
    EXPECT_FALSE(menu->ExitScreen->activeSelf());
    // An open settings panel takes the key: Escape closes it and does not go on to open the exit
    // panel.
    menu->OpenSettingsScreen();
    press();
    EXPECT_FALSE(menu->SettingsScreen->activeSelf());
    EXPECT_FALSE(menu->ExitScreen->activeSelf());
    EXPECT_FALSE(E().quitRequested());
}

// The quit shows up as a request on the engine, which the test can read while it is still running.
TEST_F(MainMenu, ExitQuits) {
    Zelk_MainMenu* menu = MakeMenu();
    menu->ExitGame();
    EXPECT_TRUE(E().quitRequested());
}

}  // namespace
