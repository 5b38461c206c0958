#pragma once
// Decides, before the mediation SDK starts, whether the player must be asked for consent:
// asks the ad network's region service whether the device is in the EEA, keeps the outcome
// in the preference "ConsentGiven" (2 not asked, 1 given or not needed, 0 declined) and
// either shows the consent dialog or goes straight on to start mediation.
#include <string>
#include <utility>

#include "platform/engine/core/Component.h"
#include "platform/engine/core/Enum.h"
#include "platform/engine/core/Object.h"

namespace engine {
template <class T> class FieldList;
}

namespace Marlowood::Tessel {

class ConsentDialogue;

enum class EEARegionStatus : int32_t { Unknown = 0, InEEA = 1, NotInEEA = 2 };

class CW_PrivacyConsent : public engine::Component {
public:
    static constexpr const char* ConsentKey = "ConsentGiven";
    static constexpr const char* RegionPath = "/getconfig/pubvendors";
    static constexpr const char* LandscapeDialogue = "Marlowood/Tessel/Privacy/Prefabs/Consent-Dialogue (Landscape)";
    static constexpr const char* PortraitDialogue = "Marlowood/Tessel/Privacy/Prefabs/Consent-Dialogue (Portrait)";
    static constexpr float DialogueTimeScale = 0.001f;

    // The region service's reply.
    class GoogleServiceResponse {
    public:
        bool IsFromEEA() const { return is_request_in_eea_or_unknown; }
        static void Fields(engine::FieldList<GoogleServiceResponse>& f);

    private:
        bool is_request_in_eea_or_unknown = false;
    };

    EEARegionStatus Region = EEARegionStatus::Unknown;

    static void Fields(engine::FieldList<CW_PrivacyConsent>& f);

    // Writes 2 when the preference does not exist yet, then starts the region check.
    void InitializePrivacy();
    engine::Routine DetectRegionViaGoogleService();
    // The region named by the service's reply text, with the check's log line.
    static EEARegionStatus RegionFromReply(const std::string& text);
    void InitializeConsent();
    // InEEA: true. Otherwise consent is not needed: stores 1 and returns false.
    bool isConsentRequired();
    // Shows the dialog and holds the time scale at 0.001 until HideConsent.
    void ShowConsent();
    // Hides the dialog, restores the time scale if the dialog held it, and starts mediation
    // if it has not started.
    void HideConsent();

    void Update() override;

    engine::SceneObject* DialogueObject() const { return ConsentDialogue.Get(); }
    Marlowood::Tessel::ConsentDialogue* Dialogue() const;
    bool regionCheckDone() const { return regionChecked; }

private:
    engine::Ref<Marlowood::Tessel::ConsentDialogue> _consent;
    engine::Ref<engine::SceneObject> ConsentDialogue;
    bool holdingTime = false;
    bool regionChecked = false;
};

}  // namespace Marlowood::Tessel

namespace engine {
template <> struct EnumNames<Marlowood::Tessel::EEARegionStatus> {
    using E = Marlowood::Tessel::EEARegionStatus;
    static constexpr std::pair<E, const char*> entries[] = {
        {E::Unknown, "Unknown"}, {E::InEEA, "InEEA"}, {E::NotInEEA, "NotInEEA"}};
};
}  // namespace engine
