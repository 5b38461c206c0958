// One play of a level on the game-play controller: count-in, pause, win and loss paths,
// progress, rewards, result interstitials and the rating prompt.
#include <gmock/gmock.h>

#include "platform/engine/core/Application.h"
#include "platform/sdk/Mediation.h"
#include "tests/game/gameplay/GamePlayFixture.h"

using namespace gameplaytest;
using Marlowood::Zelkora::RewardMultipliers;

namespace {

class PlayFlow : public GamePlayTest {};

TEST_F(PlayFlow, EnablingStartsTheRideAndRegistersTheController) {
    Enable();
    EXPECT_TRUE(GM().StartGame);
    EXPECT_EQ(GM().GC.Get(), gp);
    EXPECT_TRUE(rider->activeSelf());
    EXPECT_FALSE(gp->GameEnded);
    EXPECT_FALSE(gp->GameWinDialogue->activeSelf());
    EXPECT_FALSE(gp->StartCounterObject->activeSelf());  // count-in off by default
}

// In the four real seconds of this test the scaled clock moves just 0.2 s, so a count-in on scaled
// time would still show 3 at the end.
TEST_F(PlayFlow, CountInStepsEachRealSecondEvenInSlowMotion) {
    gp->EnableStartCounter = true;
    int completed = 0;
    GM().OnStartCounterCompleted.Add([&] { ++completed; });
    Enable();
    engine::Time::SetTimeScale(0.05f);
    // A quarter is exact in binary, so the frame times add up without rounding and the text
    // changes on exactly the expected frame.
    const double dt = 0.25;  // real seconds per frame
    struct Expect {
        int frames;
        const char* text;
    };
    // Frame numbers are cumulative. Frame 3 is 0.75 s and still shows 3, frame 4 is 1 s and shows
    // 2, and GO holds from 3 s through 3.75 s.
    const Expect timeline[] = {{3, "3"}, {4, "2"}, {8, "1"}, {12, "GO"}, {15, "GO"}};
    int stepped = 0;
    EXPECT_EQ(gp->StartCounterText->text, "3");
    for (const auto& e : timeline) {
        // Steps just the difference to the previous row, since the rows count from the start.
        Step(e.frames - stepped, dt);
        stepped = e.frames;
        EXPECT_EQ(gp->StartCounterText->text, e.text) << "after " << stepped * dt << " real seconds";
        EXPECT_TRUE(gp->StartCounterObject->activeSelf());
        EXPECT_EQ(completed, 0);
    }
    Step(1, dt);  // 4 real seconds
    EXPECT_FALSE(gp->StartCounterObject->activeSelf());
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(gp->startCounter, -1);
}

// A crash while the count-in runs ends it: no "3", "2", "1" or "GO" over the fallen rider,
// and no completed count-in later.
TEST_F(PlayFlow, ALossDuringTheCountInEndsIt) {
    for (double crashAt : {0.5, 2.5, 3.5}) {
        SCOPED_TRACE(crashAt);
        StartEngine();
        Configure();
        gp->EnableStartCounter = true;
        int completed = 0;
        const auto listener = GM().OnStartCounterCompleted.Add([&] { ++completed; });
        Enable();
        Step(static_cast<int>(crashAt * 50), 0.02);
        ASSERT_TRUE(gp->StartCounterObject->activeSelf());
        gp->GameLoose();
        Step(1, 0.02);
        EXPECT_FALSE(gp->StartCounterObject->activeSelf());
        Step(200, 0.02);  // past where the count-in would have ended
        EXPECT_FALSE(gp->StartCounterObject->activeSelf());
        EXPECT_EQ(completed, 0);
        GM().OnStartCounterCompleted.Remove(listener);
    }
}

TEST_F(PlayFlow, PauseAndResumeUseTheSettingsTimeScales) {
    ZelkSettings::Instance().PauseTimeScale = 0.01f;
    ZelkSettings::Instance().DefaultTimeScale = 1.0f;
    Enable();
    gp->PauseGame();
    EXPECT_TRUE(GM().GamePaused);
    EXPECT_TRUE(gp->PauseDialogue->activeSelf());
    EXPECT_FLOAT_EQ(engine::Time::timeScale(), 0.01f);
    // The pause placement is switched off in the fixture, so its single log line proves that one
    // ad was requested.
    EXPECT_EQ(CountLogLines(kAdAsked), 1);
    gp->ResumeGame();
    EXPECT_FALSE(GM().GamePaused);
    EXPECT_FALSE(gp->PauseDialogue->activeSelf());
    EXPECT_FLOAT_EQ(engine::Time::timeScale(), 1.0f);
}

// Sent away mid-ride, the play waits in its pause dialog and the screen may sleep; coming
// back resumes nothing by itself, and a play already paused is left as it is.
TEST_F(PlayFlow, LeavingTheAppMidRidePausesThePlay) {
    Enable();
    Step(1);
    EXPECT_TRUE(engine::Screen::keepAwake());
    engine::Engine::Current().SetAppPaused(true);
    EXPECT_TRUE(GM().GamePaused);
    EXPECT_TRUE(gp->PauseDialogue->activeSelf());
    Step(1);
    EXPECT_FALSE(engine::Screen::keepAwake());
    engine::Engine::Current().SetAppPaused(false);
    EXPECT_TRUE(GM().GamePaused);
    EXPECT_EQ(CountLogLines(kAdAsked), 1);
    engine::Engine::Current().SetAppPaused(true);
    EXPECT_EQ(CountLogLines(kAdAsked), 1) << "paused once";
    gp->ResumeGame();
    Step(1);
    EXPECT_TRUE(engine::Screen::keepAwake());
    root->SetActive(false);
    EXPECT_FALSE(engine::Screen::keepAwake());
}

TEST_F(PlayFlow, MissingPlacementWarnsAndShowsNoAd) {
    // With no entry at all the request ends in a warning, before the point where a switched-off
    // placement would log its own line.
    ZelkSettings::Instance().AdPlacement.clear();
    Enable();
    gp->PauseGame();
    EXPECT_TRUE(engine::Log::CapturedContains("Placement not defined for PauseScreen in ZelkSettings !"));
    EXPECT_EQ(CountLogLines(kAdAsked), 0);
}

// Sub-levels on, three per level, at level 5: what a win does from each stored sub-level.
TEST_F(PlayFlow, WinAdvancesSubLevelOrLevel) {
    struct Case {
        int stored;
        bool dialog;
        bool levelTitle;
        int subAfter;
        int levelAfter;
    };
    const Case cases[] = {
        {0, true, false, 1, 5},   // a sub-level done: the level stays
        {2, true, true, 0, 6},    // the third sub-level completes the level
        {3, false, false, 3, 5},  // already at the last sub-level: the win does nothing else
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        // A fresh engine needs a fresh screen, and the save record must be filled before Enable so
        // that the play starts from the stored values.
        StartEngine();
        SaveData::Instance = std::make_shared<SaveData>();
        Save().Level = 5;
        Save().SubLevel = c.stored;
        Build();
        gp->EnableSublevelSystem = true;
        gp->TotalSubLevels = 3;
        Enable();
        gp->GameWin();
        Step(2);
        EXPECT_TRUE(gp->GameEnded);
        EXPECT_EQ(gp->GameWinDialogue->activeSelf(), c.dialog);
        // Both titles are tied to the dialog because the last row shows neither; levelTitle alone
        // would wrongly expect the sub-level title there.
        EXPECT_EQ(gp->GameWinTitleObject->activeSelf(), c.dialog && c.levelTitle);
        EXPECT_EQ(gp->SubLevelWinTitleObject->activeSelf(), c.dialog && !c.levelTitle);
        EXPECT_EQ(Save().SubLevel, c.subAfter);
        EXPECT_EQ(Save().Level, c.levelAfter);
    }
}

TEST_F(PlayFlow, SubLevelDisplayShowsLevelsAndProgress) {
    Save().Level = 4;
    Save().SubLevel = 1;
    gp->EnableSublevelSystem = true;
    gp->TotalSubLevels = 4;
    Enable();
    EXPECT_EQ(gp->SubCurrentLevel->text, "4");
    EXPECT_EQ(gp->SubNextLevel->text, "5");
    // One of four sub-levels is done, so the bar stands at 1/4.
    EXPECT_FLOAT_EQ(gp->SubLevelProgress->fillAmount(), 0.25f);
    EXPECT_TRUE(gp->SubLevelPanel->activeSelf());
    EXPECT_TRUE(gp->GameWinNextButton->activeSelf());
}

// A stored sub-level of 0 does not match the total of 3, so the level stays at 2 and the win
// counts as a sub-level. The level-reward test below stores 3 and sees its level advance.
TEST_F(PlayFlow, WithoutSubLevelsTheLevelAdvancesOnlyWhenTheStoredSubLevelMatches) {
    Save().Level = 2;
    Save().SubLevel = 0;
    gp->TotalSubLevels = 3;
    Enable();
    gp->GameWin();
    Step(2);
    EXPECT_EQ(Save().Level, 2);
    EXPECT_TRUE(gp->SubLevelWinTitleObject->activeSelf());
    EXPECT_FALSE(gp->GameWinNextButton->activeSelf());
}

TEST_F(PlayFlow, ResultDialogsWaitTheirScaledDelays) {
    gp->GameWinDelay = 2;
    Enable();
    gp->GameWin();
    Step(100);  // 1.67 s
    EXPECT_FALSE(gp->GameWinDialogue->activeSelf());
    // The total is now 121 frames, about 2.02 s, just past the two second delay.
    Step(21);
    EXPECT_TRUE(gp->GameWinDialogue->activeSelf());
    EXPECT_FALSE(GM().StartGame);
}

// The pads' hints ("Swipe left or right to lean", "Drag to aim...") read through a result
// dialog: they go while a win or loss dialog shows and come back with the next play.
TEST_F(PlayFlow, PadHintsHideWhileAResultDialogShows) {
    for (bool win : {true, false}) {
        SCOPED_TRACE(win ? "win" : "loss");
        StartEngine();
        Configure();
        engine::SceneObject* lean = AddObject("PlayerControlPad");
        engine::SceneObject* aim = AddObject("LandPointPad");
        gp->PlayerControlTouchPad = lean;
        gp->LandPointTouchPad = aim;
        engine::SceneObject* leanHint = engine::SceneObject::Create("Hint", lean, true);
        engine::SceneObject* aimHint = engine::SceneObject::Create("Hint", aim, true);
        engine::SceneObject* other = engine::SceneObject::Create("Knob", lean, true);
        Enable();
        Step(1);
        EXPECT_TRUE(leanHint->activeSelf());
        EXPECT_TRUE(aimHint->activeSelf());
        if (win) gp->GameWin();
        else gp->GameLoose();
        Step(5, 1.0);
        ASSERT_TRUE((win ? gp->GameWinDialogue : gp->GameLooseDialogue)->activeSelf());
        EXPECT_FALSE(leanHint->activeSelf());
        EXPECT_FALSE(aimHint->activeSelf());
        EXPECT_TRUE(other->activeSelf()) << "only the hints go";
        (win ? gp->GameWinDialogue : gp->GameLooseDialogue)->SetActive(false);
        Step(1);
        EXPECT_TRUE(leanHint->activeSelf());
        EXPECT_TRUE(aimHint->activeSelf());
    }
}

// The loss arrives before the win dialog has had a frame to open. It must neither replace the
// pending win nor count as a second play.
TEST_F(PlayFlow, OnlyTheFirstResultOfAPlayCounts) {
    Enable();
    GM().GameWin();
    GM().GameLoose();
    Step(3);
    EXPECT_TRUE(gp->GameWinDialogue->activeSelf());
    EXPECT_FALSE(gp->GameLooseDialogue->activeSelf());
    EXPECT_EQ(GM().PlayCount, 1);
}

TEST_F(PlayFlow, RewardRuleLevelPaysLevelTimesBaseForAWinAndBaseForALoss) {
    Save().Level = 4;
    Save().SubLevel = 3;  // without sub-levels this makes the win complete the level
    Save().Coins = 100;
    gp->EnableRewardSystem = true;
    gp->GameReward.BaseAmount = 10;
    gp->GameReward.MultiplierCondition = RewardMultipliers::Level;
    Enable();
    gp->GameWin();
    Step(2);
    // The win pays level 4 times the base of 10, so 100 coins become 140.
    EXPECT_EQ(Save().Coins, 140);
    EXPECT_EQ(gp->RewardText->text, "40");
    EXPECT_TRUE(gp->RewardPanel->activeSelf());
    EXPECT_EQ(Save().Level, 5);  // the reward used the level the play started with, 4

    NextPlay();
    EXPECT_FALSE(gp->RewardPanel->activeSelf());
    gp->GameLoose();
    Step(2);
    // The level is 5 by now, so a loss that used the multiplier would pay 50. It pays the plain
    // base of 10.
    EXPECT_EQ(Save().Coins, 150);
    EXPECT_EQ(gp->RewardText->text, "10");
}

TEST_F(PlayFlow, RewardRuleScoreMultipliesTheScore) {
    gp->EnableRewardSystem = true;
    gp->GameReward.BaseAmount = 3;
    gp->GameReward.MultiplierCondition = RewardMultipliers::Score;
    Enable();
    GM().UpdateScore(7);
    EXPECT_EQ(gp->ScoreText->text, "7");
    gp->GameWin();
    Step(2);
    // Score 7 times the base of 3, on a record that started without coins.
    EXPECT_EQ(Save().Coins, 21);
}

// Interstitials on every n-th result of a kind, starting with the first; 0 means only the first.
// Each is asked for as the player leaves the result's dialog, none while it stands.
TEST_F(PlayFlow, ResultInterstitialsFollowTheirCounters) {
    struct Case {
        bool win;
        int every;
        std::vector<int> shownOn;
    };
    const Case cases[] = {{true, 3, {1, 4, 7}}, {false, 3, {1, 4, 7}}, {true, 1, {1, 2, 3, 4, 5, 6, 7}}, {false, 0, {1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << (c.win ? "wins" : "losses") << " every " << c.every);
        StartEngine();
        Configure();
        gp->LevelWinCounter = c.every;
        gp->LevelLooseCounter = c.every;
        std::vector<int> shown;
        Enable();
        for (int result = 1; result <= 7; ++result) {
            const int before = CountLogLines(kAdAsked);
            if (c.win) gp->GameWin();
            else gp->GameLoose();
            Step(2);
            EXPECT_EQ(CountLogLines(kAdAsked), before) << "none over result " << result << "'s dialog";
            gp->ReloadGame();  // Next or Retry
            if (CountLogLines(kAdAsked) > before) shown.push_back(result);
            EXPECT_FALSE(gp->GameEnded) << "the next play began after result " << result;
        }
        EXPECT_EQ(shown, c.shownOn);
    }
}

// The rating prompt by PlayCount before each win, with the defaults (first prompt on the
// second ended level) and the intervals that follow.
TEST_F(PlayFlow, RatingPromptFollowsItsIntervals) {
    struct Case {
        const char* name;
        int ratedInterval;          // SaveData.RateCounter
        int sceneInterval;          // RateCounter of the controller
        std::string results;        // w = win, l = loss
        std::vector<int> promptOn;  // 1-based result numbers
    };
    const Case cases[] = {
        {"loss then win prompts on the win", 0, 0, "lw", {2}},
        {"two losses first: no first prompt this run", 0, 0, "llwwww", {}},
        {"two wins: the second prompts", 0, 0, "ww", {2}},
        {"interval 0 after the first prompt never matches", 0, 0, "lwwwwwww", {2}},
        {"interval 3 after the first prompt", 0, 3, "lwwwwwww", {2, 5, 8}},
        {"a rated player every tenth", 10, 0, std::string(20, 'w'), {10, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartEngine();
        Configure();
        Save().RateCounter = c.ratedInterval;
        gp->RateCounter = c.sceneInterval;
        std::vector<int> prompts;
        Enable();
        for (size_t i = 0; i < c.results.size(); ++i) {
            const int before = RatingPrompts();
            if (c.results[i] == 'w') gp->GameWin();
            else gp->GameLoose();
            Step(180);  // the win dialog stands long enough for the prompt
            if (RatingPrompts() > before) prompts.push_back(static_cast<int>(i) + 1);
            NextPlay();
        }
        EXPECT_EQ(prompts, c.promptOn);
    }
}

TEST_F(PlayFlow, TheFirstPromptRestartsThePlayCount) {
    Enable();
    gp->GameLoose();
    NextPlay();
    gp->GameWin();
    // Checked without a Step, because the flag and the restarted count are set inside GameWin,
    // ahead of the dialog.
    EXPECT_TRUE(gp->firstReviewAsked);
    EXPECT_EQ(GM().PlayCount, 0);
}

TEST_F(PlayFlow, RatingSkippedForTheSessionLeavesThePlayCount) {
    GM().dontShowRateUsInSession = true;
    Enable();
    gp->GameLoose();
    NextPlay();
    gp->GameWin();
    EXPECT_EQ(RatingPrompts(), 0);
    EXPECT_EQ(GM().PlayCount, 1);
}

TEST_F(PlayFlow, PressingRateInTheStoreDialogStoresTheAfterRatingInterval) {
    gp->AfterRatingDisplayInterval = 12;
    gp->FirstRateDisplayInterval = 1;
    Enable();
    gp->GameWin();
    Step(180);  // the prompt comes over the win dialog
    auto& native = sdk::SdkService::Current().native();
    ASSERT_TRUE(native.IsDialogShown());
    ASSERT_TRUE(native.PressButton("Rate"));
    EXPECT_EQ(Save().RateCounter, 12);
    // Hidden game play no longer listens: a later rating changes nothing here.
    Save().RateCounter = 0;
    root->SetActive(false);
    native.RequestStoreReview();
    ASSERT_TRUE(native.PressButton("Rate"));
    EXPECT_EQ(Save().RateCounter, 0);
}

TEST(RateInterval, TruncatingRemainderAndZeroNeverMatching) {
    struct Case {
        int p, interval;
        bool match;
    };
    // A match means the remainder equals interval minus one: 9 mod 10 is 9, while 10 mod 10 is 0.
    // For -1 and 3 the truncating remainder is -1, not 2, so a negative count does not match. An
    // interval of 0 must be answered without dividing.
    const Case cases[] = {{9, 10, true}, {19, 10, true}, {10, 10, false}, {0, 1, true},
                          {5, 0, false}, {-1, 0, false}, {2, 3, true},    {-1, 3, false}};
    for (const Case& c : cases)
        EXPECT_EQ(Zelk_GamePlay::RateIntervalMatches(c.p, c.interval), c.match) << c.p << " mod " << c.interval;
}

TEST_F(PlayFlow, ReviveOfferCountsDownInScaledSecondsWhileARewardedVideoIsReady) {
    sdk::Mediation::Instance().Init("test-app-key");
    ASSERT_TRUE(E().StepUntil([] { return sdk::Mediation::Instance().IsRewardedVideoAvailable(); }, 300, kFrame));
    gp->EnableReviveSystem = true;
    gp->ReviveCountdown = 5;
    Enable();
    engine::Time::SetTimeScale(0.5f);  // scaled seconds: two real seconds each
    gp->GameLoose();
    engine::SceneObject* button = &gp->ReviveButton->sceneObject();
    EXPECT_TRUE(button->activeSelf());
    // The first sample is taken before any step, so the bar must be full from the moment of the
    // loss.
    std::vector<float> fills{gp->ReviveFill->fillAmount()};
    for (int second = 1; second <= 5; ++second) {
        // 120 frames are two real seconds, which at half speed is one second of the countdown and
        // a fifth of the bar.
        Step(120);  // two real seconds
        EXPECT_TRUE(button->activeSelf()) << "after " << second << " s";
        fills.push_back(gp->ReviveFill->fillAmount());
    }
    EXPECT_THAT(fills, ::testing::Pointwise(::testing::FloatNear(1e-5f), std::vector<float>{1, 0.8f, 0.6f, 0.4f, 0.2f, 0}));
    // The bar is empty after the fifth second, yet the button stays for one more before it hides.
    Step(120);
    EXPECT_FALSE(button->activeSelf());
}

// The rating prompt comes once the win dialog has stood a moment (its stars and coins seen);
// the win's interstitial only as the dialog is left, after the prompt was answered, and Next
// waits for the ad to close.
TEST_F(PlayFlow, TheRatingPromptComesOverTheSeenWinDialogAndTheInterstitialAfterIt) {
    StartMediation();
    ZelkSettings::Instance().AdPlacement[1].Use = true;  // LevelComplete, on the network
    gp->FirstRateDisplayInterval = 1;
    GM().FirstLaunch = false;
    ASSERT_TRUE(E().StepUntil([] { return Marlowood::Tessel::Tessel::CanShowAd(); }, 4000, 0.05));
    ASSERT_TRUE(E().StepUntil([] { return sdk::SdkService::Current().mediation().IsInterstitialReady(); }, 300, kFrame));
    Enable();
    gp->GameWin();
    Step(60);
    auto& sdks = sdk::SdkService::Current();
    EXPECT_TRUE(gp->GameWinDialogue->activeSelf());
    EXPECT_EQ(RatingPrompts(), 0) << "not at once over the stars";
    Step(120);
    EXPECT_FALSE(sdks.mediation().IsOverlayShown()) << "no interstitial over the win dialog";
    EXPECT_EQ(RatingPrompts(), 1);
    ASSERT_TRUE(sdks.native().IsDialogShown());
    ASSERT_TRUE(sdks.native().PressButton("Not Now"));
    Step(3);
    gp->ReloadGame();  // Next
    ASSERT_TRUE(sdks.mediation().IsOverlayShown()) << "the win's interstitial";
    EXPECT_TRUE(gp->GameEnded) << "Next waits for the ad";
    sdks.mediation().CloseOverlay();
    Step(3);
    EXPECT_FALSE(gp->GameEnded) << "then the next play begins";
    EXPECT_EQ(RatingPrompts(), 1);
}

// A win dialog left before the prompt came keeps it due: it comes over the next win's dialog.
TEST_F(PlayFlow, ARatingPromptNotSeenComesWithTheNextWin) {
    gp->FirstRateDisplayInterval = 1;
    Enable();
    gp->GameWin();
    Step(60);
    gp->ReloadGame();  // Next, at once
    Step(300);
    EXPECT_EQ(RatingPrompts(), 0) << "never over the next play";
    gp->GameWin();
    Step(180);
    EXPECT_EQ(RatingPrompts(), 1);
}

// Revive: the button shows a rewarded video; only its reward continues the play.
TEST_F(PlayFlow, ReviveContinuesThePlayOnlyOnTheReward) {
    enum class Video { Rewarded, ClosedEarly, NotReady };
    struct Case {
        const char* name;
        Video video;
        bool continues;
    };
    const Case cases[] = {{"reward given", Video::Rewarded, true},
                          {"video closed early", Video::ClosedEarly, false},
                          {"no video ready", Video::NotReady, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartEngine();
        Configure();
        // Has to follow Configure, which marks the mediation controller as started; StartMediation
        // clears that mark and runs the start for real.
        StartMediation();
        gp->EnableReviveSystem = true;
        gp->ReviveCountdown = 5;
        gp->EnableStartCounter = true;
        gp->ReviveCountIn = 2;
        gp->EnableRewardSystem = true;
        gp->GameReward.BaseAmount = 10;
        Enable();
        // Gives the play four triggers and one delivery, values that a restarted play could not
        // show by chance, to check after the revive.
        gp->SetTotalActlPcksDlvrs(4, 0, true, false);
        gp->SetTotalActlPcksDlvrs(0, 1, false, true);
        // Six seconds at this frame length, while the full count-in takes four.
        Step(300, 0.02);  // past the count-in
        gp->GameLoose();
        Step(2);
        ASSERT_TRUE(gp->ReviveOfferShown());
        auto& mediation = sdk::SdkService::Current().mediation();
        // Loading is made to fail before the ready video is spent, otherwise a replacement could
        // load in time.
        if (c.video == Video::NotReady) mediation.SetFailLoads(true);
        if (c.video == Video::NotReady) {
            // Spend the ready video elsewhere; the stand-in cannot load another one.
            mediation.ShowRewardedVideo();
            mediation.CloseOverlay();
            Step(2);
            ASSERT_FALSE(Marlowood::Tessel::AdsManager::IsRewardVideoAvailable());
        }
        gp->Revive();
        Step(2);
        if (c.video != Video::NotReady) {
            ASSERT_TRUE(mediation.IsOverlayShown()) << "the rewarded video";
            Step(c.video == Video::Rewarded ? 80 : 10);
            mediation.CloseOverlay();
        }
        Step(3);
        EXPECT_FALSE(mediation.IsOverlayShown());
        // Reward or not is the whole difference: with it the ended play is taken back, without it
        // the loss dialog and the offer both stay.
        EXPECT_EQ(gp->GameEnded, !c.continues);
        EXPECT_EQ(gp->GameLooseDialogue->activeSelf(), !c.continues);
        EXPECT_EQ(gp->ReviveOfferShown(), !c.continues) << "without the reward the offer goes on";
        EXPECT_EQ(gp->TotalTriggersCount, 4) << "the play's counters are kept";
        EXPECT_EQ(gp->TotalAccDeliveries, 1);
        if (c.continues) {
            EXPECT_TRUE(gp->StartCounterObject->activeSelf());
            // A revive counts in from ReviveCountIn, here 2, instead of the usual 3.
            EXPECT_EQ(gp->StartCounterText->text, "2");
            EXPECT_FALSE(GM().StartGame) << "the rider waits for the count-in";
            Step(60, 1.0 / 30);  // two real seconds
            EXPECT_EQ(gp->StartCounterText->text, "GO");
            // The ride resumes as GO appears, not when the counter hides.
            EXPECT_TRUE(GM().StartGame);
            // Once per play: a second crash offers no revive.
            Step(30, 1.0 / 30);
            gp->GameLoose();
            EXPECT_FALSE(gp->ReviveOfferShown());
            Step(2);
            EXPECT_TRUE(gp->GameLooseDialogue->activeSelf());
            // The next play may revive again.
            NextPlay();
            // The flag that blocks a second revive belongs to one play and is cleared when the
            // next begins.
            EXPECT_FALSE(gp->reviveUsed);
        } else {
            EXPECT_FALSE(GM().StartGame);
        }
    }
}

// A result's interstitial never covers the result or a revive offer that can still be taken:
// none while the dialog stands (with its offer up, lapsed, or never made); it comes as the
// player leaves by Retry, Next or Menu (leaving declines an offer), and the button's action
// waits for it to close.
TEST_F(PlayFlow, AResultsInterstitialComesOnlyAsItsDialogIsLeft) {
    enum class Result { LossOfferUp, LossOfferLapsed, LossNoOffer, Win };
    struct Case {
        const char* name;
        Result result;
        bool toMenu;
    };
    const Case cases[] = {{"loss, retry while the offer is up", Result::LossOfferUp, false},
                          {"loss, menu while the offer is up", Result::LossOfferUp, true},
                          {"loss, retry after the offer lapsed", Result::LossOfferLapsed, false},
                          {"loss with no offer, retry", Result::LossNoOffer, false},
                          {"win, next", Result::Win, false},
                          {"win, menu", Result::Win, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartEngine();
        Configure();
        StartMediation();
        ZelkSettings::Instance().AdPlacement[1].Use = true;  // LevelComplete, on the network
        ZelkSettings::Instance().AdPlacement[2].Use = true;  // LevelFailed, on the network
        ASSERT_TRUE(E().StepUntil([] { return Marlowood::Tessel::Tessel::CanShowAd(); }, 4000, 0.05));
        ASSERT_TRUE(E().StepUntil([] { return sdk::SdkService::Current().mediation().IsInterstitialReady(); }, 300, kFrame));
        gp->EnableReviveSystem = c.result != Result::LossNoOffer;
        gp->ReviveCountdown = 3;
        gp->GameLooseDelay = 1;
        gp->GameWinDelay = 1;
        Enable();
        const bool win = c.result == Result::Win;
        if (win) gp->GameWin();
        else gp->GameLoose();
        auto& mediation = sdk::SdkService::Current().mediation();
        engine::SceneObject* dialog = win ? gp->GameWinDialogue.Get() : gp->GameLooseDialogue.Get();
        Step(90);  // the dialog is up
        ASSERT_TRUE(dialog->activeSelf());
        EXPECT_EQ(gp->ReviveOfferShown(), c.result == Result::LossOfferUp || c.result == Result::LossOfferLapsed);
        EXPECT_FALSE(mediation.IsOverlayShown());
        if (c.result != Result::LossOfferUp) {
            Step(600);  // ten seconds more: any offer has lapsed, the dialog still stands
            EXPECT_FALSE(gp->ReviveOfferShown());
            EXPECT_FALSE(mediation.IsOverlayShown()) << "nothing over a dialog the player has not left";
        }
        if (c.toMenu) gp->LoadMainMenu();
        else gp->ReloadGame();
        EXPECT_FALSE(gp->ReviveOfferShown()) << "leaving declines the offer";
        ASSERT_TRUE(mediation.IsOverlayShown()) << "the result's interstitial, as the dialog is left";
        EXPECT_TRUE(dialog->activeSelf()) << "the button's action waits for the ad";
        EXPECT_TRUE(gp->GameEnded);
        mediation.CloseOverlay();
        Step(3);
        EXPECT_FALSE(mediation.IsOverlayShown());
        if (c.toMenu) {
            EXPECT_FALSE(root->activeSelf()) << "then the menu";
        } else {
            EXPECT_FALSE(gp->GameEnded) << "then the next play begins";
            EXPECT_TRUE(GM().StartGame);
        }
    }
}

// Mediation is not started here, so enabling the revive system alone must not bring up the button.
TEST_F(PlayFlow, ReviveOfferStaysHiddenWithoutARewardedVideo) {
    gp->EnableReviveSystem = true;
    gp->ReviveCountdown = 5;
    Enable();
    gp->GameLoose();
    EXPECT_FALSE(gp->ReviveButton->sceneObject().activeSelf());
}

TEST_F(PlayFlow, IncreaseTimeAddsThirtySeconds) {
    gp->GameTime = 10;
    gp->IncreaseTime();
    EXPECT_EQ(gp->GameTime, 40);
}

// Inside this fixture the class name hides the inherited NextPlay method, so the tests begin
// further plays through ReloadGame or Enable.
class NextPlay : public GamePlayTest {
protected:
    void SetUp() override {
        GamePlayTest::SetUp();
        auto data = std::make_shared<const engine::Json>(engine::Json{{"name", "Road"}});
        // The template builds an object named Road while the menu's is MenuRoad, so the name tells
        // which of them is standing.
        gp->LevelSpawnerObj = engine::Template{"Test/Road", data};
        GM().LevelSpawnerRef = engine::SceneObject::Create("MenuRoad");  // built by the menu
    }
    // Counts both names over the whole scene, so a road left behind or built twice shows up as
    // well as a missing one.
    int Roads() {
        int n = 0;
        for (engine::SceneObject* o : E().AllObjects()) n += o->name == "Road" || o->name == "MenuRoad";
        return n;
    }
};

TEST_F(NextPlay, NextReplacesTheRoadWithAFreshOne) {
    Enable();
    gp->GameWin();
    Step(2);
    gp->ReloadGame();
    Step();
    // One road in total, named Road, means the menu's road was removed and not merely joined by a
    // new one.
    EXPECT_EQ(Roads(), 1);
    ASSERT_TRUE(GM().LevelSpawnerRef);
    EXPECT_EQ(GM().LevelSpawnerRef->name, "Road");
    EXPECT_TRUE(GM().StartGame);
    EXPECT_FALSE(gp->GameEnded);
}

TEST_F(NextPlay, TheMenuRoadIsKeptWhenTheMenuBuiltOneSince) {
    Enable();
    gp->GameLoose();
    gp->LoadMainMenu();  // hides game play, which removes the road
    Step();
    EXPECT_EQ(Roads(), 0);
    GM().LevelSpawnerRef = engine::SceneObject::Create("MenuRoad");  // the menu's next road
    // The reference already points to a road again, so the new play must use it and not build
    // another from the template.
    Enable();
    Step();
    EXPECT_EQ(Roads(), 1);
    EXPECT_EQ(GM().LevelSpawnerRef->name, "MenuRoad");
}

TEST_F(NextPlay, WithoutATemplateTheNextPlayReportsItHasNoRoad) {
    // An empty template is reported in the log but does not stop the play from starting.
    gp->LevelSpawnerObj = {};
    Enable();
    gp->ReloadGame();
    Step();
    EXPECT_TRUE(engine::Log::CapturedContains("No level spawner template"));
    EXPECT_TRUE(GM().StartGame);
}

class RiderChoice : public GamePlayTest {};

TEST_F(RiderChoice, SelectedRiderIsActivatedAndTheOthersDeactivated) {
    engine::SceneObject* second = engine::SceneObject::Create("Rider2");
    gp->Players.push_back(PlayerAttributes{second});
    gp->DeactivateOnStart = true;
    // The index counts from 0, so 1 selects the second rider. It is set before Enable because the
    // rider is chosen as the screen is shown.
    GM().CurrentPlayer = 1;
    Enable();
    EXPECT_FALSE(rider->activeSelf());
    EXPECT_TRUE(second->activeSelf());
    EXPECT_EQ(gp->currentPlayerObj.Get(), second);
}

TEST_F(RiderChoice, IndexOutsideTheListFallsBackToTheFirstRider) {
    // One index lies past the end of the one-entry list and one below its start; both must land on
    // rider 0.
    for (int index : {5, -1}) {
        SCOPED_TRACE(index);
        GM().CurrentPlayer = index;
        NextPlay();
        EXPECT_TRUE(engine::Log::CapturedContains("is not among the 1 riders"));
        EXPECT_EQ(gp->currentPlayerObj.Get(), rider);
    }
}

TEST_F(RiderChoice, NoRidersLogsAndThePlayGoesOn) {
    // With an empty list there is no first rider to fall back on, so the play starts without one.
    gp->Players.clear();
    Enable();
    EXPECT_TRUE(engine::Log::CapturedContains("No Players have been assigned in the inspector !"));
    EXPECT_TRUE(GM().StartGame);
}

TEST_F(RiderChoice, RandomSpawnPlacesTheRiderOrKeepsHimWithoutSpawnPoints) {
    rider->transform().SetPosition({1, 2, 3});
    // No spawn points exist yet, so the random choice has nothing to pick from and the rider must
    // keep his place.
    gp->RandomSpawn = true;
    Enable();
    EXPECT_TRUE(engine::Log::CapturedContains("no spawn points"));
    EXPECT_EQ(rider->transform().position(), (engine::Vector3{1, 2, 3}));

    engine::SceneObject* point = engine::SceneObject::Create("Spawn");
    point->transform().SetPosition({7, 0, 9});
    point->transform().SetEulerAngles({0, 90, 0});
    // A single point makes the random choice certain, so the exact position and heading can be
    // checked.
    gp->SpawnPoints = {&point->transform()};
    NextPlay();
    EXPECT_EQ(rider->transform().position(), (engine::Vector3{7, 0, 9}));
    // The angle passes through a rotation and back, hence the tolerance.
    EXPECT_NEAR(rider->transform().eulerAngles().y, 90, 1e-3);
}

TEST_F(RiderChoice, LoadMainMenuWithoutARiderStillLeavesGamePlay) {
    // Leaves the controller without a current rider, so going back to the menu must not depend on
    // having one.
    gp->Players.clear();
    Enable();
    gp->LoadMainMenu();
    EXPECT_FALSE(root->activeSelf());
    EXPECT_FALSE(GM().StartGame);
}

}  // namespace
