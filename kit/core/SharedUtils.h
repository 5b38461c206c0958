#pragma once
// The toolbox the game kit, the monetisation kit and cross-promotion share: the project's
// identity on the back end, the two logging families, the error-word test of back-end
// replies, the screen orientation, the consent flag, store links and project metadata.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kit/core/ProjectMeta.h"
#include "kit/core/SharedEnums.h"

namespace Marlowood::Shared {

class SharedUtils {
public:
    enum class SyncTypes : int32_t {
        Project = 0,
        Icon = 1,
        Interstitial = 2,
        Placements = 3,
        IdFetch = 4,
        NetworkData = 5,
        Video = 6,
        CPId = 7,
        InterstitialVideo = 8,
    };

    // Shared configuration; written only by ZelkSettings::OverrideSharedData.
    static inline int32_t ProjectID = -1;  // -1: not assigned
    static inline std::string Signature;
    static inline bool EnableLogs = false;
    static inline bool TestAds = false;
    static inline Brands Brand = Brands::Ferngate;
    static inline Platforms Platform = Platforms::Google;  // never UDP
    static inline ProjectCategory Category = ProjectCategory::Arcade;

    // Both families print one info line "<prefix><message>" only while EnableLogs is on.
    // The account signature and every registered secret are masked in what they print.
    static void ShowMessage_Zelk(std::string_view message);
    static void ShowWarning_Zelk(std::string_view message);
    static void ShowError_Zelk(std::string_view message);
    static void ShowMessage_CW(std::string_view message);
    static void ShowWarning_CW(std::string_view message);
    static void ShowError_CW(std::string_view message);
    // Diagnostics beyond the kit's own log lines: printed only at the engine's debug level.
    static void ShowDebug_CW(std::string_view message);
    // Keys other layers hold (mediation app keys, analytics secrets) are masked in every
    // kit log line once registered. Texts shorter than MinSecretLength are ignored.
    static void RegisterSecret(std::string secret);
    static constexpr size_t MinSecretLength = 8;
    // `text` with every whole occurrence of the signature and the registered secrets (of at
    // least MinSecretLength characters) replaced by "***".
    static std::string MaskSecrets(std::string_view text);

    // True when the lower-cased reply holds "failed" (skipped when `ignore`), "sorry",
    // "invalid" or "mismatch".
    static bool HasError_Zelk(std::string_view query, bool ignore = false);
    static bool HasError_CW(std::string_view query);

    static int32_t GetProjectId() { return ProjectID; }
    static Platforms GetCurrentPlatform() { return Platform; }
    // Portrait when the screen is portrait, Landscape otherwise.
    static Orientation GameOrientation();
    // The stored preference "ConsentGiven" is 1.
    static bool GDPRConsent();
    // Opens the store page of `appID` for Platform; UDP opens nothing.
    static void OpenAppURL(std::string_view appID);

    // Base address of the back end (ZelkSettings::BackendURL) joined with `path`.
    static std::string BackendAddress(std::string_view path);
    static void SetBackendURL(std::string url);

    // Authoring-side project metadata file: beside the assets folder,
    // "ProjectSettings/ProjectMeta.asset".
    static std::string GetSavePath();
    // That file as one ProjectMeta record; none when it is missing or unreadable.
    static std::optional<ProjectMeta> GetMeta();
    static bool IsSynced(SyncTypes syncType, std::string_view platform, bool isInterstitial = false);

    // Back to the initial values (a fresh start of the app).
    static void ResetSharedData();
};

}  // namespace Marlowood::Shared

namespace engine {
template <> struct EnumNames<Marlowood::Shared::SharedUtils::SyncTypes> {
    using E = Marlowood::Shared::SharedUtils::SyncTypes;
    static constexpr std::pair<E, const char*> entries[] = {
        {E::Project, "Project"},       {E::Icon, "Icon"},       {E::Interstitial, "Interstitial"},
        {E::Placements, "Placements"}, {E::IdFetch, "IdFetch"}, {E::NetworkData, "NetworkData"},
        {E::Video, "Video"},           {E::CPId, "CPId"},       {E::InterstitialVideo, "InterstitialVideo"}};
};
}  // namespace engine
