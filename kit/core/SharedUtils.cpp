/*
 * Helpers shared by the kits: masked logging, error-word checks on replies, store and back-end
 * addresses, and the project's sync metadata. Every Show method goes through Print, which drops
 * the line while EnableLogs is off and otherwise masks known secrets before writing. The secrets
 * come from the shared Signature, the settings' signature and the registered list, so a secret
 * must be registered before the first line that could contain it. ResetSharedData puts this shared
 * state back to its defaults.
 */
#include "kit/core/SharedUtils.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <vector>

#include "kit/core/ZelkSettings.h"
#include "platform/engine/core/Application.h"
#include "platform/engine/core/JsonRecord.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/core/Preferences.h"
#include "platform/engine/core/Resources.h"
#include "platform/storage/Files.h"
#include "platform/web/Form.h"

namespace Marlowood::Shared {

namespace {
constexpr std::string_view kZelkPrefix = "Zelkora: ";
constexpr std::string_view kCoinwickPrefix = "Coinwick: ";
constexpr std::string_view kMask = "***";

// A function-local static is built on first use, so registering works however early it happens.
std::vector<std::string>& Secrets() {
    static std::vector<std::string> secrets;
    return secrets;
}

// Every occurrence of every secret, overlapping ones merged, replaced as a whole: one secret
// masked first must not leave part of another that overlaps it in the clear.
std::string MaskAll(std::string_view text, const std::vector<std::string_view>& secrets) {
    std::vector<std::pair<size_t, size_t>> spans;  // [begin, end)
    for (std::string_view secret : secrets) {
        // Repeated here because the two signatures reach this list without passing
        // RegisterSecret's length check.
        if (secret.size() < SharedUtils::MinSecretLength) continue;
        // Steps by one character, not by the secret's length, so occurrences that overlap each
        // other are found too.
        for (size_t at = text.find(secret); at != std::string_view::npos; at = text.find(secret, at + 1))
            spans.emplace_back(at, at + secret.size());
    }
    if (spans.empty()) return std::string(text);
    // Ordering by start lets the loop below merge in one pass, comparing each span only with the
    // current end.
    std::sort(spans.begin(), spans.end());
    std::string out;
    size_t copied = 0;
    for (size_t i = 0; i < spans.size();) {
        size_t begin = spans[i].first, end = spans[i].second;
        // Spans [2,10) and [6,14) become [2,14) and give one mask; [2,10) and [10,18) merge as
        // well, since touching counts. The maximum keeps the end at 14 when a shorter span such as
        // [4,9) lies inside [2,14).
        for (++i; i < spans.size() && spans[i].first <= end; ++i) end = std::max(end, spans[i].second);
        out.append(text.substr(copied, begin - copied));
        out += kMask;
        copied = end;
    }
    out.append(text.substr(copied));
    return out;
}

void Print(std::string_view prefix, std::string_view message, engine::LogLevel level = engine::LogLevel::Info) {
    if (!SharedUtils::EnableLogs) return;
    std::string line(prefix);
    line += message;
    // Masks the joined line, prefix included, so no caller has to remember to do it.
    engine::Log::Write(level, SharedUtils::MaskSecrets(line));
}

std::string Lowered(std::string_view text) {
    std::string out(text);
    // Taking unsigned char matters: std::tolower is undefined for negative values other than EOF,
    // which a plain char holding a non-ASCII byte may be.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// Looks for the words anywhere in the text, ignoring case. With skipFailed, "Failed" alone is no
// error, but "Failed: invalid key" still is, because of "invalid".
bool HasErrorWord(std::string_view query, bool skipFailed) {
    const std::string lower = Lowered(query);
    for (std::string_view word : {"failed", "sorry", "invalid", "mismatch"}) {
        if (skipFailed && word == "failed") continue;
        if (lower.find(word) != std::string::npos) return true;
    }
    return false;
}
}  // namespace

void SharedUtils::ShowMessage_Zelk(std::string_view message) { Print(kZelkPrefix, message); }
void SharedUtils::ShowWarning_Zelk(std::string_view message) { Print(kZelkPrefix, message); }
void SharedUtils::ShowError_Zelk(std::string_view message) { Print(kZelkPrefix, message); }
void SharedUtils::ShowMessage_CW(std::string_view message) { Print(kCoinwickPrefix, message); }
void SharedUtils::ShowWarning_CW(std::string_view message) { Print(kCoinwickPrefix, message); }
void SharedUtils::ShowError_CW(std::string_view message) { Print(kCoinwickPrefix, message); }
void SharedUtils::ShowDebug_CW(std::string_view message) { Print(kCoinwickPrefix, message, engine::LogLevel::Debug); }

void SharedUtils::RegisterSecret(std::string secret) {
    // A short text is no secret worth masking, and masking it would blot out ordinary words.
    if (secret.size() < MinSecretLength) return;
    auto& secrets = Secrets();
    // Keeps the list free of duplicates, since each entry costs a search through every printed
    // line.
    if (std::find(secrets.begin(), secrets.end(), secret) == secrets.end()) secrets.push_back(std::move(secret));
}

std::string SharedUtils::MaskSecrets(std::string_view text) {
    // The views point into strings owned elsewhere, so they serve this call only and must not be
    // kept.
    std::vector<std::string_view> all{Signature};
    // The authored signature too: it is in the settings before it reaches the shared data.
    if (Zelkora::ZelkSettings::HasInstance()) all.push_back(Zelkora::ZelkSettings::Instance().UserSignature);
    for (const std::string& s : Secrets()) all.push_back(s);
    return MaskAll(text, all);
}

bool SharedUtils::HasError_Zelk(std::string_view query, bool ignore) { return HasErrorWord(query, ignore); }
bool SharedUtils::HasError_CW(std::string_view query) { return HasErrorWord(query, false); }

Orientation SharedUtils::GameOrientation() {
    return engine::Screen::orientation() == engine::ScreenOrientation::Portrait ? Orientation::Portrait : Orientation::Landscape;
}

// A missing preference reads as 0, so there is no consent until a 1 has been stored.
bool SharedUtils::GDPRConsent() { return engine::Preferences::GetInt("ConsentGiven", 0) == 1; }

void SharedUtils::OpenAppURL(std::string_view appID) {
    // Encoded so that characters such as "&" or "#" in the id cannot alter the rest of the
    // address.
    const std::string id = web::FormEncodeComponent(appID);
    switch (Platform) {
        case Platforms::Google:
            engine::Application::OpenURL("https://play.google.com/store/apps/details?id=" + id);
            break;
        case Platforms::Apple:
            engine::Application::OpenURL("itms-apps://itunes.apple.com/app/id" + id);
            break;
        case Platforms::Amazon:
            engine::Application::OpenURL("https://www.amazon.com/gp/mas/dl/android?p=" + id);
            break;
        case Platforms::UDP:
            break;
    }
}

std::string SharedUtils::BackendAddress(std::string_view path) {
    std::string base = Zelkora::ZelkSettings::Instance().BackendURL;
    while (!base.empty() && base.back() == '/') base.pop_back();
    // With the base's trailing slashes gone, "base//" joined with either "api" or "/api" gives
    // "base/api"; an empty path gives just "base".
    if (!path.empty() && path.front() != '/') base += '/';
    base += path;
    return base;
}

void SharedUtils::SetBackendURL(std::string url) { Zelkora::ZelkSettings::SetBackendURL(std::move(url)); }

std::string SharedUtils::GetSavePath() {
    std::filesystem::path assets(engine::Resources::Root());
    // "assets/" and "assets" name the same folder; its parent holds the project settings.
    if (!assets.has_filename()) assets = assets.parent_path();
    // A root of "game/assets/" leads to "game/ProjectSettings/ProjectMeta.asset".
    return (assets.parent_path() / "ProjectSettings" / "ProjectMeta.asset").string();
}

// An absent or unreadable file gives nothing silently; text that does not parse also logs a
// warning, directly to the engine log and so regardless of EnableLogs.
std::optional<ProjectMeta> SharedUtils::GetMeta() {
    const std::string path = GetSavePath();
    if (!storage::Exists(path)) return std::nullopt;
    auto text = storage::ReadFile(path);
    if (!text) return std::nullopt;
    ProjectMeta meta;
    if (!engine::FromJsonText(*text, meta)) {
        engine::Log::Warning("Project metadata at " + path + " is not readable; ignoring it");
        return std::nullopt;
    }
    return meta;
}

// Reads and parses the file on each call, so it sees changes at once but is costly in a loop.
// Without metadata the answer is false.
bool SharedUtils::IsSynced(SyncTypes syncType, std::string_view platform, bool isInterstitial) {
    auto meta = GetMeta();
    if (!meta) return false;
    const std::string type = engine::EnumToString(syncType);
    // Generic because the two lists hold different record types.
    auto matches = [&](const auto& e) { return e.SyncType == type && e.Platform == platform; };
    if (isInterstitial) return std::any_of(meta->AdCompleted.begin(), meta->AdCompleted.end(), matches);
    return std::any_of(meta->CheckList.begin(), meta->CheckList.end(), matches);
}

// Run by the static reset that RegisterKitCoreTypes adds. Registered secrets are forgotten too and
// must be registered again in the next run.
void SharedUtils::ResetSharedData() {
    Secrets().clear();
    ProjectID = -1;
    Signature.clear();
    EnableLogs = false;
    TestAds = false;
    Brand = Brands::Ferngate;
    Platform = Platforms::Google;
    Category = ProjectCategory::Arcade;
}

}  // namespace Marlowood::Shared
