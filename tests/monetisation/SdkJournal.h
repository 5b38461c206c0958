#pragma once
// What reached the outside SDKs' stand-ins, read from their shared journal. Keys appear there
// only redacted, so tests compare redacted forms.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/sdk/Journal.h"
#include "platform/sdk/SdkService.h"

namespace montest {

inline sdk::Journal& SdkJournal() { return sdk::SdkService::Current().journal(); }

// Entries before the mark are ignored (the mark belongs to one engine run's journal).
struct JournalMark {
    const sdk::Journal* journal = nullptr;
    size_t from = 0;
};
inline JournalMark& Mark() {
    static JournalMark mark;
    return mark;
}
inline void SdkClearJournal() { Mark() = {&SdkJournal(), SdkJournal().entries().size()}; }

inline std::vector<engine::Json> Entries(std::string_view sdkName, std::string_view call) {
    const auto& all = SdkJournal().entries();
    size_t from = Mark().journal == &SdkJournal() ? Mark().from : 0;
    std::vector<engine::Json> out;
    for (size_t i = from; i < all.size(); ++i)
        if (all[i]["sdk"] == sdkName && all[i].value("call", "") == call) out.push_back(all[i]);
    return out;
}

inline int SdkCount(std::string_view call) { return static_cast<int>(Entries("mediation", call).size()); }
inline std::string Redacted(std::string_view secret) { return sdk::Journal::Redact(secret); }
inline std::string SdkInitKey() {
    auto inits = Entries("mediation", "Init");
    return inits.empty() ? std::string("<no Init>") : inits.back()["appKey"].get<std::string>();
}
inline bool SdkConsent() {
    auto calls = Entries("mediation", "SetConsent");
    return !calls.empty() && calls.back()["consent"].get<bool>();
}
// The overlay's close button (an interstitial or a rewarded video on screen).
inline void SdkCloseOverlay() { sdk::SdkService::Current().mediation().CloseOverlay(); }

inline int AttributionConnects() { return static_cast<int>(Entries("attribution", "Connect").size()); }
inline std::string AttributionKey() {
    auto calls = Entries("attribution", "Connect");
    return calls.empty() ? std::string() : calls.back()["apiKey"].get<std::string>();
}
// Redacted game key and secret key last handed to the analytics SDK's platform slot.
inline std::pair<std::string, std::string> AnalyticsKeys(int platformIndex) {
    std::pair<std::string, std::string> keys;
    for (const auto& e : Entries("analytics", "SetPlatformKeys"))
        if (e["platformIndex"] == platformIndex) keys = {e["gameKey"], e["secretKey"]};
    return keys;
}
inline std::vector<std::string> SocialAppIds() { return sdk::SdkService::Current().social().AppIds(); }
inline std::vector<std::string> SocialAppLabels() { return sdk::SdkService::Current().social().AppLabels(); }
inline int AnalyticsInitCount() { return static_cast<int>(Entries("analytics", "Initialize").size()); }
inline void AnalyticsClearEvents() { SdkClearJournal(); }
// (status name, progression names) of every progression event the SDK accepted.
inline std::vector<std::pair<std::string, std::vector<std::string>>> ProgressionEvents() {
    std::vector<std::pair<std::string, std::vector<std::string>>> out;
    for (const auto& e : Entries("analytics", "AddProgressionEvent"))
        if (!e.contains("dropped")) out.push_back({e["status"], e["progression"].get<std::vector<std::string>>()});
    return out;
}
inline std::vector<std::string> DesignEvents() {
    std::vector<std::string> out;
    for (const auto& e : Entries("analytics", "AddDesignEvent"))
        if (!e.contains("dropped")) out.push_back(e["eventId"]);
    return out;
}

}  // namespace montest
