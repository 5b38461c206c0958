#pragma once
// The consent dialog's component, on the dialog template: two toggles (the privacy policy,
// the use of personal data), their texts naming the brand, accept and close buttons and a
// privacy-policy link. The template binds its controls to the four actions below.
#include "platform/engine/core/Component.h"
#include "platform/engine/core/Object.h"

namespace engine {
template <class T> class FieldList;
class Toggle;
class Text;
class Button;
}  // namespace engine

namespace Marlowood::Tessel {

class CW_PrivacyConsent;

class ConsentDialogue : public engine::Component {
public:
    engine::Ref<engine::Toggle> PrivacyToggle;  // acceptance of the privacy policy
    engine::Ref<engine::Text> PrivacyText;
    engine::Ref<engine::Toggle> ConsentToggle;  // consent to the use of personal data
    engine::Ref<engine::Text> ConsentText;
    engine::Ref<engine::Button> AcceptButton;
    engine::Ref<engine::Button> CloseButton;

    static void Fields(engine::FieldList<ConsentDialogue>& f);

    // Links the dialog to its consent component, sets the consent box and writes the texts.
    void SetConsentComponent(CW_PrivacyConsent* privacy);
    // Each showing starts the consent box from the stored choice.
    void OnEnable() override;
    // Privacy toggle changed: accept (and, in the EEA, close) usable exactly while it is on.
    void CheckConsentStatus();
    // Accept: stores 1 when consent is on, else 0, then closes.
    void AcceptConsentStatus();
    // Close: closes without storing anything.
    void CloseConsentDialogue();
    // Opens the privacy-policy page of the settings' brand.
    void OpenPrivacyURL();

private:
    // Consent is an explicit act in the EEA: the box is ticked there only when consent is
    // stored; elsewhere consent is not asked for and the box starts ticked.
    void ShowStoredChoice();
    engine::Ref<CW_PrivacyConsent> _Privacy;
};

}  // namespace Marlowood::Tessel
