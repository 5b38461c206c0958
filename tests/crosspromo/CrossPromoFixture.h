#pragma once
// A fresh engine with the cross-promotion types, a recording stand-in for the mediation
// controller, the development back end on loopback and helpers to lay creatives in the
// cache.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "crosspromo/CrossPromoTypes.h"
#include "crosspromo/MarloAds.h"
#include "crosspromo/MarloAdsHost.h"
#include "kit/core/SharedUtils.h"
#include "platform/engine/core/Application.h"
#include "platform/engine/core/SceneObject.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/PumpUntil.h"
#include "tools/backend/BackendServer.h"

namespace crosspromotest {

using Marlowood::MarloAds::AdData;
using Marlowood::MarloAds::MarloAds;
using Marlowood::Shared::AdTypes;

inline std::string CatalogDir() { return ZELK_BACKEND_CATALOG; }
inline std::string CatalogAd(const std::string& relative) { return CatalogDir() + "/ads/" + relative; }

// Stands in for the mediation controller and remembers what reached it.
class RecordingHost final : public Marlowood::MarloAds::MarloAdsHost {
public:
    struct Report {
        AdTypes type;
        std::string appName;
        bool operator==(const Report&) const = default;
    };
    bool canShowAd = true;
    std::vector<AdTypes> enabled{AdTypes::ICON,  AdTypes::BANNER, AdTypes::INTERSTITIAL, AdTypes::INTERSTITIALVIDEO,
                                 AdTypes::VIDEO, AdTypes::NATIVE, AdTypes::NATIVEVIDEO};
    std::vector<Report> displayed, clicked;
    int resetTimerCalls = 0;

    bool CanShowAd() override { return canShowAd; }
    void ResetAdTimer() override { ++resetTimerCalls; }
    void CrossPromoAdDisplayed(AdTypes t, const std::string& n) override { displayed.push_back({t, n}); }
    void CrossPromoAdClicked(AdTypes t, const std::string& n) override { clicked.push_back({t, n}); }
    bool IsFormatEnabled(AdTypes t) override { return std::find(enabled.begin(), enabled.end(), t) != enabled.end(); }
    void Disable(AdTypes t) { std::erase(enabled, t); }
};

class CrossPromoTest : public testsupport::EngineTest {
protected:
    static constexpr const char* kSignature = "MWSIG-7f3a9c2e5b8d4016a2c7e9f1b3d5a8c04e61";

    void SetUp() override {
        RegisterCrossPromoTypes();
        EngineTest::SetUp();
        Marlowood::MarloAds::MarloAdsHost::Install(&host);
        using Marlowood::Shared::SharedUtils;
        SharedUtils::ProjectID = 1001;
        SharedUtils::Signature = kSignature;
        SharedUtils::Platform = Marlowood::Shared::Platforms::Google;
        SharedUtils::EnableLogs = true;
    }
    void TearDown() override {
        Marlowood::MarloAds::MarloAdsHost::Install(nullptr);
        engineInstance.reset();  // closes the client's connections, so the server stops at once
        server.reset();
        EngineTest::TearDown();
    }

    backend::Catalog LoadCatalog() {
        std::string error;
        auto catalog = backend::Catalog::Load(CatalogDir(), &error);
        EXPECT_TRUE(catalog) << error;
        return catalog ? std::move(*catalog) : backend::Catalog{};
    }
    // Serves `catalog` on loopback and points the kit at it.
    void StartBackend(backend::Catalog catalog) {
        server = std::make_unique<backend::BackendServer>(std::move(catalog));
        std::string error;
        ASSERT_GT(server->Start(0, &error), 0) << error;
        Marlowood::Shared::SharedUtils::SetBackendURL(server->baseUrl());
    }
    void StartBackend() { StartBackend(LoadCatalog()); }

    std::vector<backend::LoggedRequest> RequestsTo(const std::string& pathPart) const {
        std::vector<backend::LoggedRequest> out;
        for (auto& r : server->Requests())
            if (r.path.find(pathPart) != std::string::npos) out.push_back(r);
        return out;
    }

    MarloAds* AddService() {
        auto* object = engine::SceneObject::Create("Tessel");
        return object->AddComponent<MarloAds>();
    }

    // Steps frames until `done` holds, for at most `seconds`.
    bool Pump(const std::function<bool()>& done, double seconds = 10) {
        return testsupport::PumpUntil(
            done, [this] { Step(); }, seconds, std::chrono::milliseconds(1));
    }
    // Steps until no request is in flight and the download pauses are over.
    void Settle(double seconds = 10) {
        int quiet = 0;
        testsupport::PumpUntil([&] { return quiet >= 120; },
                               [&] {
                                   Step();
                                   quiet = InFlight() == 0 ? quiet + 1 : 0;
                               },
                               seconds, std::chrono::milliseconds(1));
    }
    size_t InFlight();

    std::string DataPath(const std::string& relative) const { return (dataDir / relative).string(); }
    // Lays a catalogue creative (or any bytes) into the cache as a fresh file.
    void CacheFile(const std::string& relative, const std::string& catalogFile) {
        std::filesystem::create_directories((dataDir / relative).parent_path());
        std::filesystem::copy_file(CatalogAd(catalogFile), dataDir / relative, std::filesystem::copy_options::overwrite_existing);
    }
    void CacheBytes(const std::string& relative, const std::string& bytes) { testsupport::WriteText(dataDir / relative, bytes); }
    // Every creative of `project` cached, its bytes those of the catalogue's `catalogProject`.
    void CacheAllOf(int project, int catalogProject);
    void CacheAllOf(int project) { CacheAllOf(project, project); }

    // An initialised service with these entries, as the replies would leave it.
    MarloAds* ServiceWith(std::vector<AdData> entries);
    static AdData Entry(int project, std::string name);

    RecordingHost host;
    std::unique_ptr<backend::BackendServer> server;
};

}  // namespace crosspromotest
