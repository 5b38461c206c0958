#pragma once
// A fresh app for every monetisation test: the development back end on loopback, the shared
// configuration pointed at it, a loaded save record, logging on, and a stand-in for the
// cross-promotion service that records what the controller asked of it.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/core/SaveData.h"
#include "kit/core/SharedUtils.h"
#include "kit/core/ZelkSettings.h"
#include "monetisation/CWSettings.h"
#include "monetisation/CrossPromoService.h"
#include "monetisation/MonetisationTypes.h"
#include "monetisation/Tessel.h"
#include "platform/engine/core/ComponentType.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/core/Preferences.h"
#include "platform/engine/core/SceneObject.h"
#include "tests/monetisation/SdkJournal.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/PumpUntil.h"
#include "tools/backend/BackendServer.h"

namespace montest {

// Records every call of the controller; ready flags are set by the test.
class FakeMarloAds : public engine::Component, public Marlowood::Tessel::CrossPromoService {
public:
    bool initialized = true;
    bool interstitialReady = false, interstitialVideoReady = false, nativeReady = false, nativeVideoReady = false;
    // What the bool shows answer: false stands for a show that built no view (a needed file gone).
    bool showsBuild = true;
    std::vector<std::string> calls;
    int initializeCalls = 0;

    void Initialize() override { ++initializeCalls; }
    bool IsInitialized() const override { return initialized; }
    bool IsInterstitialAdReady() const override { return interstitialReady; }
    bool IsInterstitialVideoAdReady() const override { return interstitialVideoReady; }
    bool IsNativeAdReady() const override { return nativeReady; }
    bool IsNativeVideoAdReady() const override { return nativeVideoReady; }
    void ShowIconAd() override { calls.push_back("ShowIconAd"); }
    void ShowBannerAd() override { calls.push_back("ShowBannerAd"); }
    bool ShowInterstitialAd() override {
        calls.push_back("ShowInterstitialAd");
        return showsBuild;
    }
    bool ShowInterstitialVideoAd() override {
        calls.push_back("ShowInterstitialVideoAd");
        return showsBuild;
    }
    void ShowVideoAd() override { calls.push_back("ShowVideoAd"); }
    void ShowVideoWithPosition(float /*x*/, float /*y*/) override { calls.push_back("ShowVideoWithPosition"); }
    bool ShowNativeAd() override {
        calls.push_back("ShowNativeAd");
        return showsBuild;
    }
    bool ShowNativeAdWithPosition(float /*x*/, float /*y*/) override {
        calls.push_back("ShowNativeAdWithPosition");
        return showsBuild;
    }
    bool ShowNativeVideoAd() override {
        calls.push_back("ShowNativeVideoAd");
        return showsBuild;
    }
    void DestroyAd(Marlowood::Shared::AdTypes adType) override { calls.push_back("DestroyAd " + engine::EnumToString(adType)); }
};

inline std::string CatalogDir() { return ZELK_BACKEND_CATALOG; }

inline void RegisterTypesOnce() {
    static bool done = false;
    if (done) return;
    done = true;
    RegisterMonetisationTypes();
    engine::RegisterComponent<FakeMarloAds>(Marlowood::Tessel::kCrossPromoComponentName);
}

class MonetisationTest : public testsupport::EngineTest {
protected:
    // Tests change the catalogue (region answer, ad ids) before the server starts.
    virtual void AdjustCatalog(backend::Catalog& /*catalog*/) {}

    void SetUp() override {
        RegisterTypesOnce();
        EngineTest::SetUp();
        std::string error;
        auto catalog = backend::Catalog::Load(CatalogDir(), &error);
        ASSERT_TRUE(catalog) << error;
        AdjustCatalog(*catalog);
        server = std::make_unique<backend::BackendServer>(std::move(*catalog));
        ASSERT_GT(server->Start(0, &error), 0) << error;
        SdkClearJournal();
        ConfigureApp();
    }

    void TearDown() override {
        EngineTest::TearDown();
        if (server) server->Stop();
    }

    // What the project sync and the game manager have done by the time ads are asked for.
    void ConfigureApp() {
        using namespace Marlowood;
        Shared::SharedUtils::EnableLogs = true;
        Shared::SharedUtils::ProjectID = 1001;
        Shared::SharedUtils::Signature = Tessel::CWSettings::GetSignature();
        Shared::SharedUtils::SetBackendURL(server->baseUrl());
        Zelkora::ZelkSettings::SetBackendURL(server->baseUrl());
        Zelkora::ZelkSettings::Instance().EnableAdvertisements = true;
        Zelkora::ZelkSettings::Instance().EnableCrossPromo = true;
        Tessel::CWSettings::Instance().RegionServiceURL = server->baseUrl();
        Zelkora::SaveData::Instance = std::make_shared<Zelkora::SaveData>();
    }

    // A restart of the app on the same data folder and the same back end.
    void Restart() {
        StartEngine();
        SdkClearJournal();
        ConfigureApp();
        ClearLog();
    }

    Marlowood::Tessel::Tessel* CreateTessel() {
        return engine::SceneObject::Create("Tessel")->AddComponent<Marlowood::Tessel::Tessel>();
    }

    // Frames with a little real time between them, so replies from the back end arrive.
    bool RunUntil(const std::function<bool()>& done, double maxSeconds = 5.0) {
        return testsupport::PumpUntil(
            done, [this] { Step(); }, maxSeconds, std::chrono::milliseconds(1));
    }

    int RequestsTo(const std::string& path) const {
        int n = 0;
        for (const auto& r : server->Requests()) n += r.path == path ? 1 : 0;
        return n;
    }

    // Creates the controller and runs its start-up to the end (consent, ad ids, SDK,
    // cross-promotion, analytics).
    Marlowood::Tessel::Tessel* StartedTessel() {
        auto* tessel = CreateTessel();
        tessel->Initialize();
        EXPECT_TRUE(RunUntil([&] { return tessel->GameAnalytics() != nullptr; })) << "start-up did not finish";
        return tessel;
    }

    FakeMarloAds* CrossPromoOf(Marlowood::Tessel::Tessel* tessel) { return dynamic_cast<FakeMarloAds*>(tessel->CrossPromo()); }

    static bool Logged(const std::string& fragment) { return engine::Log::CapturedContains(fragment); }
    static int LoggedCount(const std::string& fragment) {
        int n = 0;
        for (const auto& line : engine::Log::Captured()) n += line.text.find(fragment) != std::string::npos ? 1 : 0;
        return n;
    }
    static void ClearLog() { engine::Log::StartCapture(false); }

    std::unique_ptr<backend::BackendServer> server;
};

}  // namespace montest
