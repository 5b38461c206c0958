// Privacy consent: the region check, the stored choice, the decision table and the dialog.
#include "monetisation/CW_PrivacyConsent.h"

#include "monetisation/CW_GameAnalytics.h"
#include "monetisation/ConsentDialogue.h"
#include "platform/engine/core/Application.h"
#include "platform/engine/core/Time.h"
#include "platform/engine/ui/Button.h"
#include "platform/engine/ui/Text.h"
#include "platform/engine/ui/Toggle.h"
#include "platform/engine/ui/UITesting.h"
#include "tests/monetisation/MonetisationFixture.h"

namespace {

using Marlowood::Shared::Brands;
using Marlowood::Tessel::ConsentDialogue;
using Marlowood::Tessel::CW_PrivacyConsent;
using Marlowood::Tessel::CWSettings;
using Marlowood::Tessel::EEARegionStatus;
using Marlowood::Tessel::Tessel;
namespace Preferences = engine::Preferences;

// Presses find their controls through this path, so a test that uses it needs a landscape screen.
// The portrait test checks the dialog object's name instead.
constexpr const char* kDialog = "Tessel/Consent-Dialogue (Landscape)";

// Shared steps for the consent tests. Start-up is split in two: StartToConsent stops once the
// region check is done, so a test can look at or press the dialog, and FinishStartUp then runs the
// rest.
class ConsentTest : public montest::MonetisationTest {
protected:
    void AdjustCatalog(backend::Catalog& catalog) override { catalog.inEEA = inEEA; }

    // Starts the controller and runs until the consent step has decided.
    Tessel* StartToConsent() {
        // Privacy() is tested before it is dereferenced, since the condition can run before the
        // consent component exists. EXPECT is used because gtest's fatal ASSERT needs a function
        // that returns void.
        Tessel* tessel = CreateTessel();
        tessel->Initialize();
        EXPECT_TRUE(RunUntil([&] { return tessel->Privacy() && tessel->Privacy()->regionCheckDone(); }));
        return tessel;
    }
    // A dialog object that does not exist and one that exists but is inactive both count as not
    // shown.
    bool DialogShown(Tessel* tessel) {
        auto* dialog = tessel->Privacy()->DialogueObject();
        return dialog && dialog->activeInHierarchy();
    }
    void FinishStartUp(Tessel* tessel) {
        // The analytics component appearing is taken as the sign that start-up has moved past the
        // consent step. While the dialog waits for an answer this would time out, so close it
        // first.
        EXPECT_TRUE(RunUntil([&] { return tessel->GameAnalytics() != nullptr; }));
    }

