/*
 * Replaces the two things the shell screens depend on outside themselves, the game manager link
 * and the native services, with recording fakes, and runs the base engine fixture between
 * installing and removing them. What a screen asks for is kept in the fakes, and completions are
 * stored rather than called, so a test decides when and how a dialog or share is answered. The
 * save record is created on demand through the fake manager, which also notifies whoever waits for
 * the game to be initialised. Helpers build a ready sound controller, check the last request and
 * count log lines.
 */
#pragma once
// A fresh engine per test with the kit shell registered, its own assets folder (the
// project's faders plus what a test writes), kit logging on, and a game manager whose
// state the test sets and reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/core/SaveData.h"
#include "kit/core/SharedUtils.h"
#include "kit/core/Zelk_SaveSystem.h"
#include "kit/shell/GameManagerLink.h"
#include "kit/shell/KitShellTypes.h"
#include "kit/shell/Zelk_SFXController.h"
#include "platform/engine/core/Json.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/core/SceneObject.h"
#include "platform/engine/media/AudioClip.h"
#include "platform/engine/media/AudioMixer.h"
#include "platform/engine/media/AudioSource.h"
#include "platform/sdk/NativeServices.h"
#include "tests/support/EngineFixture.h"

namespace shelltest {

// The game layer's manager as the screens see it, with the same initialisation rule.
struct TestGameManager final : Marlowood::Zelkora::GameManagerAccess {
    // InitializeGame raises this on every call, so a listener that wants to hear it once has to
    // remove itself.
    engine::CallbackList<> initialized;
    int currentPlayer = 0;
    bool firstLaunch = true;
    // Held as a Ref, which tests false once the object is destroyed, where a raw pointer would
    // dangle.
    engine::Ref<engine::SceneObject> levelSpawner;
    Marlowood::Zelkora::Scenes nextScene = Marlowood::Zelkora::Scenes::SplashScreen;
    int initializeCalls = 0;

    engine::CallbackList<>& OnGameInitialized() override { return initialized; }
    void InitializeGame() override {
        ++initializeCalls;
        using Marlowood::Zelkora::SaveData;
        // An existing record is kept as it is, so calling this again never overwrites values a
        // test has set. To force a reload from disk, reset SaveData::Instance first. The record is
        // assigned before LoadProgress, which takes no argument and so needs to find it there.
        if (!SaveData::Instance) {
            SaveData::Instance = std::make_shared<SaveData>();
            Marlowood::Zelkora::Zelk_SaveSystem::LoadProgress();
        }
        // Raised whether or not a record was just created, so late listeners are also told.
        if (!initialized.Empty()) initialized.Raise();
    }
    int CurrentPlayer() override { return currentPlayer; }
    void SetCurrentPlayer(int index) override { currentPlayer = index; }
    bool FirstLaunch() override { return firstLaunch; }
    void SetFirstLaunch(bool value) override { firstLaunch = value; }
    void SetLevelSpawnerRef(engine::SceneObject* spawner) override { levelSpawner = spawner; }
    Marlowood::Zelkora::Scenes NextSceneToLoad() override { return nextScene; }
};

// The native services as the screens see them; what was asked stays readable and the test
// answers dialogs. Scheduled notifications outlive engine restarts, as on a phone.
struct FakeNativeServices final : sdk::NativeServices {
    struct Alert {
        std::string title, message;
        std::vector<std::string> buttons;
        std::function<void(const std::string&)> completion;
    };
    struct Share {
        std::string text, url;
        float anchorX = 0, anchorY = 0;
        std::function<void(sdk::ShareResult)> completion;
    };
    unsigned registeredTypes = 0;
    int cancelAllCalls = 0, clearShownCalls = 0, reviewRequests = 0;
    std::vector<sdk::LocalNotification> scheduled;
    std::vector<Alert> alerts;
    std::vector<Share> shares;
    std::vector<sdk::LeaderboardInfo> leaderboards;
    float anchorX = 0, anchorY = 0;
    // Cancelling does not reset this, so ids stay unique for the life of the fake: after n1 and n2
    // are cancelled, the next one is n3.
    int nextId = 0;

