#pragma once
// The player selection screen: browse the riders one at a time, see how a locked one is
// unlocked, buy riders with coins, and choose the rider used in play. Riders are free, open
// at a level, or bought; bought unlocks and the coin balance live in the save record.
#include <string>
#include <vector>

#include "kit/core/ZelkEnums.h"
#include "platform/engine/core/Component.h"
#include "platform/engine/core/Object.h"

namespace engine {
template <class T> class FieldList;
class Button;
class Text;
}  // namespace engine

namespace Marlowood::Zelkora {

class Zelk_PlayerSelection : public engine::Component {
public:
    struct PlayerAttributes {
        std::string PlayerName;
        engine::Ref<engine::SceneObject> PlayerObject;
        std::string PlayerInfo;  // how to unlock, shown while locked
        ItemPurchaseTypes PurchaseType = ItemPurchaseTypes::None;
        int VirtualItemPrice = 0;  // coins, for VirtualItem
        int LevelRequired = 0;     // 1-based level that opens a LevelBased rider

        const std::string& GetPlayerName() const { return PlayerName; }
        bool LevelBasedUnlock() const { return PurchaseType == ItemPurchaseTypes::LevelBased; }
        bool VirtualItemBasedUnlock() const { return PurchaseType == ItemPurchaseTypes::VirtualItem; }
        static void Fields(engine::FieldList<PlayerAttributes>& f);
    };

    bool EnablePlayerInfo = false;
    std::vector<PlayerAttributes> Players;  // browse order; index = rider index
    engine::Ref<engine::Text> PlayerName;
    engine::Ref<engine::SceneObject> PlayerInfoObject;
    engine::Ref<engine::Text> PlayerInfoText;
    engine::Ref<engine::Text> CoinsAmount;
    engine::Ref<engine::Button> PurchaseButton_Virtual;
    engine::Ref<engine::Text> PurchaseAmount_Virtual;
    engine::Ref<engine::Button> NextPlayer;
    engine::Ref<engine::Button> PreviousPlayer;
    engine::Ref<engine::SceneObject> ChoosePlayer;
    int AdCounter = 3;       // the screen's interstitial every AdCounter visits
    int currentPlayer = 0;   // the browsed rider; kept between visits
    int currentCounter = 0;  // visits towards the next interstitial

    void OnEnable() override;

    void InitializeAds();
    void InitializeController();
    void UpdateCoinsText();
    // Sizes the save's rider entries to the rider list and writes the save file.
    void InitializePlayers();
    // Refreshes the screen for the browsed rider.
    void GetPlayerInfo();
    bool IsPlayerUnlocked() const;
    void PurchasePlayer(ItemPurchaseTypes purchaseType);
    void SelectPlayer();
    void SelectPrevious();
    void SelectNext();
    void SetSelectionButtonsState();
    void DecreaseCoins(int amount);
    void BackButton();
    void ButtonPressed();

    static void Fields(engine::FieldList<Zelk_PlayerSelection>& f);

private:
    const PlayerAttributes* Browsed() const;
    // "<name> - Selected" or "<name> - Unlocked".
    std::string UnlockedInfo(const PlayerAttributes& rider) const;
};

}  // namespace Marlowood::Zelkora
