#pragma once
// The native-services calls the kit's screens make, gathered in one place: single- and
// two-button alerts, the share sheet and the store's in-app review request.
#include <functional>
#include <string>

namespace Marlowood::Zelkora::native {

// A single-button alert; nothing waits for its button.
void ShowAlert(const std::string& title, const std::string& message, const std::string& button);
// A two-button alert; `onClosed` receives the title of the pressed button.
void ShowAlert(const std::string& title, const std::string& message, const std::string& firstButton,
               const std::string& secondButton, std::function<void(const std::string&)> onClosed);
// The share sheet with a text and a URL, anchored at the last touch; `onFinished`
// receives "closed" when the player closed it without sharing.
void Share(const std::string& text, const std::string& url, std::function<void(const std::string&)> onFinished);
// The one "Purchase Failed" message of the rider screen and the store: " You need 30 coins
// to buy this item." (`unit` names what is short, "coins" for the coin balance).
std::string NotEnoughMessage(int price, const std::string& unit = "coins");
// The platform store's in-app review request, shown at once.
void RequestStoreReview();

}  // namespace Marlowood::Zelkora::native
