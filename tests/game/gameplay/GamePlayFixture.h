#pragma once
// A game-play screen built in code: the controller with every widget it drives, a rider
// model, and the save record and settings a play starts from.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "game/gameplay/GameManager.h"
#include "game/gameplay/GameplayTypes.h"
#include "game/gameplay/Zelk_GamePlay.h"
#include "kit/core/SaveData.h"
#include "kit/core/SharedUtils.h"
#include "kit/core/ZelkSettings.h"
#include "monetisation/AdsManager.h"
#include "monetisation/CWSettings.h"
#include "monetisation/Tessel.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/core/Time.h"
#include "platform/engine/ui/Button.h"
#include "platform/engine/ui/Image.h"
#include "platform/engine/ui/Text.h"
#include "platform/sdk/SdkService.h"
#include "tests/support/EngineFixture.h"

namespace gameplaytest {

using Marlowood::Zelkora::SaveData;
using Marlowood::Zelkora::ZelkSettings;
using Marlowood::Zelkora::GamePlay::GameManager;
using Marlowood::Zelkora::GamePlay::PlayerAttributes;
using Marlowood::Zelkora::GamePlay::Zelk_GamePlay;

inline int CountLogLines(std::string_view fragment) {
    int n = 0;
    for (const auto& line : engine::Log::Captured())
        if (line.text.find(fragment) != std::string::npos) ++n;
    return n;
}

// One ShowAds call with a placement that is switched off leaves exactly this line.
inline constexpr std::string_view kAdAsked = "Ads are turned off for this Placement !";

// How often the store's rating dialog was asked for in this run.
inline int RatingPrompts() {
    int n = 0;
    for (const auto& name : sdk::SdkService::Current().journal().Names("native")) n += name == "native.RequestStoreReview";
    return n;
}

class GamePlayTest : public testsupport::EngineTest {
protected:
    static void SetUpTestSuite() { RegisterGameplayTypes(); }

    void SetUp() override {
        EngineTest::SetUp();
        Configure();
    }

    // Settings with the three result placements switched off (so each ad request leaves a
    // log line), a fresh save record and the screen.
    void Configure() {
        Marlowood::Shared::SharedUtils::EnableLogs = true;
        using Marlowood::Shared::PlacementNames;
        using Marlowood::Shared::PlacementTypes;
        ZelkSettings& settings = ZelkSettings::Instance();
        settings.EnableAdvertisements = true;
        settings.AdPlacement = {{false, PlacementNames::PauseScreen, PlacementTypes::Network},
                                {false, PlacementNames::LevelComplete, PlacementTypes::Network},
                                {false, PlacementNames::LevelFailed, PlacementTypes::Network}};
        SaveData::Instance = std::make_shared<SaveData>();
        // The mediation controller counts as started, so a play's ad calls do not run the
        // start-up road (consent check and its time scale) in the middle of a test.
        GameManager::Instance();
        if (auto* tessel = Marlowood::Tessel::Tessel::Instance()) tessel->IsInitialized = true;
        Build();
    }

    // The mediation controller started on the stand-in SDK, with a rewarded video ready.
    void StartMediation() {
        auto* tessel = Marlowood::Tessel::Tessel::Instance();
        ASSERT_NE(tessel, nullptr);
        Marlowood::Tessel::CWSettings::Instance().MEDKEY_Google = "test-app-key";
        tessel->IsInitialized = false;
        tessel->InitializeMediation();
        ASSERT_TRUE(E().StepUntil([] { return sdk::SdkService::Current().mediation().IsRewardedVideoAvailable(); }, 300, kFrame));
    }

    engine::Text* AddText(const char* name) {
        return engine::SceneObject::Create(name, root, true)->AddComponent<engine::Text>();
    }
    engine::SceneObject* AddObject(const char* name) { return engine::SceneObject::Create(name, root, true); }
    engine::Image* AddImage(const char* name, engine::SceneObject* parent = nullptr) {
        return engine::SceneObject::Create(name, parent ? parent : root, true)->AddComponent<engine::Image>();
    }

    void Build() {
        root = engine::SceneObject::Create("GamePlay", nullptr, true);
        root->SetActive(false);
        gp = root->AddComponent<Zelk_GamePlay>();
        rider = engine::SceneObject::Create("Rider");
        gp->Players = {PlayerAttributes{rider}};
        gp->ScorePanel = AddObject("ScorePanel");
        gp->ScoreText = AddText("ScoreText");
        gp->SubLevelPanel = AddObject("SubLevelPanel");
        gp->SubCurrentLevel = AddText("SubCurrentLevel");
        gp->SubNextLevel = AddText("SubNextLevel");
        gp->SubLevelProgress = AddImage("SubLevelProgress");
        gp->StartCounterObject = AddObject("StartCounter");
        gp->StartCounterText = AddText("StartCounterText");
        gp->PauseDialogue = AddObject("PauseDialogue");
        gp->ExitDialogue = AddObject("ExitDialogue");
        gp->RewardPanel = AddObject("RewardPanel");
        gp->RewardText = AddText("RewardText");
        gp->GameWinDialogue = AddObject("GameWinDialogue");
        gp->GameWinTitleObject = AddObject("GameWinTitle");
        gp->SubLevelWinTitleObject = AddObject("SubLevelWinTitle");
        gp->GameWinMenuButton = AddObject("GameWinMenuButton");
        gp->GameWinNextButton = AddObject("GameWinNextButton");
        gp->GameLooseDialogue = AddObject("GameLooseDialogue");
        gp->ReviveButton = AddObject("ReviveButton")->AddComponent<engine::Button>();
        gp->ReviveFill = AddImage("ReviveFill");
        gp->TotalPckgs = AddText("TotalPckgs");
        gp->DeliveredPackages = AddText("DeliveredPackages");
        gp->AccuracyFillBar = AddObject("AccuracyFillBar");
        gp->AccFillBar = AddImage("AccFillBar", gp->AccuracyFillBar.Get());
        timerBar = AddObject("DeliveryTimerBar");
        gp->PlayerDeliveryTimer = AddImage("DeliveryTimerFill", timerBar);
        gp->GoodRatioImg = AddObject("GoodRatio");
        gp->BadRatioImg = AddObject("BadRatio");
    }

    // Shows game play: one play of the saved level begins.
    void Enable() { root->SetActive(true); }
    // Hides and shows game play again: the next play.
    void NextPlay() {
        root->SetActive(false);
        root->SetActive(true);
    }
    GameManager& GM() { return GameManager::Instance(); }
    SaveData& Save() { return *SaveData::Instance; }

    engine::SceneObject* root = nullptr;
    engine::SceneObject* rider = nullptr;
    engine::SceneObject* timerBar = nullptr;
    Zelk_GamePlay* gp = nullptr;
};

}  // namespace gameplaytest