    void RegisterNotificationTypes(unsigned types) override { registeredTypes = types; }
    void CancelAllLocalNotifications() override {
        ++cancelAllCalls;
        scheduled.clear();
    }
    void ClearShownNotifications() override { ++clearShownCalls; }
    std::string ScheduleLocalNotification(const sdk::LocalNotification& n) override {
        scheduled.push_back(n);
        // The id is set on the stored copy and replaces whatever the caller's notification
        // carried; the first call returns "n1".
        scheduled.back().id = "n" + std::to_string(++nextId);
        return scheduled.back().id;
    }
    std::vector<sdk::LocalNotification> ScheduledNotifications() const override { return scheduled; }
    void SetSharePopoverAnchor(float x, float y) override { anchorX = x, anchorY = y; }
    void ShowShareSheet(const std::string& text, const std::string& url,
                        std::function<void(sdk::ShareResult)> completion) override {
        // The anchor is copied at this moment, so a later SetSharePopoverAnchor does not alter a
        // recorded share. It is not reset either: a share without a new anchor records the
        // previous one.
        shares.push_back({text, url, anchorX, anchorY, std::move(completion)});
    }
    void ShowAlert(const std::string& title, const std::string& message, const std::vector<std::string>& buttons,
                   std::function<void(const std::string&)> completion) override {
        alerts.push_back({title, message, buttons, std::move(completion)});
    }
    void RequestStoreReview() override { ++reviewRequests; }
    std::vector<sdk::LeaderboardInfo> Leaderboards() const override { return leaderboards; }
};

class ShellTest : public testsupport::EngineTest {
protected:
    ShellTest() : assets(testsupport::MakeTempDir("shell-assets")) {
        // The recursive copy below creates its target folder but not that folder's parents, so
        // "Marlowood" has to exist first.
        std::filesystem::create_directories(assets / "Marlowood");
        std::filesystem::copy(std::filesystem::path(ZELK_ASSETS_DIR) / "Marlowood/FadeSystem", assets / "Marlowood/FadeSystem",
                              std::filesystem::copy_options::recursive);
    }
    ~ShellTest() override {
        std::error_code ec;
        // The error_code overload reports failure without throwing; an exception leaving a
        // destructor would end the whole test run.
        std::filesystem::remove_all(assets, ec);
    }
    std::string AssetsDir() override { return assets.string(); }

    void SetUp() override {
        RegisterKitShellTypes();
        auto owned = std::make_unique<TestGameManager>();
        // The plain pointer is taken before the move, which leaves owned empty. Ownership goes to
        // the link, and gm only borrows.
        gm = owned.get();
        Marlowood::Zelkora::SetGameManagerLink(std::move(owned));
        // Both fakes are in place before the base set-up runs, so anything it starts already finds
        // them.
        sdk::NativeServices::Install(&native);
        EngineTest::SetUp();
        Marlowood::Shared::SharedUtils::EnableLogs = true;
    }
    void TearDown() override {
        // The reverse order of SetUp: the base fixture shuts down while both fakes are still
        // installed, and gm is cleared last because it does not keep the manager alive.
        EngineTest::TearDown();
        Marlowood::Zelkora::SetGameManagerLink(nullptr);
        sdk::NativeServices::Install(nullptr);
        gm = nullptr;
    }

    // A loaded save record, as the game manager's initialisation leaves it.
    Marlowood::Zelkora::SaveData& Save() {
        // The first call may raise the initialised callbacks as a side effect. The returned
        // reference is good only until SaveData::Instance is reset or replaced.
        if (!Marlowood::Zelkora::SaveData::Instance) gm->InitializeGame();
        return *Marlowood::Zelkora::SaveData::Instance;
    }
    std::filesystem::path SaveFile() const { return dataDir / Marlowood::Zelkora::Zelk_SaveSystem::FileName; }

