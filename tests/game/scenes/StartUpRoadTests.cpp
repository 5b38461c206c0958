// From the splash to the main menu, as a player starts the game: the consent dialog, the
// project sync, the mediation start, cross-promotion and analytics, read from the back end's
// request log and the SDK journal.
#include <gmock/gmock.h>

#include "game/gameplay/GameManager.h"
#include "kit/shell/Zelk_InterfaceController.h"
#include "monetisation/CrossPromoService.h"
#include "monetisation/Tessel.h"
#include "platform/engine/core/Preferences.h"
#include "platform/engine/core/Time.h"
#include "tests/game/scenes/SceneFixture.h"

using namespace scenetest;
using Marlowood::Tessel::Tessel;
using Marlowood::Zelkora::Zelk_InterfaceController;

namespace {

constexpr const char* kConsentPanel = "Tessel/Consent-Dialogue (Landscape)/Panel";

bool CrossPromoReady() {
    Tessel* tessel = Tessel::Instance();
    return tessel && tessel->CrossPromo() && tessel->CrossPromo()->IsInitialized();
}

class StartUpOutsideEEA : public SceneTest {};

class StartUpInEEA : public SceneTest {
protected:
    bool InEEA() const override { return true; }
};

TEST_F(StartUpInEEA, ConsentHoldsTheSplashUntilAcceptedThenTheMenuShowsItsAds) {
    StartFromSplash();
    ASSERT_TRUE(RunUntil([] { return Active(std::string(kConsentPanel) + "/AcceptButton"); })) << "no consent dialog";
    // The dialog holds the game nearly still: the splash does not leave behind it.
    EXPECT_FLOAT_EQ(engine::Time::timeScale(), 0.001f);
    Step(240);
    EXPECT_EQ(engine::SceneManager::GetActiveScene().name, "Splash");
    EXPECT_FALSE(Has(Names("mediation"), "mediation.Init"));

    ASSERT_TRUE(Press(std::string(kConsentPanel) + "/PrivacyToggle"));
    ASSERT_TRUE(Press(std::string(kConsentPanel) + "/ConsentToggle"));  // it starts unticked
    ASSERT_TRUE(Press(std::string(kConsentPanel) + "/AcceptButton"));
    EXPECT_EQ(engine::Preferences::GetInt("ConsentGiven"), 1);

    ASSERT_TRUE(RunUntil([] { return MenuShown() && CrossPromoReady(); }, 15)) << "the menu did not come up";
    ASSERT_TRUE(RunUntil([&] { return Has(Names("mediation"), "mediation:BannerLoaded"); }));
    Step(5);

    // The project sync and every start-up request of the kit reached the back end once.
    for (const char* path :
         {"/zelk/fetchproject.php", "/zelk/fetchadplacements.php", "/cw/fetchServerAdIds.php",
          "/marloads/scripts/fetchcpproject.php", "/marloads/scripts/fetchcpadurl.php", "/getconfig/pubvendors"})
        EXPECT_EQ(RequestsTo(path), 1) << path;

    // Mediation started with the consent given, then asked for its banner and interstitial.
    auto mediation = Names("mediation");
    EXPECT_THAT(mediation, ::testing::IsSupersetOf({"mediation.SetConsent", "mediation.Init", "mediation.LoadBanner",
                                                    "mediation.LoadInterstitial", "mediation.DisplayBanner"}));
    auto consent = Sdk().journal().EntriesOf("mediation");
    auto setConsent =
        std::find_if(consent.begin(), consent.end(), [](const auto& e) { return e.value("call", "") == "SetConsent"; });
    ASSERT_NE(setConsent, consent.end());
    EXPECT_TRUE((*setConsent)["consent"].get<bool>());
    EXPECT_TRUE(Sdk().mediation().consent());

    // Analytics started, and the menu's cross-promotion icon and video were reported shown.
    auto analytics = Names("analytics");
    EXPECT_TRUE(Has(analytics, "analytics.Initialize"));
    EXPECT_TRUE(Has(analytics, "analytics.AddDesignEvent"));

    // The first menu of a run carries no interstitial; the banner strip is on screen.
    EXPECT_FALSE(Sdk().mediation().IsOverlayShown());
    EXPECT_TRUE(Active("SdkOverlay/Banner"));
    EXPECT_FALSE(Marlowood::Zelkora::GamePlay::GameManager::Instance().FirstLaunch);
    ASSERT_TRUE(Zelk_InterfaceController::Instance);
    EXPECT_FALSE(Active("Canvas/GamePlay"));
    EXPECT_FALSE(Active("Canvas/PlayerSelection"));
    EXPECT_TRUE(Active("Mara"));  // the free rider stands on the road behind the menu
    EXPECT_FALSE(Active("Theo"));
}

TEST_F(StartUpOutsideEEA, NoDialogIsShownAndTheSecondStartAsksTheBackEndAgain) {
    StartFromSplash();
    ASSERT_TRUE(RunUntil([] { return MenuShown() && CrossPromoReady(); }, 15));
    EXPECT_FALSE(Active(kConsentPanel));
    EXPECT_TRUE(Has(Names("mediation"), "mediation.Init"));
    EXPECT_EQ(RequestsTo("/zelk/fetchproject.php"), 1);

    Restart();
    StartFromSplash();
    ASSERT_TRUE(RunUntil([] { return MenuShown() && CrossPromoReady(); }, 15));
    EXPECT_EQ(RequestsTo("/zelk/fetchproject.php"), 2);
    // The kit services survived the scene load exactly once each.
    EXPECT_EQ(engine::FindAll<Tessel>().size(), 1u);
}

}  // namespace
