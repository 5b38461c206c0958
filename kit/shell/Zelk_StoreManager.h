#pragma once
// The kit's coin store: one button per virtual item, a confirmation prompt, the coin
// deduction and the save. It keeps no inventory and grants nothing beyond the deduction.
// The first one created is the Instance and survives scene loads; a later copy destroys
// itself at once.
#include <memory>
#include <string>
#include <vector>

#include "kit/core/ZelkEnums.h"
#include "platform/engine/core/Component.h"
#include "platform/engine/core/Object.h"

namespace engine {
template <class T> class FieldList;
class Button;
class Sprite;
class Text;
}  // namespace engine

namespace Marlowood::Zelkora {

class Zelk_StoreManager : public engine::Component {
public:
    struct VirtualItem {
        std::string Name;
        std::string Description;  // not shown
        std::string Identifier;
        CurrencyTypes Currency = CurrencyTypes::Coins;
        int Price = 0;
        std::shared_ptr<engine::Sprite> Icon;
        // Has children "Name" and "Price" (texts) and "Icon" (image).
        engine::Ref<engine::Button> ItemButton;
        static void Fields(engine::FieldList<VirtualItem>& f);
    };

    static inline engine::Ref<Zelk_StoreManager> Instance;

    std::vector<VirtualItem> VirtualItems;  // in button order
    engine::Ref<engine::SceneObject> StorePanel;
    engine::Ref<engine::Text> Coins;  // the balance
    int tempID = 0;                   // the item being confirmed
    std::string tempIdentifer;        // its identifier (may be empty)
    bool purchasePending = false;     // a prompt was shown and not cancelled
    CurrencyTypes tempCurrency = CurrencyTypes::Coins;

    void OnCreated() override;

    void InitializeStore();
    // Shows the panel; StopTime sets the pause time scale.
    void OpenStore(bool StopTime = false);
    // Hides the panel and always restores the default time scale.
    void CloseStore();
    void UpdateCoins();
    // Coins only, and only when the balance covers `amount`.
    bool CurrencyCheck(int amount, CurrencyTypes currency) const;
    void QueuePurchaseVirtualItem(int id);
    void ShowItemPurchasePrompt(const std::string& itemName, const std::string& itemPrice, const std::string& identifier,
                                CurrencyTypes currency);
    // The prompt's pressed button: "Purchase" buys, "Cancel" forgets the pending item.
    void ConfirmItemPurchase(const std::string& _buttonPressed);
    // Tests the balance again: it may have changed while the prompt was up.
    void PurchaseVirtualItem();
    void ButtonPressed();

    static void Fields(engine::FieldList<Zelk_StoreManager>& f);

private:
    void ShowNotEnough(int price, CurrencyTypes currency);
    void OpenStoreWithoutStoppingTime() { OpenStore(false); }
    void OpenStoreStoppingTime() { OpenStore(true); }
};

}  // namespace Marlowood::Zelkora