    static int CountLog(std::string_view fragment) {
        const auto& lines = engine::Log::Captured();
        // Counts lines, not occurrences: a line holding the fragment twice adds one, and an empty
        // fragment matches every line.
        return static_cast<int>(std::count_if(
            lines.begin(), lines.end(), [&](const engine::Log::Line& l) { return l.text.find(fragment) != std::string::npos; }));
    }

    // A sound controller with two sources, generated clips and a mixer exposing both volumes.
    Marlowood::Zelkora::Zelk_SFXController* MakeController(const char* name = "SFX") {
        engine::SceneObject* o = engine::SceneObject::Create(name);
        // Components added to an active object wake at once, so it stays inactive until the
        // sources, clips and mixer are assigned.
        o->SetActive(false);
        auto* bg = o->AddComponent<engine::AudioSource>();
        auto* sfx = o->AddComponent<engine::AudioSource>();
        bg->playOnEnable = sfx->playOnEnable = false;
        bg->loop = true;
        auto* c = o->AddComponent<Marlowood::Zelkora::Zelk_SFXController>();
        c->BGAudioSource = bg;
        c->SFXAudioSource = sfx;
        c->MenusMusic = engine::AudioClip::Tone("menu", 440, 10);
        c->GamePlayMusic = engine::AudioClip::Tone("play", 330, 10);
        c->ButtonPress = engine::AudioClip::Tone("button", 880, 0.1f);
        c->SplashScreen = engine::AudioClip::Tone("splash", 660, 1);
        // The two volumes differ so that a test can tell which one was applied.
        c->MenusMusicVolume = 0.8f;
        c->GamePlayVolume = 0.6f;
        c->SoundMixer = engine::AudioMixer::FromJson(engine::Json::parse(R"({
            "groups": [{"name": "Master"}, {"name": "Music", "parent": "Master"}, {"name": "SFX", "parent": "Master"}],
            "exposed": [{"name": "MusicVolume", "group": "Music"}, {"name": "SFXVolume", "group": "SFX"}]})"),
                                                     "Mixer");
        o->SetActive(true);
        return c;
    }
    // What the native services were asked to show, and the test's answers to them.
    void ExpectLastAlert(const std::string& title, const std::string& message, std::vector<std::string> buttons) {
        // A failed ASSERT leaves only this helper; the calling test carries on.
        ASSERT_FALSE(native.alerts.empty());
        const auto& a = native.alerts.back();
        EXPECT_EQ(a.title, title);
        EXPECT_EQ(a.message, message);
        EXPECT_EQ(a.buttons, buttons);
    }
    void AnswerLastAlert(const std::string& button) {
        ASSERT_FALSE(native.alerts.empty());
        ASSERT_TRUE(native.alerts.back().completion);
        // Copied out before the call because the completion may show another alert, as a confirmed
        // purchase does. That grows the vector and could destroy the stored function while it
        // runs. The answered alert stays in the list.
        auto done = native.alerts.back().completion;
        done(button);
    }
    int AlertCount() const { return static_cast<int>(native.alerts.size()); }
    int ReviewRequests() const { return native.reviewRequests; }
    void ExpectLastShare(const std::string& text, const std::string& url) {
        ASSERT_FALSE(native.shares.empty());
        EXPECT_EQ(native.shares.back().text, text);
        EXPECT_EQ(native.shares.back().url, url);
    }
    void FinishLastShare(sdk::ShareResult result) {
        ASSERT_FALSE(native.shares.empty());
        // Copied for the same reason as an alert's completion: it may lead to another share being
        // recorded.
        auto done = native.shares.back().completion;
        done(result);
    }

    FakeNativeServices native;

    std::filesystem::path assets;
    TestGameManager* gm = nullptr;
};

}  // namespace shelltest
