/*
 * Checks the rider selection screen: who is unlocked, what the widgets show for the browsed rider,
 * and how buying and choosing change the save and the game manager. Build makes the screen while
 * it is off, Open switches it on and so runs its start work, and Browse jumps straight to a rider.
 * The browsed rider (currentPlayer of the screen) and the chosen one (currentPlayer of the game
 * manager) are separate, and much of what is shown depends on whether they are equal. Save values
 * that matter at the start must be set before Open.
 */
#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "kit/core/ZelkSettings.h"
#include "kit/shell/Zelk_PlayerSelection.h"
#include "platform/engine/ui/Button.h"
#include "platform/engine/ui/Text.h"
#include "tests/kit/shell/ShellFixture.h"

using namespace Marlowood::Zelkora;
using engine::SceneObject;
using Rider = Zelk_PlayerSelection::PlayerAttributes;

namespace {

// These three helpers fill the fields in order: name, model, info text, purchase type, price,
// level. The model stays null here because Build gives each rider his own. ForCoins("B", 10), for
// example, has the text "Buy for 10", price 10 and level 0.
Rider Free(const char* name) { return {name, nullptr, "", ItemPurchaseTypes::None, 0, 0}; }
Rider AtLevel(const char* name, int level) {
    return {name, nullptr, "Reach level " + std::to_string(level), ItemPurchaseTypes::LevelBased, 0, level};
}
Rider ForCoins(const char* name, int price) {
    return {name, nullptr, "Buy for " + std::to_string(price), ItemPurchaseTypes::VirtualItem, price, 0};
}

class PlayerSelectionScreen : public shelltest::ShellTest {
protected:
    // The screen with its widgets; it is shown (and initialised) by Open().
    void Build(std::vector<Rider> riders) {
        screen = SceneObject::Create("PlayerSelection");
        // Kept off until Open, since the widgets assigned below must exist before the screen first
        // refreshes them.
        screen->SetActive(false);
        auto text = [&](const char* n) { return SceneObject::Create(n, screen)->AddComponent<engine::Text>(); };
        auto button = [&](const char* n) { return SceneObject::Create(n, screen)->AddComponent<engine::Button>(); };
        selection = screen->AddComponent<Zelk_PlayerSelection>();
        selection->EnablePlayerInfo = true;
        // The models are attached to the local list before it is moved into the screen, after
        // which riders must not be used any more.
        for (size_t i = 0; i < riders.size(); ++i)
            riders[i].PlayerObject = SceneObject::Create("Model" + std::to_string(i), screen);
        selection->Players = std::move(riders);
        selection->PlayerName = text("Name");
        selection->PlayerInfoObject = SceneObject::Create("Info", screen);
        selection->PlayerInfoText = text("InfoText");
        selection->CoinsAmount = text("Coins");
        selection->PurchaseButton_Virtual = button("Buy");
        selection->PurchaseAmount_Virtual = text("Price");
        selection->NextPlayer = button("Next");
        selection->PreviousPlayer = button("Previous");
        selection->ChoosePlayer = SceneObject::Create("Choose", screen);
    }
    // Switching off first makes every call a real enable, so repeated calls count as separate
    // visits. On a screen just built, the first line changes nothing.
    void Open() {
        screen->SetActive(false);
        screen->SetActive(true);
    }
    // Sets the index directly, without the range check and button handling of SelectNext and
    // SelectPrevious, so the caller must pass a valid index. The refresh is what updates the
    // widgets.
    void Browse(int index) {
        selection->currentPlayer = index;
        selection->GetPlayerInfo();
    }
    bool BuyShown() const { return selection->PurchaseButton_Virtual->sceneObject().activeSelf(); }
    bool ChooseShown() const { return selection->ChoosePlayer->activeSelf(); }
    std::vector<bool> Unlocks() {
        std::vector<bool> out;
        for (const auto& p : Save().PlayersData) out.push_back(p.isUnlocked);
        return out;
    }

