/*
 * Takes a store purchase from button click to saved balance. A click checks the balance and opens
 * a prompt; the answer comes back through a callback, and only then are coins taken and progress
 * saved. In between, the chosen item lives in the temp fields and purchasePending, a single slot
 * shared by all prompts. Buttons refer to items by index, so the item list must keep its order
 * once the buttons are wired.
 */
#include "kit/shell/Zelk_StoreManager.h"
#include "kit/shell/SingleInstance.h"

#include "kit/core/SaveData.h"
#include "kit/core/ZelkSettings.h"
#include "kit/core/Zelk_SaveSystem.h"
#include "kit/shell/NativeDialogs.h"
#include "kit/shell/Zelk_SFXController.h"
#include "platform/engine/core/Engine.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/core/Reflection.h"
#include "platform/engine/core/Time.h"
#include "platform/engine/ui/Button.h"
#include "platform/engine/ui/Image.h"
#include "platform/engine/ui/Sprite.h"
#include "platform/engine/ui/Text.h"

namespace Marlowood::Zelkora {

void Zelk_StoreManager::VirtualItem::Fields(engine::FieldList<VirtualItem>& f) {
    f.Add("Name", &VirtualItem::Name)
        .Add("Description", &VirtualItem::Description)
        .Add("Identifier", &VirtualItem::Identifier)
        .Add("Currency", &VirtualItem::Currency)
        .Add("Price", &VirtualItem::Price)
        .Add("Icon", &VirtualItem::Icon)
        .Add("ItemButton", &VirtualItem::ItemButton);
}

void Zelk_StoreManager::OnCreated() {
    if (Instance && Instance.Get() != this) {
        RemoveDuplicate(*this);
        return;
    }
    Instance = this;
    engine::KeepAcrossScenes(sceneObject());
    // Only the surviving instance gets this far. Each run adds another click listener to the item
    // buttons, so a second run would make one click queue the purchase twice.
    InitializeStore();
    // UpdateCoins writes nothing while there is no save record, so this delayed call fills in the
    // balance if the record exists two seconds later. The name matches the one registered in
    // Fields.
    CallLater("UpdateCoins", 2.0f);
}

namespace {
// Returns null, with a warning, when the child or its component is absent; the caller then skips
// that part and still wires the button.
template <class W> W* ChildWidget(engine::Button& button, const char* child) {
    engine::Transform* t = button.transform().Find(child);
    W* widget = t ? t->sceneObject().GetComponent<W>() : nullptr;
    if (!widget)
        engine::Log::Warning(std::string("Zelk_StoreManager: item button \"") + button.sceneObject().name + "\" has no \"" +
                             child + "\"");
    return widget;
}
}  // namespace

void Zelk_StoreManager::InitializeStore() {
    if (StorePanel) StorePanel->SetActive(false);
    for (size_t i = 0; i < VirtualItems.size(); ++i) {
        const VirtualItem& item = VirtualItems[i];
        engine::Button* button = item.ItemButton.Get();
        if (!button) continue;
        if (auto* name = ChildWidget<engine::Text>(*button, "Name")) name->SetText(item.Name);
        if (auto* price = ChildWidget<engine::Text>(*button, "Price")) price->SetText(std::to_string(item.Price));
        if (auto* icon = ChildWidget<engine::Image>(*button, "Icon")) icon->sprite = item.Icon;
        // A button with a "Description" line says what the item gives.
        if (engine::Transform* line = button->transform().Find("Description"))
            if (auto* text = line->sceneObject().GetComponent<engine::Text>()) text->SetText(item.Description);
        const int id = static_cast<int>(i);
        // The index is captured by value, and testing the Ref makes a click do nothing once the
        // store is gone.
        button->onClick.AddListener([self = engine::Ref<Zelk_StoreManager>(this), id] {
            if (self) self->QueuePurchaseVirtualItem(id);
        });
    }
}

void Zelk_StoreManager::OpenStore(bool StopTime) {
    UpdateCoins();
    if (StorePanel) StorePanel->SetActive(true);
    ButtonPressed();
    if (StopTime) engine::Time::SetTimeScale(ZelkSettings::GetPauseTimeScale());
}

void Zelk_StoreManager::CloseStore() {
    UpdateCoins();
    if (StorePanel) StorePanel->SetActive(false);
    engine::Time::SetTimeScale(ZelkSettings::GetDefaultTimeScale());
    ButtonPressed();
}

void Zelk_StoreManager::UpdateCoins() {
    if (Coins && SaveData::Instance) Coins->SetText(std::to_string(SaveData::Instance->Coins));
}

// An exact balance is enough: with 50 coins a price of 50 passes and 51 fails. A missing save
// record or any currency but coins also gives false, so callers show the not-enough message for
// these too.
bool Zelk_StoreManager::CurrencyCheck(int amount, CurrencyTypes currency) const {
    return currency == CurrencyTypes::Coins && SaveData::Instance && SaveData::Instance->Coins >= amount;
}

void Zelk_StoreManager::QueuePurchaseVirtualItem(int id) {
    if (id < 0 || id >= static_cast<int>(VirtualItems.size())) return;
    const VirtualItem& item = VirtualItems[id];
    if (CurrencyCheck(item.Price, item.Currency)) {
        tempID = id;
        ShowItemPurchasePrompt(item.Name, std::to_string(item.Price), item.Identifier, item.Currency);
    } else {
        ShowNotEnough(item.Price, item.Currency);
    }
}

// Worded as on the rider screen, so both shops say the same.
void Zelk_StoreManager::ShowNotEnough(int price, CurrencyTypes currency) {
    const std::string unit = currency == CurrencyTypes::Coins ? "coins" : engine::EnumToString(currency);
    native::ShowAlert("Purchase Failed", native::NotEnoughMessage(price, unit), "Ok");
}

void Zelk_StoreManager::ShowItemPurchasePrompt(const std::string& itemName, const std::string& itemPrice,
                                               const std::string& identifier, CurrencyTypes currency) {
    // The pending state is complete before the alert goes up, because the callback brings only the
    // pressed label and the purchase reads everything else from these fields and tempID.
    tempIdentifer = identifier;
    tempCurrency = currency;
    purchasePending = true;
    native::ShowAlert("Confirm your purchase",
                      "Do you want to buy " + itemName + " for " + itemPrice + " " + engine::EnumToString(currency) + "?",
                      "Purchase", "Cancel", [self = engine::Ref<Zelk_StoreManager>(this)](const std::string& pressed) {
                          if (self) self->ConfirmItemPurchase(pressed);
                      });
}

void Zelk_StoreManager::ConfirmItemPurchase(const std::string& _buttonPressed) {
    // The labels must match those given to ShowAlert; any other string leaves the pending purchase
    // untouched.
    if (_buttonPressed == "Purchase") {
        PurchaseVirtualItem();
    } else if (_buttonPressed == "Cancel") {
        tempID = 0;
        tempIdentifer.clear();
        purchasePending = false;
    }
}

void Zelk_StoreManager::PurchaseVirtualItem() {
    // The flag, not the identifier: an item without one can be bought too.
    if (!purchasePending) return;
    if (tempID < 0 || tempID >= static_cast<int>(VirtualItems.size()) || !SaveData::Instance) return;
    const VirtualItem& item = VirtualItems[tempID];
    // Coins spent elsewhere (or a second prompt confirmed first) while this one was up.
    if (!CurrencyCheck(item.Price, tempCurrency)) {
        ShowNotEnough(item.Price, tempCurrency);
        return;
    }
    // The check above has already refused every currency but coins. Taking the price before
    // SaveProgress lets the save include the new balance: 120 coins at a price of 100 leave 20,
    // and a further confirmation at that price is then refused.
    if (tempCurrency == CurrencyTypes::Coins) SaveData::Instance->Coins -= item.Price;
    // The identifier decides only this log line; the deduction does not depend on it.
    if (tempIdentifer == "onehundred_bullets") engine::Log::Info("One Hundred Bullets");
    if (IsSFXControllerAvailable()) Zelk_SFXController::Instance->PlaySingleSFX(SoundType::VirtualItemPurchased);
    Zelk_SaveSystem::SaveProgress();
    native::ShowAlert("Item Purchased", item.Name + " Added to Your Inventory !", "Ok");
    UpdateCoins();
}

void Zelk_StoreManager::ButtonPressed() {
    if (IsSFXControllerAvailable()) Zelk_SFXController::Instance->PlaySingleSFX(SoundType::ButtonPressed);
}

void Zelk_StoreManager::Fields(engine::FieldList<Zelk_StoreManager>& f) {
    using T = Zelk_StoreManager;
    // OpenStore takes an argument, so the registered names point at parameterless wrappers:
    // "OpenStore" leaves the time scale alone and "OpenStoreStopTime" applies the pause scale.
    f.Add("VirtualItems", &T::VirtualItems)
        .Add("StorePanel", &T::StorePanel)
        .Add("Coins", &T::Coins)
        .Method("UpdateCoins", &T::UpdateCoins)
        .Method("OpenStore", &T::OpenStoreWithoutStoppingTime)
        .Method("OpenStoreStopTime", &T::OpenStoreStoppingTime)
        .Method("CloseStore", &T::CloseStore)
        .Method("ButtonPressed", &T::ButtonPressed);
}

}  // namespace Marlowood::Zelkora
