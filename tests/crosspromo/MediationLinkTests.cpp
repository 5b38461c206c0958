// The service as the mediation controller finds and hears it, with no stand-in host.
#include "monetisation/CWSettings.h"
#include "monetisation/Tessel.h"
#include "platform/engine/core/ComponentType.h"
#include "tests/crosspromo/CrossPromoFixture.h"

namespace crosspromotest {
namespace {

using Marlowood::MarloAds::MarloAdsHost;

// Drops the recording host after the base set-up, so Current() answers with the real link to the
// controller. The inherited host member hears nothing in these tests.
class MediationLink : public CrossPromoTest {
protected:
    void SetUp() override {
        CrossPromoTest::SetUp();
        MarloAdsHost::Install(nullptr);  // the mediation controller's own host
    }
};

TEST_F(MediationLink, ControllerAddsTheServiceByItsRegisteredName) {
    // The lookup goes by name alone, so it depends on the registration in the base SetUp and on
    // the constant matching the registered name.
    const engine::ComponentType* type = engine::FindComponentType(Marlowood::Tessel::kCrossPromoComponentName);
    ASSERT_TRUE(type);
    auto* object = engine::SceneObject::Create("Tessel");
    engine::Component* added = object->AddComponent(*type);
    // The controller reaches the service through this interface, so the component must be both a
    // CrossPromoService and a MarloAds.
    auto* service = dynamic_cast<Marlowood::Tessel::CrossPromoService*>(added);
    ASSERT_TRUE(service);
    EXPECT_FALSE(service->IsInitialized());
    EXPECT_NE(dynamic_cast<MarloAds*>(added), nullptr);
}

TEST_F(MediationLink, EnableFlagsComeFromTheMediationSettings) {
    using Marlowood::Tessel::CWSettings;
    MarloAdsHost& current = MarloAdsHost::Current();
    EXPECT_EQ(current.IsFormatEnabled(AdTypes::ICON), CWSettings::EnableIconAd());
    EXPECT_EQ(current.IsFormatEnabled(AdTypes::BANNER), CWSettings::EnableBannerAd());
    EXPECT_EQ(current.IsFormatEnabled(AdTypes::INTERSTITIALVIDEO), CWSettings::EnableIntersitialVideoAd());
    EXPECT_EQ(current.IsFormatEnabled(AdTypes::NATIVEVIDEO), CWSettings::EnableNativeVideoAd());
    EXPECT_FALSE(current.IsFormatEnabled(AdTypes::REWARDED));
    // Flips the setting after the host was fetched: the answer has to follow the live setting and
    // not a copy taken earlier.
    CWSettings::Instance().enableBannerAd = !CWSettings::EnableBannerAd();
    EXPECT_EQ(current.IsFormatEnabled(AdTypes::BANNER), CWSettings::EnableBannerAd());
}

TEST_F(MediationLink, WithoutAControllerTheGateStaysClosedAndReportsGoNowhere) {
    MarloAdsHost& current = MarloAdsHost::Current();
    EXPECT_FALSE(current.CanShowAd());
    // These calls have no controller to reach. The test passes if they simply return.
    current.ResetAdTimer();
    current.CrossPromoAdDisplayed(AdTypes::ICON, "Pebble Kart");
    current.CrossPromoAdClicked(AdTypes::ICON, "Pebble Kart");
}

TEST_F(MediationLink, TheControllersGateOpensAfterItsWait) {
    auto* object = engine::SceneObject::Create("Tessel");
    object->AddComponent<Marlowood::Tessel::Tessel>();
    MarloAdsHost& current = MarloAdsHost::Current();
    EXPECT_FALSE(current.CanShowAd());
    // Counts sixty frames to a second and adds one second of margin: a timer of 30 would step 1860
    // frames.
    Step(static_cast<int>((Marlowood::Tessel::CWSettings::GetAdTimer() + 1) * 60));
    EXPECT_TRUE(current.CanShowAd());
    // The reset closes the gate at once, with no frame in between.
    current.ResetAdTimer();
    EXPECT_FALSE(current.CanShowAd());
}

}  // namespace
}  // namespace crosspromotest
