/*
 * Fills in the consent dialog, gates its buttons and turns the player's answer into the stored
 * preference. SetConsentComponent has to run first: the region checks and the closing calls go
 * through the link it stores, and without it accept still stores a choice but nothing closes the
 * dialog. Both ways out end in CW_PrivacyConsent::HideConsent, which is where mediation gets
 * started.
 */
#include "monetisation/ConsentDialogue.h"

#include <string>

#include "kit/core/SharedUtils.h"
#include "monetisation/CWSettings.h"
#include "monetisation/CW_PrivacyConsent.h"
#include "platform/engine/core/Application.h"
#include "platform/engine/core/Preferences.h"
#include "platform/engine/core/Reflection.h"
#include "platform/engine/ui/Button.h"
#include "platform/engine/ui/Text.h"
#include "platform/engine/ui/Toggle.h"

namespace Marlowood::Tessel {

using Shared::SharedUtils;

void ConsentDialogue::Fields(engine::FieldList<ConsentDialogue>& f) {
    f.Add("PrivacyToggle", &ConsentDialogue::PrivacyToggle)
        .Add("PrivacyText", &ConsentDialogue::PrivacyText)
        .Add("ConsentToggle", &ConsentDialogue::ConsentToggle)
        .Add("ConsentText", &ConsentDialogue::ConsentText)
        .Add("AcceptButton", &ConsentDialogue::AcceptButton)
        .Add("CloseButton", &ConsentDialogue::CloseButton)
        .Method("CheckConsentStatus", &ConsentDialogue::CheckConsentStatus)
        .Method("AcceptConsentStatus", &ConsentDialogue::AcceptConsentStatus)
        .Method("CloseConsentDialogue", &ConsentDialogue::CloseConsentDialogue)
        .Method("OpenPrivacyURL", &ConsentDialogue::OpenPrivacyURL);
}

void ConsentDialogue::SetConsentComponent(CW_PrivacyConsent* privacy) {
    // The link is set before ShowStoredChoice, which reads the region through it.
    _Privacy = privacy;
    ShowStoredChoice();
    const std::string brand = engine::EnumToString(CWSettings::GetBrand());
    if (PrivacyText) PrivacyText->SetText("I accept <color=#000080ff>" + brand + "'s</color> Privacy Policy.");
    if (ConsentText)
        ConsentText->SetText("I consent to " + brand +
                             "'s use of my data to optimize the services offered to me and to show me relevant ads.");
}

void ConsentDialogue::OnEnable() {
    if (_Privacy) ShowStoredChoice();
}

void ConsentDialogue::ShowStoredChoice() {
    if (!ConsentToggle) return;
    const bool inEEA = _Privacy && _Privacy->Region == EEARegionStatus::InEEA;
    // A missing preference reads as 2, so in the EEA the box starts unticked for 0 and 2 and
    // ticked for 1. With the region NotInEEA or Unknown it is ticked even if 0 is stored.
    ConsentToggle->SetIsOn(!inEEA || engine::Preferences::GetInt(CW_PrivacyConsent::ConsentKey, 2) == 1);
}

void ConsentDialogue::CheckConsentStatus() {
    // A missing toggle counts as not accepted.
    const bool accepted = PrivacyToggle && PrivacyToggle->isOn();
    if (AcceptButton) AcceptButton->SetInteractable(accepted);
    if (_Privacy && _Privacy->Region == EEARegionStatus::InEEA && CloseButton) CloseButton->SetInteractable(accepted);
}

void ConsentDialogue::AcceptConsentStatus() {
    // Stored before HideConsent, because closing can start mediation, which later reads this key.
    // A missing toggle stores 0.
    engine::Preferences::SetInt(CW_PrivacyConsent::ConsentKey, ConsentToggle && ConsentToggle->isOn() ? 1 : 0);
    if (_Privacy) _Privacy->HideConsent();
}

void ConsentDialogue::CloseConsentDialogue() {
    // The key keeps its earlier value; a 2 left there is later read as consent not given.
    if (_Privacy) _Privacy->HideConsent();
}

void ConsentDialogue::OpenPrivacyURL() {
    const std::string url = CWSettings::GetPrivacyPolicyURL(CWSettings::GetBrand());
    if (url.empty()) {
        SharedUtils::ShowWarning_CW("No privacy policy address set for " + engine::EnumToString(CWSettings::GetBrand()));
        return;
    }
    engine::Application::OpenURL(url);
}

}  // namespace Marlowood::Tessel
