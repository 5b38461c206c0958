/*
 * Lets the player browse the riders, buy locked ones with coins and choose one to play.
 * currentPlayer is the rider being looked at, while the game manager holds the rider actually
 * chosen; the two differ until SelectPlayer copies one to the other. GetPlayerInfo is the central
 * refresh: browsing and buying change the state first and then call it to redraw models, texts and
 * buttons. Unlocks and coins live in the global SaveData record and are written out through the
 * save system.
 */
#include "kit/shell/Zelk_PlayerSelection.h"

#include <string>

#include "kit/core/SaveData.h"
#include "kit/core/ZelkSettings.h"
#include "kit/core/Zelk_SaveSystem.h"
#include "kit/shell/GameManagerLink.h"
#include "kit/shell/NativeDialogs.h"
#include "kit/shell/PlacementWarning.h"
#include "kit/shell/Zelk_InterfaceController.h"
#include "kit/shell/Zelk_SFXController.h"
#include "monetisation/AdsManager.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/core/Reflection.h"
#include "platform/engine/ui/Button.h"
#include "platform/engine/ui/Text.h"

namespace Marlowood::Zelkora {

using Tessel::AdsManager;

// Describes one entry of the Players list, which is itself registered in the component's own
// Fields.
void Zelk_PlayerSelection::PlayerAttributes::Fields(engine::FieldList<PlayerAttributes>& f) {
    f.Add("PlayerName", &PlayerAttributes::PlayerName)
        .Add("PlayerObject", &PlayerAttributes::PlayerObject)
        .Add("PlayerInfo", &PlayerAttributes::PlayerInfo)
        .Add("PurchaseType", &PlayerAttributes::PurchaseType)
        .Add("VirtualItemPrice", &PlayerAttributes::VirtualItemPrice)
        .Add("LevelRequired", &PlayerAttributes::LevelRequired);
}

void Zelk_PlayerSelection::OnEnable() {
    InitializeAds();
    InitializeController();
}

void Zelk_PlayerSelection::InitializeAds() {
    // Ads come on the first of every AdCounter showings. With AdCounter 3 and the counter at 0,
    // the first showing requests ads and leaves 1, the second leaves 2, the third returns it to 0,
    // and the fourth requests ads again. A missing placement still uses up its turn.
    const int c = currentCounter;
    currentCounter = c + 1;
    if (c == 0) {
        const auto name = Shared::PlacementNames::PlayerSelection;
        if (auto placement = ZelkSettings::GetPlacementByName(name)) AdsManager::ShowAds(*placement);
        else WarnPlacementNotDefined(name);
    } else if (c + 1 == AdCounter) {
        currentCounter = 0;
    }
}

void Zelk_PlayerSelection::InitializeController() {
    UpdateCoinsText();
    // Must run before GetPlayerInfo, which reads the unlock entries this call creates.
    InitializePlayers();
    GetPlayerInfo();
}

void Zelk_PlayerSelection::UpdateCoinsText() {
    if (CoinsAmount && SaveData::Instance) CoinsAmount->SetText(std::to_string(SaveData::Instance->Coins));
}

void Zelk_PlayerSelection::InitializePlayers() {
    ZelkSettings::Instance().TotalPlayers = static_cast<int32_t>(Players.size());
    if (!SaveData::Instance) {
        engine::Log::Warning("Zelk_PlayerSelection: no save record; rider unlocks are not kept");
        return;
    }
    auto& data = SaveData::Instance->PlayersData;
    // A new record gets one entry per rider with only the first unlocked. An existing one is just
    // extended with locked entries: two saved entries and four riders add entries 2 and 3 and
    // leave 0 and 1 as they were. Surplus entries are never cut, so existing unlocks keep their
    // index.
    if (data.empty()) {
        for (size_t i = 0; i < Players.size(); ++i) data.emplace_back(i == 0);
    } else {
        while (data.size() < Players.size()) data.emplace_back(false);
    }
    Zelk_SaveSystem::SaveProgress();
}

// Returns a pointer into Players, or null when the index is out of range, which includes an empty
// list. It is valid only until the list is changed, so it is fetched anew in each method.
const Zelk_PlayerSelection::PlayerAttributes* Zelk_PlayerSelection::Browsed() const {
    if (currentPlayer < 0 || currentPlayer >= static_cast<int>(Players.size())) return nullptr;
    return &Players[currentPlayer];
}

bool Zelk_PlayerSelection::IsPlayerUnlocked() const {
    const PlayerAttributes* rider = Browsed();
    if (!rider) return false;
    // Only VirtualItem riders depend on a stored flag. A LevelBased rider is judged from the saved
    // level at each call, so LevelRequired 5 opens it at level 5 with nothing to buy or store.
    // Without a save record both of these kinds count as locked.
    switch (rider->PurchaseType) {
        case ItemPurchaseTypes::None:
            return true;
        case ItemPurchaseTypes::LevelBased:
            return SaveData::Instance && SaveData::Instance->Level >= rider->LevelRequired;
        case ItemPurchaseTypes::VirtualItem: {
            if (!SaveData::Instance) return false;
            const auto& data = SaveData::Instance->PlayersData;
            // A rider beyond the end of the saved entries is treated as locked instead of being
            // read out of range.
            return currentPlayer < static_cast<int>(data.size()) && data[currentPlayer].isUnlocked;
        }
    }
    return false;
}

void Zelk_PlayerSelection::GetPlayerInfo() {
    if (PlayerInfoObject) PlayerInfoObject->SetActive(EnablePlayerInfo);
    for (size_t i = 0; i < Players.size(); ++i)
        if (Players[i].PlayerObject) Players[i].PlayerObject->SetActive(static_cast<int>(i) == currentPlayer);
    const PlayerAttributes* rider = Browsed();
    if (PlayerName && rider) PlayerName->SetText(rider->GetPlayerName());
    // The buy button starts each refresh hidden and without listeners. If old listeners stayed,
    // every refresh of a locked rider would add another and a single press would buy several
    // times. It comes back only in the locked VirtualItem branch below.
    if (PurchaseButton_Virtual) {
        PurchaseButton_Virtual->sceneObject().SetActive(false);
        PurchaseButton_Virtual->onClick.RemoveAllListeners();
    }
    if (!ZelkSettings::GetLockPlayers() || !rider) {
        // Every rider is selectable: offer the choice for each but the chosen one, or it is
        // lost after the first pick.
        if (ChoosePlayer) ChoosePlayer->SetActive(rider && GameManagerLink().CurrentPlayer() != currentPlayer);
        SetSelectionButtonsState();
        return;
    }
    if (IsPlayerUnlocked()) {
        if (ChoosePlayer) ChoosePlayer->SetActive(GameManagerLink().CurrentPlayer() != currentPlayer);
        // The info box tells about this rider, never the price of the one browsed before.
        if (PlayerInfoText) PlayerInfoText->SetText(UnlockedInfo(*rider));
    } else {
        if (ChoosePlayer) ChoosePlayer->SetActive(false);
        // A locked LevelBased rider shows its info text but gets no buy button, since coins cannot
        // open it.
        if (PlayerInfoObject && EnablePlayerInfo) PlayerInfoObject->SetActive(true);
        if (PlayerInfoText) PlayerInfoText->SetText(rider->PlayerInfo);
        if (rider->PurchaseType == ItemPurchaseTypes::VirtualItem && PurchaseButton_Virtual) {
            // The listener keeps no rider or price; PurchasePlayer looks up the browsed rider when
            // the button is pressed.
            PurchaseButton_Virtual->onClick.AddListener([self = engine::Ref<Zelk_PlayerSelection>(this)] {
                if (self) self->PurchasePlayer(ItemPurchaseTypes::VirtualItem);
            });
            PurchaseButton_Virtual->sceneObject().SetActive(true);
            if (PurchaseAmount_Virtual) PurchaseAmount_Virtual->SetText(std::to_string(rider->VirtualItemPrice));
        }
    }
    SetSelectionButtonsState();
}

std::string Zelk_PlayerSelection::UnlockedInfo(const PlayerAttributes& rider) const {
    // The comparison uses currentPlayer and not the argument, so the rider passed in has to be the
    // browsed one.
    const bool selected = GameManagerLink().CurrentPlayer() == currentPlayer;
    return rider.PlayerName + (selected ? " - Selected" : " - Unlocked");
}

void Zelk_PlayerSelection::PurchasePlayer(ItemPurchaseTypes purchaseType) {
    const PlayerAttributes* rider = Browsed();
    if (purchaseType != ItemPurchaseTypes::VirtualItem || !rider || !SaveData::Instance) return;
    const int price = rider->VirtualItemPrice;
    SaveData& save = *SaveData::Instance;
    // A balance equal to the price is enough: 100 coins buy a rider costing 100 and leave 0. The
    // price is checked before anything changes, so a refused purchase leaves coins and unlocks
    // alone.
    if (save.Coins < price) {
        native::ShowAlert("Purchase Failed", native::NotEnoughMessage(price), "Ok");
    } else {
        save.Coins -= price;
        // Entries may be fewer than riders, so the list grows to include this index before the
        // flag is set.
        if (currentPlayer >= static_cast<int>(save.PlayersData.size())) save.PlayersData.resize(currentPlayer + 1);
        save.PlayersData[currentPlayer].isUnlocked = true;
        if (IsSFXControllerAvailable()) Zelk_SFXController::Instance->PlaySingleSFX(SoundType::VirtualItemPurchased);
        native::ShowAlert("Player Unlocked", " You have unlocked " + rider->PlayerName + ".", "Ok");
    }
    Zelk_SaveSystem::SaveProgress();
    UpdateCoinsText();
    // Redraws after the unlock is stored, which replaces the buy button with the choose button.
    GetPlayerInfo();
}

void Zelk_PlayerSelection::SelectPlayer() {
    ButtonPressed();
    // The choice has to be stored before UnlockedInfo runs, because that compares with the
    // manager's current player to write "Selected" rather than "Unlocked".
    GameManagerLink().SetCurrentPlayer(currentPlayer);
    if (ChoosePlayer) ChoosePlayer->SetActive(false);
    if (const PlayerAttributes* rider = Browsed(); rider && PlayerInfoText && ZelkSettings::GetLockPlayers())
        PlayerInfoText->SetText(UnlockedInfo(*rider));
}

void Zelk_PlayerSelection::SelectPrevious() {
    ButtonPressed();
    // The browse buttons are not interactable at the ends; a call past them stays put.
    if (currentPlayer > 0) --currentPlayer;
    GetPlayerInfo();
}

void Zelk_PlayerSelection::SelectNext() {
    ButtonPressed();
    // Adding 1 to the index, instead of subtracting 1 from the unsigned size, keeps the test right
    // for an empty list. With three riders, index 2 stays at 2.
    if (currentPlayer + 1 < static_cast<int>(Players.size())) ++currentPlayer;
    GetPlayerInfo();
}

void Zelk_PlayerSelection::SetSelectionButtonsState() {
    // With three riders, index 0 allows only next, 1 allows both and 2 only previous; a single
    // rider disables both.
    if (PreviousPlayer) PreviousPlayer->SetInteractable(currentPlayer > 0);
    if (NextPlayer) NextPlayer->SetInteractable(currentPlayer + 1 < static_cast<int>(Players.size()));
}

// The amount is deducted as given, so the caller must have compared it with the balance
// beforehand.
void Zelk_PlayerSelection::DecreaseCoins(int amount) {
    if (!SaveData::Instance) return;
    SaveData::Instance->Coins -= amount;
    UpdateCoinsText();
    Zelk_SaveSystem::SaveProgress();
}

void Zelk_PlayerSelection::BackButton() {
    ButtonPressed();
    Zelk_InterfaceController* ui = Zelk_InterfaceController::Instance.Get();
    if (!ui) {
        engine::Log::Warning("Zelk_PlayerSelection: no Zelk_InterfaceController in the scene");
        return;
    }
    ui->ToggleGameObjects(ui->PlayerSelection.Get(), ui->MainMenu.Get());
}

void Zelk_PlayerSelection::ButtonPressed() {
    if (IsSFXControllerAvailable()) Zelk_SFXController::Instance->PlaySingleSFX(SoundType::ButtonPressed);
}

void Zelk_PlayerSelection::Fields(engine::FieldList<Zelk_PlayerSelection>& f) {
    using T = Zelk_PlayerSelection;
    // currentPlayer and currentCounter are runtime state and are not registered. PurchasePlayer is
    // absent as well, because its listener is attached in code by GetPlayerInfo.
    f.Add("EnablePlayerInfo", &T::EnablePlayerInfo)
        .Add("Players", &T::Players)
        .Add("PlayerName", &T::PlayerName)
        .Add("PlayerInfoObject", &T::PlayerInfoObject)
        .Add("PlayerInfoText", &T::PlayerInfoText)
        .Add("CoinsAmount", &T::CoinsAmount)
        .Add("PurchaseButton_Virtual", &T::PurchaseButton_Virtual)
        .Add("PurchaseAmount_Virtual", &T::PurchaseAmount_Virtual)
        .Add("NextPlayer", &T::NextPlayer)
        .Add("PreviousPlayer", &T::PreviousPlayer)
        .Add("ChoosePlayer", &T::ChoosePlayer)
        .Add("AdCounter", &T::AdCounter)
        .Method("SelectPlayer", &T::SelectPlayer)
        .Method("SelectPrevious", &T::SelectPrevious)
        .Method("SelectNext", &T::SelectNext)
        .Method("BackButton", &T::BackButton)
        .Method("ButtonPressed", &T::ButtonPressed);
}

}  // namespace Marlowood::Zelkora