    bool inEEA = false;
};

class ConsentInEEATest : public ConsentTest {
protected:
    void SetUp() override {
        // Set before the base SetUp, so the flag is already true whenever the fixture asks
        // AdjustCatalog for the region.
        inEEA = true;
        ConsentTest::SetUp();
    }
};

TEST_F(ConsentTest, OutsideTheEEAAnyStoredValueBecomesConsent) {
    // Here -1 stands for no stored value at all, because the loop writes the preference only when
    // the number is 0 or more. The other rounds start from a refusal (0), a consent (1) and an
    // unanswered dialog (2); all four must end at 1.
    for (int before : {-1, 0, 1, 2}) {
        SCOPED_TRACE("stored " + std::to_string(before));
        Restart();
        Preferences::DeleteAll();
        if (before >= 0) Preferences::SetInt("ConsentGiven", before);
        // Moves the journal mark past the earlier entries, so SdkConsent can read only calls made
        // in this round. It comes after Restart because a mark counts for one engine run's journal
        // only.
        montest::SdkClearJournal();
        Tessel* tessel = StartToConsent();
        EXPECT_EQ(tessel->Privacy()->Region, EEARegionStatus::NotInEEA);
        EXPECT_FALSE(DialogShown(tessel));
        EXPECT_EQ(Preferences::GetInt("ConsentGiven"), 1);
        FinishStartUp(tessel);
        EXPECT_TRUE(tessel->ConsentGiven);
        // SdkConsent gives false when SetConsent was not called, so true here shows that the call
        // was made and carried consent.
        EXPECT_TRUE(montest::SdkConsent());
    }
    EXPECT_TRUE(Logged("Region Status : NotInEEA"));
}

// A failed check keeps its own status, Unknown, and is not turned into NotInEEA. What matches the
// outside-EEA case is the outcome: no dialog, a stored 1 and a start-up that completes.
TEST_F(ConsentTest, FailedRegionCheckCountsAsOutsideTheEEA) {
    struct Case {
        const char* name;
        backend::Fault fault;
    };
    const Case cases[] = {{"server error", {backend::FaultKind::ServerError}},
                          {"dropped", {backend::FaultKind::Drop}},
                          {"garbage", {backend::FaultKind::Garbage, 0, 48}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        Preferences::DeleteAll();
        server->SetFault("/getconfig/pubvendors", c.fault);
        Tessel* tessel = StartToConsent();
        EXPECT_EQ(tessel->Privacy()->Region, EEARegionStatus::Unknown);
        // Only the fixed start of the message is compared, so one expectation serves all three
        // faults.
        EXPECT_TRUE(Logged("Region Status : Validate EEA region status via Google service error: "));
        EXPECT_FALSE(DialogShown(tessel));
        EXPECT_EQ(Preferences::GetInt("ConsentGiven"), 1);
        FinishStartUp(tessel);
        EXPECT_TRUE(tessel->IsInitialized);
    }
}

// With no dialog there is nothing to hold time for, so the consent step must not write the time
// scale. If it restored 1 on its way out, a game paused by its own screen would start running.
TEST_F(ConsentTest, ConsentStepWithoutADialogLeavesAPausedGamePaused) {
    for (float paused : {0.0f, 0.01f}) {
        SCOPED_TRACE("time scale " + std::to_string(paused));
        Restart();
        Tessel* tessel = CreateTessel();
        // StartToConsent is not used here because the time scale has to change between Initialize
        // and the region reply.
        tessel->Initialize();
        engine::Time::SetTimeScale(paused);  // paused (or in the coin store) before the region reply
        ASSERT_TRUE(RunUntil([&] { return tessel->Privacy() && tessel->Privacy()->regionCheckDone(); }));
        EXPECT_FALSE(DialogShown(tessel));
        // The scale is read after the whole start-up, so a late restore would be noticed too.
        FinishStartUp(tessel);
        EXPECT_FLOAT_EQ(engine::Time::timeScale(), paused);
    }
}

// Inside the EEA a stored 0 is a real answer and is respected, whereas outside it the same 0 is
// overwritten with 1.
TEST_F(ConsentInEEATest, StoredChoiceIsKeptWithoutADialog) {
    for (int before : {0, 1}) {
        SCOPED_TRACE("stored " + std::to_string(before));
        Restart();
        Preferences::SetInt("ConsentGiven", before);
        montest::SdkClearJournal();
        Tessel* tessel = StartToConsent();
        EXPECT_EQ(tessel->Privacy()->Region, EEARegionStatus::InEEA);
        EXPECT_FALSE(DialogShown(tessel));
        EXPECT_EQ(Preferences::GetInt("ConsentGiven"), before);
        FinishStartUp(tessel);
        // Stored 1 expects true and stored 0 expects false, so the SDK must receive the player's
        // own choice.
        EXPECT_EQ(montest::SdkConsent(), before == 1);
    }
}

// While the dialog waits, the stored value is 2: asked, but not answered. Only Accept turns it
// into 0 or 1.
TEST_F(ConsentInEEATest, FirstStartShowsTheDialogAndHoldsTimeUntilAccepted) {
    Tessel* tessel = StartToConsent();
    EXPECT_EQ(Preferences::GetInt("ConsentGiven"), 2);
    ASSERT_TRUE(DialogShown(tessel));
    ConsentDialogue* dialog = tessel->Privacy()->Dialogue();
    ASSERT_NE(dialog, nullptr);
    EXPECT_FLOAT_EQ(engine::Time::timeScale(), 0.001f);
    EXPECT_FALSE(dialog->ConsentToggle->isOn()) << "consent is an explicit act, never pre-ticked";
    EXPECT_FALSE(dialog->PrivacyToggle->isOn());
    EXPECT_FALSE(dialog->AcceptButton->IsInteractable());
    // Mediation start-up waits for the answer, so no ad-id request may go out while the dialog is
    // open.
    EXPECT_EQ(RequestsTo("/cw/fetchServerAdIds.php"), 0);

    // A screen resetting the time scale behind the dialog does not let the game run.
    engine::Time::SetTimeScale(1.0f);
    // One frame must be enough for the dialog to put its own scale back.
    Step();
    EXPECT_FLOAT_EQ(engine::Time::timeScale(), 0.001f);

    // The accept button follows the privacy toggle, through real presses.
    ASSERT_TRUE(engine::UITesting::Press(std::string(kDialog) + "/Panel/PrivacyToggle"));
    EXPECT_TRUE(dialog->PrivacyToggle->isOn());
    EXPECT_TRUE(dialog->AcceptButton->IsInteractable());
    EXPECT_TRUE(dialog->CloseButton->IsInteractable());
    ASSERT_TRUE(engine::UITesting::Press(std::string(kDialog) + "/Panel/PrivacyToggle"));
    EXPECT_FALSE(dialog->AcceptButton->IsInteractable());
    EXPECT_FALSE(dialog->CloseButton->IsInteractable());  // in the EEA close follows too
    // Third press: the toggle has gone on, off and on again, so Accept is usable for the steps
    // below.
    ASSERT_TRUE(engine::UITesting::Press(std::string(kDialog) + "/Panel/PrivacyToggle"));

    ASSERT_TRUE(engine::UITesting::Press(std::string(kDialog) + "/Panel/ConsentToggle"));
    EXPECT_TRUE(dialog->ConsentToggle->isOn());
    ASSERT_TRUE(engine::UITesting::Press(std::string(kDialog) + "/Panel/AcceptButton"));
    // The test runs no Step between the press and these checks, so the press itself must store the
    // choice, hide the dialog and give time back.
    EXPECT_EQ(Preferences::GetInt("ConsentGiven"), 1);
    EXPECT_FALSE(DialogShown(tessel));
    EXPECT_FLOAT_EQ(engine::Time::timeScale(), 1.0f);
    FinishStartUp(tessel);
    EXPECT_TRUE(montest::SdkConsent());
}

TEST_F(ConsentInEEATest, DecliningStoresZeroAndPassesNoConsent) {
    Tessel* tessel = StartToConsent();
    ConsentDialogue* dialog = tessel->Privacy()->Dialogue();
    ASSERT_NE(dialog, nullptr);
    // Accepting the policy alone, with the consent box left as it starts, declines.
    EXPECT_FALSE(dialog->ConsentToggle->isOn());
    ASSERT_TRUE(engine::UITesting::Press(std::string(kDialog) + "/Panel/PrivacyToggle"));
    ASSERT_TRUE(engine::UITesting::Press(std::string(kDialog) + "/Panel/AcceptButton"));
    EXPECT_EQ(Preferences::GetInt("ConsentGiven"), 0);
    FinishStartUp(tessel);
    // False covers both a SetConsent call carrying false and no call at all; either way the SDK
    // was not told that consent was given.
    EXPECT_FALSE(montest::SdkConsent());
}

TEST_F(ConsentInEEATest, CloseLeavesTheValueAtTwoAndAsksAgainAtTheNextStart) {
    Tessel* tessel = StartToConsent();
    // Pressed with both toggles untouched: closing needs no answer, and start-up still goes on,
    // but without consent.
    ASSERT_TRUE(engine::UITesting::Press(std::string(kDialog) + "/Panel/CloseButton"));
    EXPECT_EQ(Preferences::GetInt("ConsentGiven"), 2);
    EXPECT_FALSE(DialogShown(tessel));
    FinishStartUp(tessel);
    EXPECT_TRUE(tessel->IsInitialized);
    EXPECT_FALSE(montest::SdkConsent());

    // Preferences are not deleted here, unlike in the loops above, so the next run finds the
    // stored 2 and has to ask again.
    Restart();
    tessel = StartToConsent();
    EXPECT_TRUE(DialogShown(tessel));
}

TEST_F(ConsentInEEATest, ReopenedFromTheMenuTheNewChoiceIsStoredWithoutARestartOfMediation) {
    Tessel* tessel = StartToConsent();
    ASSERT_TRUE(engine::UITesting::Press(std::string(kDialog) + "/Panel/CloseButton"));
    FinishStartUp(tessel);
    // Taken after start-up has finished, so the later comparison shows whether reopening the
    // dialog caused another fetch.
    const int fetches = RequestsTo("/cw/fetchServerAdIds.php");
    tessel->ShowConsentDialogue();
    EXPECT_TRUE(DialogShown(tessel));
    EXPECT_FLOAT_EQ(engine::Time::timeScale(), 0.001f);
    ConsentDialogue* dialog = tessel->Privacy()->Dialogue();
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->ConsentToggle->isOn()) << "nothing stored yet";
    ASSERT_TRUE(engine::UITesting::Press(std::string(kDialog) + "/Panel/PrivacyToggle"));
    ASSERT_TRUE(engine::UITesting::Press(std::string(kDialog) + "/Panel/ConsentToggle"));
    ASSERT_TRUE(engine::UITesting::Press(std::string(kDialog) + "/Panel/AcceptButton"));
    EXPECT_EQ(Preferences::GetInt("ConsentGiven"), 1);
    // Gives an unwanted fetch or Init a few frames to show itself before the counts are read.
    Step(10);
    EXPECT_EQ(RequestsTo("/cw/fetchServerAdIds.php"), fetches);
    EXPECT_EQ(montest::SdkCount("Init"), 1);
    // Shown again, the box shows the stored consent.
    tessel->ShowConsentDialogue();
    // Uses the pointer taken before the dialog was closed, so the same dialog must be kept and
    // updated when it is shown again.
    EXPECT_TRUE(dialog->ConsentToggle->isOn());
}

TEST_F(ConsentInEEATest, BothTextsCarryTheBrand) {
    for (Brands brand : {Brands::Ferngate, Brands::Oakhollow}) {
        const std::string name = engine::EnumToString(brand);
        SCOPED_TRACE(name);
        Restart();
        // Clears any earlier answer, because a stored 0 or 1 would suppress the dialog whose texts
        // are read below.
        Preferences::DeleteAll();
        CWSettings::SetBrand(brand);
        Tessel* tessel = StartToConsent();
        ConsentDialogue* dialog = tessel->Privacy()->Dialogue();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->PrivacyText->text, "I accept <color=#000080ff>" + name + "'s</color> Privacy Policy.");
        EXPECT_EQ(dialog->PrivacyText->PlainText(), "I accept " + name + "'s Privacy Policy.");
        EXPECT_EQ(
            dialog->ConsentText->text,
            "I consent to " + name + "'s use of my data to optimize the services offered to me and to show me relevant ads.");
    }
}

