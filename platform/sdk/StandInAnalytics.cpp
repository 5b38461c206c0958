/*
 * Journals each analytics call, including events that are refused: those carry a "dropped" reason
 * in the entry, and the caller is told nothing. SetPlatformKeys fills a platform's slot, and
 * Initialize picks one slot and counts as started only if both of its keys are there. Both event
 * methods depend on that start, and its absence is the reason given even when the names are wrong
 * too.
 */
#include "platform/sdk/StandInAnalytics.h"

#include "platform/engine/core/Application.h"

namespace sdk {
namespace {
constexpr const char* kAnalyticsSdk = "analytics";

// The real SDK refuses ids with empty parts or more than five of them.
bool ValidDesignId(const std::string& id, std::vector<std::string>& parts) {
    // Cuts the id at each colon. "a:b" gives "a", then "b", where no further colon ends the loop.
    // An empty id, a doubled colon or a trailing one yields an empty part and fails: in "a:" the
    // second part starts at the very end of the text, which substr accepts.
    size_t start = 0;
    while (true) {
        size_t colon = id.find(':', start);
        std::string part = id.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        if (part.empty()) return false;
        parts.push_back(part);
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    return parts.size() <= 5;
}
}  // namespace

const char* ToString(ProgressionStatus status) {
    switch (status) {
        case ProgressionStatus::Start:
            return "Start";
        case ProgressionStatus::Complete:
            return "Complete";
        case ProgressionStatus::Fail:
            return "Fail";
    }
    return "?";
}

StandInAnalytics::StandInAnalytics(Journal& journal) : journal_(journal) {}

std::vector<std::string> StandInAnalytics::ConfiguredPlatforms() const {
    std::vector<std::string> names;
    for (const auto& p : platforms_) names.push_back(p.platform);
    return names;
}

void StandInAnalytics::SetPlatformKeys(int platformIndex, const std::string& gameKey, const std::string& secretKey) {
    // Written before the range check, so a call with an index such as -1 or 2 is on record
    // although it changes nothing. Only the journal gets redacted keys; the slot keeps them as
    // given.
    journal_.Call(
        kAnalyticsSdk, "SetPlatformKeys",
        {{"platformIndex", platformIndex}, {"gameKey", Journal::Redact(gameKey)}, {"secretKey", Journal::Redact(secretKey)}});
    if (platformIndex < 0 || platformIndex >= static_cast<int>(platforms_.size())) return;
    platforms_[platformIndex].gameKey = gameKey;
    platforms_[platformIndex].secretKey = secretKey;
}

void StandInAnalytics::Initialize() {
    // The running platform's entry; a desktop build uses the first.
    size_t index = 0;
    // Index 1 is the "iOS" slot, so this choice depends on the order in which platforms_ is
    // filled.
    if (engine::Application::platform() == engine::RuntimePlatform::IPhone && platforms_.size() > 1) index = 1;
    const PlatformKeys& keys = platforms_[index];
    const bool ok = !keys.gameKey.empty() && !keys.secretKey.empty();
    // "started" tells the state after this call. A repeated Initialize with a key missing still
    // reports true once an earlier one succeeded, because initialized_ is never taken back.
    journal_.Call(kAnalyticsSdk, "Initialize",
                  {{"platform", keys.platform},
                   {"gameKey", Journal::Redact(keys.gameKey)},
                   {"secretKey", Journal::Redact(keys.secretKey)},
                   {"started", ok || initialized_}});
    if (ok) initialized_ = true;
}

void StandInAnalytics::AddProgressionEvent(ProgressionStatus status, const std::string& progression1,
                                           const std::string& progression2, const std::string& progression3) {
    engine::Json names = engine::Json::array();
    for (const std::string* p : {&progression1, &progression2, &progression3})
        if (!p->empty()) names.push_back(*p);
    // A third name needs a second. "World", "", "Boss" is refused, and its entry lists just
    // "World" and "Boss", since empty names were skipped above.
    const bool valid = !progression1.empty() && (progression3.empty() || !progression2.empty());
    engine::Json details = {{"status", ToString(status)}, {"progression", names}};
    if (!initialized_) details["dropped"] = "not initialised";
    else if (!valid) details["dropped"] = "progression names must fill from the first";
    journal_.Call(kAnalyticsSdk, "AddProgressionEvent", details);
}

void StandInAnalytics::AddDesignEvent(const std::string& eventId) {
    std::vector<std::string> parts;
    engine::Json details = {{"eventId", eventId}};
    if (!initialized_) details["dropped"] = "not initialised";
    else if (!ValidDesignId(eventId, parts)) details["dropped"] = "one to five non-empty parts expected";
    journal_.Call(kAnalyticsSdk, "AddDesignEvent", details);
}

}  // namespace sdk
