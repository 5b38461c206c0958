// Both cross-promotion replies: the project list (its text is also read as a creative list)
// and the creative list built into the per-project tables. Every cached path must stay
// inside the persistent data folder and every format list must point at an entry.
#include <filesystem>

#include "crosspromo/CreativeLinks.h"
#include "crosspromo/MarloAds.h"
#include "kit/core/SharedUtils.h"
#include "platform/engine/core/Application.h"
#include "platform/engine/core/Engine.h"
#include "platform/engine/core/SceneObject.h"
#include "tests/fuzz/FuzzEngine.h"

using Marlowood::MarloAds::CrossPromoURL;
using Marlowood::MarloAds::MarloAds;
using Marlowood::MarloAds::PromoText;

namespace {
// Compares the paths as text once both are normalised, so the file need not exist and symbolic
// links are not followed. With folder /data, the path /data/a/../b gives "b" and passes, while
// /data/../x gives "../x" and fails. An empty result means that no relative path could be formed,
// and that fails too.
bool Inside(const std::string& folder, const std::string& path) {
    auto base = std::filesystem::path(folder).lexically_normal();
    auto p = std::filesystem::path(path).lexically_normal();
    auto rel = p.lexically_relative(base);
    return !rel.empty() && *rel.begin() != ".." && rel.is_relative();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::QuietEngine();
    Marlowood::Shared::SharedUtils::EnableLogs = true;
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<int32_t> projects;
    std::vector<PromoText> promo;
    MarloAds::ReadProjectList(text, projects, promo);
    // Input that names no project falls back to three ids, so the table building below still has
    // projects to work with.
    if (projects.empty()) projects = {1002, 1003, 1004};
    std::vector<CrossPromoURL> url;
    // Leaving here is before the scene object exists, so there is nothing to destroy.
    if (!MarloAds::ReadCreativeList(text, url)) return 0;

    engine::SceneObject* holder = engine::SceneObject::Create("MarloAds");
    auto* service = holder->AddComponent<MarloAds>();
    service->BuildAdTables(projects, promo, url);
    const auto entries = static_cast<int32_t>(service->adData.size());
    // The lists hold indexes into adData, so its size is taken only after BuildAdTables has filled
    // it.
    for (const auto* list : {&service->IconAds, &service->BannerAds, &service->InterstitialAds, &service->InterstitialVideoAds,
                             &service->VideoAds, &service->NativeAds, &service->NativeVideoAds})
        for (int32_t i : *list)
            if (i < 0 || i >= entries) __builtin_trap();
    const std::string folder = engine::Application::persistentDataFolder();
    for (const auto& record : url) {
        auto path = Marlowood::MarloAds::CreativeCachePath(folder, record.FileLink, record.Project);
        // An empty result means that no path was made for the record, so only a path that was made
        // is checked.
        if (path && !Inside(folder, *path)) __builtin_trap();
        auto address =
            Marlowood::MarloAds::CreativeDownloadURL("http://127.0.0.1:1/marloads/ads/", record.FileLink, record.Project);
        // Searching backwards from position 0 can match only at the very start, which makes this a
        // prefix test.
        if (address && address->rfind("http://127.0.0.1:1/marloads/ads/", 0) != 0) __builtin_trap();
        (void)Marlowood::MarloAds::IsOpenableStoreURL(record.DownloadLink);
    }
    engine::DestroyAtOnce(holder);
    return 0;
}