TEST_F(ConsentInEEATest, PrivacyLinkOpensTheBrandsPage) {
    CWSettings::SetBrand(Brands::Mistvale);
    Tessel* tessel = StartToConsent();
    ASSERT_TRUE(DialogShown(tessel));
    ASSERT_TRUE(engine::UITesting::Press(std::string(kDialog) + "/Panel/PrivacyPolicyLink"));
    // Guards the back() call below, which must not be made on an empty list.
    ASSERT_FALSE(engine::Application::openedUrls().empty());
    EXPECT_EQ(engine::Application::openedUrls().back(), CWSettings::GetPrivacyPolicyURL(Brands::Mistvale));
}

TEST_F(ConsentInEEATest, PortraitScreenUsesThePortraitDialog) {
    // Height is greater than width, and the size is set before start-up so that it is in place
    // when the dialog is chosen.
    engine::Screen::SetSize(720, 1280);
    Tessel* tessel = StartToConsent();
    ASSERT_NE(tessel->Privacy()->DialogueObject(), nullptr);
    EXPECT_EQ(tessel->Privacy()->DialogueObject()->name, "Consent-Dialogue (Portrait)");
}

// The judgement call of the empty key: every later closing of the dialog starts mediation
// again, but the service and the analytics component are added only once.
class EmptyKeyTest : public ConsentInEEATest {
protected:
    void AdjustCatalog(backend::Catalog& catalog) override {
        // The base call keeps the EEA flag; without it no dialog would appear and there would be
        // nothing to close.
        ConsentInEEATest::AdjustCatalog(catalog);
        // Leaves project 1001 with an empty list of ad ids, so the fetch is answered but brings no
        // mediation key.
        catalog.adIds[1001].adIds = backend::Json::array();
    }
};