    SceneObject* screen = nullptr;
    Zelk_PlayerSelection* selection = nullptr;
};

TEST_F(PlayerSelectionScreen, FirstStartWithThreeRidersUnlocksOnlyTheFirstAndWritesTheSave) {
    Build({Free("A"), ForCoins("B", 10), ForCoins("C", 20)});
    Save();
    // The file is deleted after the record has been fetched, so the one found below must have been
    // written by Open.
    std::filesystem::remove(SaveFile());
    Open();
    EXPECT_THAT(Unlocks(), testing::ElementsAre(true, false, false));
    EXPECT_TRUE(std::filesystem::exists(SaveFile()));
    EXPECT_EQ(ZelkSettings::GetTotalPlayers(), 3);
}

TEST_F(PlayerSelectionScreen, ASaveWithTwoEntriesForFourRidersGetsTwoLockedEntriesAndKeepsTheFirstTwo) {
    Build({ForCoins("A", 1), ForCoins("B", 1), ForCoins("C", 1), ForCoins("D", 1)});
    // The save knows two riders and the game now has four. Missing entries are added as locked at
    // the end, which turns {false, true} into {false, true, false, false}.
    Save().PlayersData = {PlayerData(false), PlayerData(true)};
    Open();
    EXPECT_THAT(Unlocks(), testing::ElementsAre(false, true, false, false)) << "rider 0 is not forced open";
}

TEST_F(PlayerSelectionScreen, ALevelBasedRiderOpensByItselfAtItsLevel) {
    Build({Free("A"), AtLevel("B", 5)});
    // One level short of the required 5. Raising it to 5 below is enough to open the rider, so the
    // comparison includes the level itself.
    Save().Level = 4;
    Open();
    Browse(1);
    EXPECT_FALSE(selection->IsPlayerUnlocked());
    EXPECT_EQ(selection->PlayerInfoText->text, "Reach level 5");
    EXPECT_TRUE(selection->PlayerInfoObject->activeSelf());
    EXPECT_FALSE(BuyShown());
    EXPECT_FALSE(ChooseShown());

    Save().Level = 5;
    Browse(1);
    EXPECT_TRUE(selection->IsPlayerUnlocked());
    EXPECT_TRUE(ChooseShown());
    // The unlock is worked out from the level each time it is asked for, so the stored flag stays
    // false although the rider can be chosen.
    EXPECT_FALSE(Save().PlayersData[1].isUnlocked) << "nothing is stored";
    selection->SelectPlayer();
    EXPECT_EQ(gm->currentPlayer, 1);
    EXPECT_FALSE(ChooseShown());
}

TEST_F(PlayerSelectionScreen, BrowsingShowsOneModelAndTheChooseButtonOnlyForAnotherUnlockedRider) {
    Build({Free("A"), Free("B"), ForCoins("C", 5)});
    Open();
    EXPECT_EQ(selection->PlayerName->text, "A");
    EXPECT_FALSE(ChooseShown()) << "the browsed rider is the selected one";
    selection->SelectNext();
    EXPECT_EQ(selection->PlayerName->text, "B");
    EXPECT_TRUE(ChooseShown());
    EXPECT_FALSE(selection->Players[0].PlayerObject->activeSelf());
    EXPECT_TRUE(selection->Players[1].PlayerObject->activeSelf());
    selection->SelectNext();
    EXPECT_TRUE(BuyShown());
    EXPECT_EQ(selection->PurchaseAmount_Virtual->text, "5");
    // The button has a handler only while a rider for sale is browsed. One left over from an
    // earlier visit would make a single press run the purchase more than once.
    EXPECT_EQ(selection->PurchaseButton_Virtual->onClick.ListenerCount(), 1u);
    selection->SelectPrevious();
    EXPECT_FALSE(BuyShown());
    EXPECT_EQ(selection->PurchaseButton_Virtual->onClick.ListenerCount(), 0u);
}

// The info box never shows another rider's price: an unlocked rider shows his name and
// whether he is the one riding; a locked one keeps his own unlock text.
TEST_F(PlayerSelectionScreen, TheInfoBoxTellsAboutTheBrowsedRider) {
    Build({Free("Mara"), AtLevel("Theo", 3), ForCoins("Juno", 150)});
    Save().Level = 3;
    Save().Coins = 150;
    Open();
    // This local type hides the fixture's Step function within the test, so no frame can be
    // advanced by that name here.
    struct Step {
        int browse;
        const char* info;
    };
    // The locked rider comes between the two unlocked ones, so stale text would show up. Theo is
    // last because SelectPlayer below picks whoever is being browsed.
    for (const Step& s : {Step{0, "Mara - Selected"}, Step{2, "Buy for 150"}, Step{1, "Theo - Unlocked"}}) {
        Browse(s.browse);
        EXPECT_EQ(selection->PlayerInfoText->text, s.info) << "rider " << s.browse;
        EXPECT_TRUE(selection->PlayerInfoObject->activeSelf());
    }
    selection->SelectPlayer();
    EXPECT_EQ(selection->PlayerInfoText->text, "Theo - Selected");
    Browse(2);
    // Juno costs 150 and the save holds exactly 150, so the purchase succeeds. Buying unlocks him
    // but leaves Theo as the chosen rider.
    selection->PurchaseButton_Virtual->Press();
    EXPECT_EQ(selection->PlayerInfoText->text, "Juno - Unlocked") << "bought, not yet riding";
}

struct ButtonsCase {
    int riders;
    int browsed;
    bool previous;
    bool next;
};

TEST_F(PlayerSelectionScreen, BrowseButtonsAtBothEnds) {
    // A button is usable only if there is a rider on its side. With one rider, index 0 is both the
    // first and the last, so both are off.
    for (ButtonsCase c : {ButtonsCase{3, 0, false, true}, ButtonsCase{3, 1, true, true}, ButtonsCase{3, 2, true, false},
                          ButtonsCase{1, 0, false, false}}) {
        SCOPED_TRACE("riders " + std::to_string(c.riders) + " at " + std::to_string(c.browsed));
        Build(std::vector<Rider>(c.riders, Free("R")));
        Open();
        Browse(c.browsed);
        EXPECT_EQ(selection->PreviousPlayer->interactable, c.previous);
        EXPECT_EQ(selection->NextPlayer->interactable, c.next);
    }
}

TEST_F(PlayerSelectionScreen, BrowsingPastTheEndsStaysOnTheLastRider) {
    Build({Free("A"), Free("B")});
    Open();
    selection->SelectPrevious();
    EXPECT_EQ(selection->currentPlayer, 0);
    selection->SelectNext();
    // The second call would lead to index 2 of a list of two. The index stays at 1 and does not
    // wrap round to the first rider.
    selection->SelectNext();
    EXPECT_EQ(selection->currentPlayer, 1);
    EXPECT_EQ(selection->PlayerName->text, "B");
}

TEST_F(PlayerSelectionScreen, WithLocksOffNoRiderShowsInfoOrAPriceAndEveryOtherRiderCanBeChosen) {
    // With locks off, neither a price of 50 nor a required level of 9 matters, so those riders can
    // be chosen at once.
    ZelkSettings::Instance().LockPlayers = false;
    Build({Free("A"), ForCoins("B", 50), AtLevel("C", 9)});
    selection->EnablePlayerInfo = false;
    Open();
    EXPECT_FALSE(ChooseShown()) << "the browsed rider is the selected one";
    for (int i : {1, 2}) {
        Browse(i);
        EXPECT_FALSE(BuyShown());
        EXPECT_FALSE(selection->PlayerInfoObject->activeSelf());
        EXPECT_EQ(selection->PlayerInfoText->text, "");
        EXPECT_TRUE(ChooseShown());
    }
    EXPECT_TRUE(selection->PreviousPlayer->interactable);
    EXPECT_FALSE(selection->NextPlayer->interactable);
    // After a pick, the choice is still offered for every rider but the chosen one.
    selection->SelectPlayer();
    EXPECT_EQ(gm->currentPlayer, 2);
    EXPECT_FALSE(ChooseShown());
    // Rider 2 was chosen just above, so the button hides for him alone and comes back for the
    // other two.
    for (auto [browsed, shown] : {std::pair{1, true}, std::pair{0, true}, std::pair{2, false}}) {
        Browse(browsed);
        EXPECT_EQ(ChooseShown(), shown) << "rider " << browsed;
    }
}

TEST_F(PlayerSelectionScreen, BuyingWithExactlyThePriceLeavesNoCoinsAndUnlocksTheRider) {
    Build({Free("A"), ForCoins("Vex", 30)});
    // Exactly the price of 30, the smallest amount that is enough. The next test uses 29 to show
    // the other side of the limit.
    Save().Coins = 30;
    Open();
    Browse(1);
    selection->PurchaseButton_Virtual->Press();
    EXPECT_EQ(Save().Coins, 0);
    EXPECT_TRUE(Save().PlayersData[1].isUnlocked);
    EXPECT_EQ(selection->CoinsAmount->text, "0");
    EXPECT_FALSE(BuyShown());
    EXPECT_TRUE(ChooseShown());
    ExpectLastAlert("Player Unlocked", " You have unlocked Vex.", {"Ok"});

    // Loads the record again from disk, which proves that the purchase was saved and not just
    // changed in memory.
    SaveData::Instance.reset();
    gm->InitializeGame();
    EXPECT_EQ(Save().Coins, 0);
    EXPECT_TRUE(Save().PlayersData[1].isUnlocked);
}

TEST_F(PlayerSelectionScreen, TooFewCoinsChangeNothingButTheSaveIsStillWritten) {
    Build({Free("A"), ForCoins("Vex", 30)});
    Save().Coins = 29;
    Open();
    Browse(1);
    // With the file removed first, finding it again after the press shows that a refused purchase
    // also writes the save.
    std::filesystem::remove(SaveFile());
    selection->PurchaseButton_Virtual->Press();
    EXPECT_EQ(Save().Coins, 29);
    EXPECT_FALSE(Save().PlayersData[1].isUnlocked);
    EXPECT_TRUE(BuyShown());
    EXPECT_TRUE(std::filesystem::exists(SaveFile()));
    ExpectLastAlert("Purchase Failed", " You need 30 coins to buy this item.", {"Ok"});
}

TEST_F(PlayerSelectionScreen, TheInterstitialComesOnTheFirstAndEveryAdCounterthVisit) {
    ZelkSettings::Instance().AdPlacement = {
        AdPlacements(true, Marlowood::Shared::PlacementNames::PlayerSelection, Marlowood::Shared::PlacementTypes::Network)};
    Build({Free("A")});
    std::vector<int> asked;
    // Visits 1, 4 and 7 ask for the ad, so the interval in this fixture is three visits and the
    // count begins with the very first. Seven visits are enough to see it repeat twice.
    for (int visit = 1; visit <= 7; ++visit) {
        const int before = CountLog("Ads are turned off for this Project !");
        Open();
        if (CountLog("Ads are turned off for this Project !") > before) asked.push_back(visit);
    }
    EXPECT_THAT(asked, testing::ElementsAre(1, 4, 7));
}

TEST_F(PlayerSelectionScreen, AMissingPlacementIsReportedAndTheScreenStillWorks) {
    Build({Free("A"), Free("B")});
    // This test sets no placement, so the ad step can only warn. It must not keep the screen from
    // filling its widgets.
    Open();
    EXPECT_EQ(CountLog("Placement not defined for PlayerSelection in ZelkSettings !"), 1);
    EXPECT_EQ(selection->PlayerName->text, "A");
}

}  // namespace
