// A level won through the screens is saved, and the next start of the game reads it back.
#include "kit/core/SaveData.h"
#include "tests/game/scenes/SceneFixture.h"

using namespace scenetest;
using Marlowood::Zelkora::SaveData;

namespace {

constexpr const char* kWin = "Canvas/GamePlay/GameWinDialogue";
constexpr const char* kPromoClose = "InterstitialAd/Ad/CloseBtn";  // the cross-promotion interstitial

class SaveAcrossRuns : public SceneTest {
protected:
    void ReachMenu() {
        StartFromSplash();
        ASSERT_TRUE(RunUntil(
            [] { return engine::SceneManager::GetActiveScene().name == "GamePlay" && Active("Canvas/MainMenu/Play"); }, 15));
        Step(90);  // the fade-in is over
    }
    // Closes whatever full-screen ad leaving the result brought up, once its close button is offered.
    void CloseAds() {
        Step(6 * 60);
        if (Sdk().mediation().IsOverlayShown()) {
            ASSERT_TRUE(Press(sdk::SdkOverlayPresenter::AdClosePath()));
        }
        if (Active(kPromoClose)) {
            ASSERT_TRUE(Press(kPromoClose));
        }
        Step();
        EXPECT_FALSE(Active(kPromoClose));
        EXPECT_FALSE(Sdk().mediation().IsOverlayShown());
    }
};

TEST_F(SaveAcrossRuns, AWonLevelAndItsCoinsAreThereAfterARestart) {
    ReachMenu();
    ASSERT_TRUE(SaveData::Instance);
    EXPECT_EQ(SaveData::Instance->Level, 1);
    const int coinsBefore = SaveData::Instance->Coins;

    ASSERT_TRUE(Press("Canvas/MainMenu/Play"));
    ASSERT_TRUE(StepUntil([] { return Active("Canvas/GamePlay"); }, 120));
    // The rider rides level 1 by himself to its end: its walkers keep to the pavement, and
    // its zones, left without throws, close at their ends (slowly: time runs at 0.05 there).
    ASSERT_TRUE(StepUntil([] { return Active(kWin); }, 60 * 900)) << "no win dialog";
    EXPECT_EQ(SaveData::Instance->Level, 2);
    EXPECT_EQ(SaveData::Instance->Coins, coinsBefore + 10);  // level 1 pays 1 x 10
    EXPECT_TRUE(Active("Canvas/GamePlay/RewardPanel"));

    ASSERT_TRUE(Press(std::string(kWin) + "/Window/Next"));
    CloseAds();  // the win's ad comes as its dialog is left
    ASSERT_TRUE(StepUntil([] { return Active("Canvas/GamePlay") && !Active(kWin); }, 180));

    Restart();
    SaveData::Instance.reset();
    ReachMenu();
    ASSERT_TRUE(SaveData::Instance);
    EXPECT_EQ(SaveData::Instance->Level, 2);
    EXPECT_EQ(SaveData::Instance->Coins, coinsBefore + 10);
}

}  // namespace
