#pragma once
// The game as the executable starts it: every layer registered, the stand-in SDKs drawn on
// screen, the development back end on loopback (optionally answering "in the EEA"), and the
// splash scene loaded from the project's assets.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "crosspromo/CrossPromoTypes.h"
#include "crosspromo/MarloAds.h"
#include "game/world/WorldTypes.h"
#include "kit/core/SharedUtils.h"
#include "monetisation/CWSettings.h"
#include "monetisation/Tessel.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/core/SceneManager.h"
#include "platform/engine/core/SceneObject.h"
#include "platform/engine/ui/UITesting.h"
#include "platform/sdk/SdkOverlayPresenter.h"
#include "platform/sdk/SdkService.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/PumpUntil.h"
#include "tools/backend/BackendServer.h"

namespace scenetest {

// The object at this path exists and is shown.
inline bool Active(const std::string& path) {
    engine::SceneObject* o = engine::SceneObject::Find(path);
    return o && o->activeInHierarchy();
}

// The game's scene with its main menu up; PlayOffered: with its Play button shown.
inline bool MenuShown() { return engine::SceneManager::GetActiveScene().name == "GamePlay" && Active("Canvas/MainMenu"); }
inline bool PlayOffered() { return engine::SceneManager::GetActiveScene().name == "GamePlay" && Active("Canvas/MainMenu/Play"); }

// The cross-promotion service the mediation layer runs, once it has started.
inline Marlowood::MarloAds::MarloAds* CrossPromo() {
    Marlowood::Tessel::Tessel* t = Marlowood::Tessel::Tessel::Instance();
    return t ? dynamic_cast<Marlowood::MarloAds::MarloAds*>(t->CrossPromo()) : nullptr;
}

class SceneTest : public testsupport::EngineTest {
protected:
    virtual bool InEEA() const { return false; }

    void SetUp() override {
        RegisterWorldTypes();
        RegisterCrossPromoTypes();
        EngineTest::SetUp();
        std::string error;
        auto catalog = backend::Catalog::Load(ZELK_BACKEND_CATALOG, &error);
        ASSERT_TRUE(catalog) << error;
        catalog->inEEA = InEEA();
        server = std::make_unique<backend::BackendServer>(std::move(*catalog));
        ASSERT_GT(server->Start(0, &error), 0) << error;
        ConfigureGame();
    }
    void TearDown() override {
        EngineTest::TearDown();
        if (server) server->Stop();
    }

    // What the executable does once its engine runs.
    void ConfigureGame() {
        sdk::SdkOverlayPresenter::Install();
        Marlowood::Shared::SharedUtils::SetBackendURL(server->baseUrl());
        Marlowood::Tessel::CWSettings::Instance().RegionServiceURL = server->baseUrl();
    }
    // A new start of the app on the same data folder.
    void Restart() {
        StartEngine();
        ConfigureGame();
    }
    void StartFromSplash() {
        engine::SceneManager::LoadScene("Splash");
        Step();
    }

    // Frames of 1/60 s with a little real time between them so back-end replies arrive.
    bool RunUntil(const std::function<bool()>& done, double maxSeconds = 10.0) {
        return testsupport::PumpUntil(
            done, [this] { Step(); }, maxSeconds, std::chrono::microseconds(500));
    }
    // Frames as fast as they go, for riding (no web waits needed).
    bool StepUntil(const std::function<bool()>& done, int maxFrames) {
        for (int i = 0; i < maxFrames && !done(); ++i) Step();
        return done();
    }

    static bool Press(const std::string& path) { return engine::UITesting::Press(path); }

    static sdk::SdkService& Sdk() { return sdk::SdkService::Current(); }
    static std::vector<std::string> Names(std::string_view sdkName) { return Sdk().journal().Names(sdkName); }
    static bool Has(const std::vector<std::string>& names, const std::string& name) {
        return std::find(names.begin(), names.end(), name) != names.end();
    }
    int RequestsTo(const std::string& path) const {
        int n = 0;
        for (const auto& r : server->Requests()) n += r.path == path ? 1 : 0;
        return n;
    }

    std::unique_ptr<backend::BackendServer> server;
};

}  // namespace scenetest