TEST_F(EmptyKeyTest, LaterClosingsRetryWithoutDoublingCrossPromotionOrAnalytics) {
    Tessel* tessel = StartToConsent();
    ASSERT_TRUE(engine::UITesting::Press(std::string(kDialog) + "/Panel/CloseButton"));
    FinishStartUp(tessel);
    // Analytics is added even though mediation gave up, which is why FinishStartUp succeeds while
    // IsInitialized stays false.
    EXPECT_FALSE(tessel->IsInitialized);
    for (int i = 0; i < 2; ++i) {
        tessel->ShowConsentDialogue();
        ASSERT_TRUE(engine::UITesting::Press(std::string(kDialog) + "/Panel/CloseButton"));
        // The first start has already logged the message once, so the count must be 2 after the
        // first extra closing (i = 0) and 3 after the second (i = 1).
        ASSERT_TRUE(RunUntil([&] { return LoggedCount("Mediation key is empty. Aborting initialization !") == i + 2; }));
        // Lets whatever follows the message run, so a second component or connection would exist
        // before the counts below.
        Step(5);
    }
    EXPECT_EQ(tessel->sceneObject().GetComponents<montest::FakeMarloAds>().size(), 1u);
    EXPECT_EQ(tessel->sceneObject().GetComponents<Marlowood::Tessel::CW_GameAnalytics>().size(), 1u);
    EXPECT_EQ(montest::AnalyticsInitCount(), 1);
    EXPECT_EQ(montest::AttributionConnects(), 1);
    // One fetch from the start plus one for each of the two later closings.
    EXPECT_EQ(RequestsTo("/cw/fetchServerAdIds.php"), 3);
    // One level start gives one event, not one per start-up (dropped or not by the SDK,
    // which has no keys here).
    tessel->LevelStartEvent(4);
    EXPECT_EQ(montest::Entries("analytics", "AddProgressionEvent").size(), 1u);
}

}  // namespace
