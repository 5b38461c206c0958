/*
 * Follows a purchase from the press of an item button through the confirmation prompt to the coin
 * balance, the save file and the closing message. A press only makes an item pending; coins move
 * when the prompt is answered with "Purchase", and the balance is tested again at that point.
 * Tests set Save().Coins beforehand and read it afterwards. Only one store may exist at a time, so
 * a test that builds several has to clear the instance in between.
 */
#include <gmock/gmock.h>

#include "kit/core/ServiceHooks.h"
#include "kit/core/ZelkSettings.h"
#include "kit/shell/Zelk_StoreManager.h"
#include "platform/engine/core/Time.h"
#include "platform/engine/ui/Button.h"
#include "platform/engine/ui/Image.h"
#include "platform/engine/ui/Text.h"
#include "platform/sdk/SdkService.h"
#include "tests/kit/shell/ShellFixture.h"

using namespace Marlowood::Zelkora;
using engine::SceneObject;

namespace {

class Store : public shelltest::ShellTest {
protected:
    // Takes the items by value, so the buttons are attached to this copy and not to the caller's.
    // An empty list gives a store without buttons, enough for the tests of opening and closing.
    Zelk_StoreManager* MakeStore(std::vector<Zelk_StoreManager::VirtualItem> items) {
        SceneObject* root = SceneObject::Create("Store");
        // Activation fills the buttons and hides the panel, so items, panel and coin text must be
        // assigned before it.
        root->SetActive(false);
        panel = SceneObject::Create("Panel", root);
        for (size_t i = 0; i < items.size(); ++i) {
            SceneObject* b = SceneObject::Create("Item" + std::to_string(i), panel);
            // ChildText finds these children by name, so renaming one here means changing the
            // tests as well.
            SceneObject::Create("Name", b)->AddComponent<engine::Text>();
            SceneObject::Create("Price", b)->AddComponent<engine::Text>();
            SceneObject::Create("Icon", b)->AddComponent<engine::Image>();
            SceneObject::Create("Description", b)->AddComponent<engine::Text>();
            items[i].ItemButton = b->AddComponent<engine::Button>();
        }
        auto* store = root->AddComponent<Zelk_StoreManager>();
        store->VirtualItems = std::move(items);
        store->StorePanel = panel;
        store->Coins = SceneObject::Create("Coins", panel)->AddComponent<engine::Text>();
        root->SetActive(true);
        return store;
    }
    static Zelk_StoreManager::VirtualItem Item(const char* name, int price, CurrencyTypes currency = CurrencyTypes::Coins) {
        Zelk_StoreManager::VirtualItem item;
        item.Name = name;
        // Derived from the name, so "Shield" gets "Shield_id", which the tests expect as the
        // pending identifier.
        item.Identifier = std::string(name) + "_id";
        item.Price = price;
        item.Currency = currency;
        item.Description = std::string("What ") + name + " gives";
        return item;
    }
    static std::string ChildText(Zelk_StoreManager& s, int item, const char* child) {
        return s.VirtualItems[item].ItemButton->transform().Find(child)->sceneObject().GetComponent<engine::Text>()->text;
    }
    // The item buttons work only while the panel is open.
    static void Buy(Zelk_StoreManager& store, int item) {
        store.OpenStore();
        // The purchase is not finished here: the press raises the prompt, and the test completes
        // it with AnswerLastAlert.
        store.VirtualItems[item].ItemButton->Press();
    }
    SceneObject* panel = nullptr;
};

TEST_F(Store, ButtonsAreFilledFromTheItemsAndThePanelStartsHidden) {
    Save().Coins = 7;
    Zelk_StoreManager* store = MakeStore({Item("Shield", 10), Item("Magnet", 250)});
    EXPECT_FALSE(panel->activeSelf());
    EXPECT_EQ(ChildText(*store, 0, "Name"), "Shield");
    EXPECT_EQ(ChildText(*store, 1, "Price"), "250");
    EXPECT_EQ(ChildText(*store, 1, "Description"), "What Magnet gives");
    EXPECT_EQ(store->Coins->text, "");
    // 100 frames fall short of the delay and the 30 after them pass it, which brackets the moment
    // the text appears.
    Step(100);
    EXPECT_EQ(store->Coins->text, "") << "the balance is shown two seconds after creation";
    Step(30);
    EXPECT_EQ(store->Coins->text, "7");
}

TEST_F(Store, ConfirmPromptTextForShieldAtTenCoins) {
    Save().Coins = 10;
    Zelk_StoreManager* store = MakeStore({Item("Shield", 10)});
    Buy(*store, 0);
    ExpectLastAlert("Confirm your purchase", "Do you want to buy Shield for 10 Coins?", {"Purchase", "Cancel"});
    // The pending item is remembered both by identifier and by its index in VirtualItems.
    EXPECT_EQ(store->tempIdentifer, "Shield_id");
    EXPECT_EQ(store->tempID, 0);
}

TEST_F(Store, ConfirmingWithTheBalanceEqualToThePriceLeavesNoCoinsAndSaves) {
    Save().Coins = 10;
    // The item bought is second in the list and costs more than the first, so charging the wrong
    // entry would leave 7 coins, not 0.
    Zelk_StoreManager* store = MakeStore({Item("Magnet", 3), Item("Shield", 10)});
    Buy(*store, 1);
    // Removed after the prompt is up, so a file found later can only come from the confirmation.
    std::filesystem::remove(SaveFile());
    AnswerLastAlert("Purchase");
    EXPECT_EQ(Save().Coins, 0);
    EXPECT_TRUE(std::filesystem::exists(SaveFile()));
    EXPECT_EQ(store->Coins->text, "0");
    ExpectLastAlert("Item Purchased", "Shield Added to Your Inventory !", {"Ok"});
    EXPECT_EQ(store->tempIdentifer, "Shield_id") << "kept after a completed purchase";
}

// Worded as the rider screen's message, so both shops say the same.
TEST_F(Store, TooFewCoinsOrAnotherCurrencyFailWithTheRiderScreensMessage) {
    struct Case {
        int price;
        CurrencyTypes currency;
        const char* message;
    };
    // The first case is a single coin short, 24 against 25. In the second 24 would cover the price
    // of 1, so the currency alone causes the refusal.
    for (Case c : {Case{25, CurrencyTypes::Coins, " You need 25 coins to buy this item."},
                   Case{1, CurrencyTypes::Other, " You need 1 Other to buy this item."}}) {
        SCOPED_TRACE(c.message);
        Save().Coins = 24;
        // Without this the store built in the second round would count as a duplicate of the first
        // and destroy itself.
        Zelk_StoreManager::Instance = nullptr;
        Zelk_StoreManager* store = MakeStore({Item("Boost", c.price, c.currency)});
        Buy(*store, 0);
        ExpectLastAlert("Purchase Failed", c.message, {"Ok"});
        EXPECT_EQ(Save().Coins, 24);
        EXPECT_EQ(store->tempIdentifer, "");
    }
}

TEST_F(Store, AnItemWithoutAnIdentifierCanBeBought) {
    Save().Coins = 10;
    Zelk_StoreManager::VirtualItem item = Item("Skin", 4);
    // Such an item must still become pending and be charged, so a purchase cannot depend on having
    // an identifier: 10 - 4 leaves 6.
    item.Identifier.clear();
    Zelk_StoreManager* store = MakeStore({item});
    Buy(*store, 0);
    AnswerLastAlert("Purchase");
    EXPECT_EQ(Save().Coins, 6);
    ExpectLastAlert("Item Purchased", "Skin Added to Your Inventory !", {"Ok"});
}

TEST_F(Store, TheBalanceIsTestedAgainAtConfirmation) {
    Save().Coins = 10;
    Zelk_StoreManager* store = MakeStore({Item("Shield", 10)});
    Buy(*store, 0);
    Save().Coins = 4;  // spent elsewhere while the prompt was up
    std::filesystem::remove(SaveFile());
    // Relying on the test made when the button was pressed would take the balance to 4 - 10 = -6;
    // instead it stays at 4 and nothing is saved.
    AnswerLastAlert("Purchase");
    EXPECT_EQ(Save().Coins, 4);
    EXPECT_FALSE(std::filesystem::exists(SaveFile()));
    ExpectLastAlert("Purchase Failed", " You need 10 coins to buy this item.", {"Ok"});
}

TEST_F(Store, CancelChangesNoCoinsAndWritesNoSave) {
    Save().Coins = 40;
    Zelk_StoreManager* store = MakeStore({Item("Shield", 10)});
    std::filesystem::remove(SaveFile());
    Buy(*store, 0);
    AnswerLastAlert("Cancel");
    EXPECT_EQ(Save().Coins, 40);
    EXPECT_FALSE(std::filesystem::exists(SaveFile()));
    EXPECT_EQ(store->tempIdentifer, "");
    // Calls the purchase step directly, without a prompt, to show that the cancel dropped the
    // pending item.
    store->PurchaseVirtualItem();
    EXPECT_EQ(Save().Coins, 40) << "nothing is pending after a cancel";
}

TEST_F(Store, ThePromptOfThePackageStandInAnswersWithThePressedButton) {
    // Takes the fake away, so the store's prompt goes to the package's own dialogs. This must come
    // before the prompt is raised, and native records nothing in this test.
    sdk::NativeServices::Install(nullptr);
    auto& dialogs = sdk::SdkService::Current().native();
    Save().Coins = 12;
    Zelk_StoreManager* store = MakeStore({Item("Shield", 10)});
    Buy(*store, 0);
    ASSERT_TRUE(dialogs.CurrentDialog());
    EXPECT_EQ(dialogs.CurrentDialog()->message, "Do you want to buy Shield for 10 Coins?");
    // The completion runs inside PressButton, so by the time it returns the balance is 12 - 10 = 2
    // and the next dialog is showing.
    ASSERT_TRUE(dialogs.PressButton("Purchase"));
    EXPECT_EQ(Save().Coins, 2);
    ASSERT_TRUE(dialogs.CurrentDialog());
    EXPECT_EQ(dialogs.CurrentDialog()->title, "Item Purchased");
}

TEST_F(Store, OpeningCanStopTimeAndClosingAlwaysRestoresTheDefault) {
    ZelkSettings::Instance().PauseTimeScale = 0.01f;
    ZelkSettings::Instance().DefaultTimeScale = 1.0f;
    Zelk_StoreManager* store = MakeStore({});
    // A third value, different from both settings, shows that opening with false leaves the scale
    // alone and that closing sets the default instead of the scale found on opening.
    engine::Time::SetTimeScale(0.05f);
    store->OpenStore(false);
    EXPECT_TRUE(panel->activeSelf());
    EXPECT_FLOAT_EQ(engine::Time::timeScale(), 0.05f);
    store->CloseStore();
    EXPECT_FALSE(panel->activeSelf());
    EXPECT_FLOAT_EQ(engine::Time::timeScale(), 1.0f);
    store->OpenStore(true);
    EXPECT_FLOAT_EQ(engine::Time::timeScale(), 0.01f);
    store->CloseStore();
    EXPECT_FLOAT_EQ(engine::Time::timeScale(), 1.0f);
}

TEST_F(Store, ASecondStoreDestroysItselfAndTheHookOpensTheFirst) {
    Zelk_StoreManager* first = MakeStore({});
    SceneObject* other = SceneObject::Create("Store2");
    engine::Ref<SceneObject> ref(other);
    // The object is active, so the component wakes inside this call and has already switched
    // itself off when the next lines look.
    other->AddComponent<Zelk_StoreManager>();
    ASSERT_TRUE(ref);
    EXPECT_FALSE(ref->activeSelf()) << "switched off at once";
    Step();
    EXPECT_FALSE(ref) << "gone by the end of the frame";
    EXPECT_EQ(Zelk_StoreManager::Instance.Get(), first);
    // The hook must still lead to the first store after the duplicate is gone; panel belongs to
    // that one, as the second was never given any.
    ASSERT_TRUE(Hooks().openStore);
    EXPECT_TRUE(Hooks().openStore(false));
    EXPECT_TRUE(panel->activeSelf());
}

}  // namespace
