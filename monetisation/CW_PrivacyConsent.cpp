#include "monetisation/CW_PrivacyConsent.h"

#include "kit/core/SharedUtils.h"
#include "monetisation/CWSettings.h"
#include "monetisation/ConsentDialogue.h"
#include "monetisation/Tessel.h"
#include "platform/engine/core/Engine.h"
#include "platform/engine/core/JsonRecord.h"
#include "platform/engine/core/Preferences.h"
#include "platform/engine/core/Resources.h"
#include "platform/engine/core/Time.h"
#include "platform/web/WebService.h"

namespace Marlowood::Tessel {

using Shared::SharedUtils;
namespace Preferences = engine::Preferences;

void CW_PrivacyConsent::GoogleServiceResponse::Fields(engine::FieldList<GoogleServiceResponse>& f) {
    f.Add("is_request_in_eea_or_unknown", &GoogleServiceResponse::is_request_in_eea_or_unknown);
}

void CW_PrivacyConsent::Fields(engine::FieldList<CW_PrivacyConsent>& f) {
    f.Add("ConsentDialogue", &CW_PrivacyConsent::ConsentDialogue).Add("Region", &CW_PrivacyConsent::Region);
}

Marlowood::Tessel::ConsentDialogue* CW_PrivacyConsent::Dialogue() const { return _consent.Get(); }

void CW_PrivacyConsent::InitializePrivacy() {
    if (!Preferences::HasKey(ConsentKey)) Preferences::SetInt(ConsentKey, 2);
    StartRoutine(DetectRegionViaGoogleService());
}

namespace {
const std::string kRegionErrorLine = "Region Status : Validate EEA region status via Google service error: ";
}

EEARegionStatus CW_PrivacyConsent::RegionFromReply(const std::string& text) {
    engine::Json reply = engine::ParseJson(text);
    if (reply.is_discarded()) {
        SharedUtils::ShowMessage_CW(kRegionErrorLine + "the reply is not valid JSON");
        return EEARegionStatus::Unknown;
    }
    EEARegionStatus region = EEARegionStatus::Unknown;
    if (!reply.is_null()) {
        GoogleServiceResponse response;
        std::string why;
        if (!engine::FromJson(reply, response, &why, "region reply")) {
            SharedUtils::ShowMessage_CW(kRegionErrorLine + why);
            return EEARegionStatus::Unknown;
        }
        region = response.IsFromEEA() ? EEARegionStatus::InEEA : EEARegionStatus::NotInEEA;
    }
    SharedUtils::ShowMessage_CW("Region Status : " + engine::EnumToString(region));
    return region;
}

engine::Routine CW_PrivacyConsent::DetectRegionViaGoogleService() {
    const std::string& errorLine = kRegionErrorLine;
    auto request = web::Get(CWSettings::GetRegionServiceURL() + RegionPath);
    co_await *request;
    if (!request->succeeded()) {
        SharedUtils::ShowMessage_CW(errorLine + request->error());
        Region = EEARegionStatus::Unknown;
    } else {
        Region = RegionFromReply(request->text());
    }
    request.reset();
    regionChecked = true;
    InitializeConsent();
}

void CW_PrivacyConsent::InitializeConsent() {
    const char* path = SharedUtils::GameOrientation() == Shared::Orientation::Portrait ? PortraitDialogue : LandscapeDialogue;
    engine::Template tmpl = engine::Resources::LoadTemplate(path);
    if (tmpl) {
        engine::SceneObject* dialog = engine::Spawn(tmpl, &transform());
        ConsentDialogue = dialog;
        _consent = dialog ? dialog->GetComponent<Marlowood::Tessel::ConsentDialogue>() : nullptr;
        if (_consent) {
            _consent->SetConsentComponent(this);
        } else {
            SharedUtils::ShowError_CW(std::string("Consent dialog template has no ConsentDialogue: ") + path);
        }
    } else {
        SharedUtils::ShowError_CW(std::string("Consent dialog template missing: ") + path);
    }
    // Hidden until a decision needs it.
    if (ConsentDialogue) ConsentDialogue->SetActive(false);
    isConsentRequired();
    if (Preferences::GetInt(ConsentKey) == 2 && _consent) {
        ShowConsent();
    } else {
        // Without a dialog the player cannot be asked: go on unasked (the value stays as it
        // is, so consent is not passed on) rather than stop the game behind a missing window.
        HideConsent();
    }
}

bool CW_PrivacyConsent::isConsentRequired() {
    if (Region == EEARegionStatus::InEEA) return true;
    Preferences::SetInt(ConsentKey, 1);
    return false;
}

void CW_PrivacyConsent::ShowConsent() {
    if (!ConsentDialogue) {
        // Nothing to close it with: stopping time would stop the game for good.
        SharedUtils::ShowError_CW("Consent dialog not available; not shown");
        return;
    }
    ConsentDialogue->SetActive(true);
    holdingTime = true;
    engine::Time::SetTimeScale(DialogueTimeScale);
}

void CW_PrivacyConsent::HideConsent() {
    if (ConsentDialogue) ConsentDialogue->SetActive(false);
    // Only a dialog that held time gives it back: a game paused before a late region reply
    // stays paused.
    if (holdingTime) engine::Time::SetTimeScale(1.0f);
    holdingTime = false;
    if (Tessel* tessel = Tessel::Instance(); tessel && !tessel->IsInitialized) tessel->StartMediation();
}

void CW_PrivacyConsent::Update() {
    // Screens that reset the time scale while the dialog is up (a menu being shown behind
    // it) must not let the game run on under it.
    if (holdingTime && ConsentDialogue && ConsentDialogue->activeInHierarchy() && engine::Time::timeScale() != DialogueTimeScale)
        engine::Time::SetTimeScale(DialogueTimeScale);
}

}  // namespace Marlowood::Tessel
