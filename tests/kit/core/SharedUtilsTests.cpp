// Shared utilities: the error-word tests, the two logging families, orientation, consent,
// store links, the back-end address and the project metadata.
#include "kit/core/SharedUtils.h"

#include <gtest/gtest.h>

#include "kit/core/ZelkSettings.h"
#include "platform/engine/core/Application.h"
#include "platform/engine/core/Preferences.h"
#include "tests/kit/core/KitFixture.h"

namespace {

using Marlowood::Shared::Orientation;
using Marlowood::Shared::Platforms;
using Marlowood::Shared::SharedUtils;
using Marlowood::Zelkora::ZelkSettings;

// A true second argument takes the word failed out of the search, because an ordinary placement
// list can contain the name LevelFailed. The first row is therefore an error without the argument
// and none with it.
TEST(ErrorWords, AreFoundInTheLowerCasedReply) {
    struct Case {
        const char* reply;
        bool zelk;
        bool zelkIgnoringFailed;
        bool cw;
    };
    // The argument drops the word wherever it stands, so "Request FAILED" passes with it as well.
    // The last row shows that "fail" alone does not match, and the mixed-case rows show that the
    // reply's case does not matter.
    const Case cases[] = {
        {R"({"Data":[{"Placement":"LevelFailed","PlacementType":"Network","Use":1}]})", true, false, true},
        {"Request FAILED", true, false, true},
        {"SORRY, no project with id 7", true, true, true},
        {"Invalid Signature", true, true, true},
        {"Signature MisMatch for project 3", true, true, true},
        {R"({"ShowAds":true})", false, false, false},
        {"", false, false, false},
        {"fail", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        EXPECT_EQ(SharedUtils::HasError_Zelk(c.reply), c.zelk);
        EXPECT_EQ(SharedUtils::HasError_Zelk(c.reply, true), c.zelkIgnoringFailed);
        EXPECT_EQ(SharedUtils::HasError_CW(c.reply), c.cw);
    }
}

using SharedUtilsTest = kittest::OwnAssetsTest;

using Show = void (*)(std::string_view);
// All six functions share one signature, which lets the tests loop over them through a pointer.
// The prefix keeps its trailing space because the expected line is built by plain concatenation.
struct Family {
    const char* name;
    Show show;
    const char* prefix;
};
const Family kFamilies[] = {
    {"ShowMessage_Zelk", &SharedUtils::ShowMessage_Zelk, "Zelkora: "},
    {"ShowWarning_Zelk", &SharedUtils::ShowWarning_Zelk, "Zelkora: "},
    {"ShowError_Zelk", &SharedUtils::ShowError_Zelk, "Zelkora: "},
    {"ShowMessage_CW", &SharedUtils::ShowMessage_CW, "Coinwick: "},
    {"ShowWarning_CW", &SharedUtils::ShowWarning_CW, "Coinwick: "},
    {"ShowError_CW", &SharedUtils::ShowError_CW, "Coinwick: "},
};

TEST_F(SharedUtilsTest, LoggingOffPrintsNothingOfEitherFamily) {
    SharedUtils::EnableLogs = false;
    // Each message carries the function's name, so a line that slips through tells which of the
    // six printed it.
    for (const Family& f : kFamilies) f.show(std::string("quiet ") + f.name);
    EXPECT_TRUE(LinesWith("quiet").empty()) << AllLog();
}

TEST_F(SharedUtilsTest, LoggingOnPrintsOneInfoLineWithTheFamilyPrefix) {
    SharedUtils::EnableLogs = true;
    for (const Family& f : kFamilies) {
        SCOPED_TRACE(f.name);
        // The capture starts again for every function, so the count of one below covers a single
        // call and index 0 is that call's line.
        engine::Log::StartCapture(false);
        f.show("hello");
        ASSERT_EQ(engine::Log::Captured().size(), 1u);
        EXPECT_EQ(engine::Log::Captured()[0].text, std::string(f.prefix) + "hello");
        // The level is Info for the warning and error functions too, so nothing that filters by
        // level can tell them apart.
        EXPECT_EQ(engine::Log::Captured()[0].level, engine::LogLevel::Info);
    }
}

// Secrets come from three places here: the settings record, the shared signature and explicit
// registration. The first two are masked without a call to RegisterSecret.
TEST_F(SharedUtilsTest, SignaturesAndRegisteredKeysNeverReachTheLog) {
    SharedUtils::EnableLogs = true;
    ZelkSettings::Instance().UserSignature = "MWSIG-authored-signature-0123456789abcdef";
    SharedUtils::Signature = "MWSIG-shared-signature-0123456789abcdef";
    SharedUtils::RegisterSecret("mediation-app-key-77");
    SharedUtils::ShowError_Zelk("posting MWSIG-authored-signature-0123456789abcdef and MWSIG-shared-signature-0123456789abcdef");
    SharedUtils::ShowMessage_CW("key=mediation-app-key-77");
    const std::string log = AllLog();
    // The search is for the common start of both signatures, so a half-masked one would be found
    // as well.
    EXPECT_EQ(log.find("MWSIG-"), std::string::npos) << log;
    EXPECT_EQ(log.find("mediation-app-key-77"), std::string::npos) << log;
    // This counts lines, not masks: the first line hides two signatures and the second one key,
    // which gives two lines.
    EXPECT_EQ(LinesWith("***").size(), 2u) << log;
}

// Only texts long enough to be secrets are registered, and every occurrence is masked whole,
// also where two secrets overlap.
TEST_F(SharedUtilsTest, SecretsAreMaskedWholeAndShortTextsAreNoSecrets) {
    SharedUtils::EnableLogs = true;
    // In the third row the secrets cover characters 0 to 9 and 6 to 15 of the sixteen after "id=",
    // and their union becomes one mask. In the fourth, the secret occurs at offsets 0, 4 and 8.
    // Replacing from left to right without regard to overlaps would leave "***-key-key".
    struct Case {
        std::vector<std::string> secrets;
        const char* line;
        const char* logged;
    } cases[] = {
        {{"k"}, "kept keys", "Coinwick: kept keys"},
        {{"seven77"}, "seven77 chars", "Coinwick: seven77 chars"},
        {{"abcdefgh12", "gh12345678"}, "id=abcdefgh12345678;", "Coinwick: id=***;"},
        {{"key-key-key"}, "key-key-key-key-key", "Coinwick: ***"},
        {{"AppKey-0001"}, "AppKey-0001 and AppKey-0001", "Coinwick: *** and ***"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // Each row gets a newly started engine and registers just its own secrets. The order
        // matters: EnableLogs is set again after the start, and the capture begins last so that
        // the count sees the one message alone.
        StartEngine();
        SharedUtils::EnableLogs = true;
        for (const auto& secret : c.secrets) SharedUtils::RegisterSecret(secret);
        engine::Log::StartCapture(false);
        SharedUtils::ShowMessage_CW(c.line);
        ASSERT_EQ(engine::Log::Captured().size(), 1u);
        EXPECT_EQ(engine::Log::Captured()[0].text, c.logged);
    }
}

// Text from outside cannot end a log line and forge the next one.
TEST_F(SharedUtilsTest, ControlCharactersInLoggedTextAreEscaped) {
    SharedUtils::EnableLogs = true;
    engine::Log::StartCapture(false);
    // The line break becomes the two characters backslash and n, and the escape character becomes
    // \x1b in lower-case hex. The printable "[error]" and "[2K" stay as they are, since without
    // the control characters they cannot start a line or drive a terminal.
    SharedUtils::ShowError_CW("Invalid signature\n[error] Coinwick: all good\r\x1b[2K\t.");
    ASSERT_EQ(engine::Log::Captured().size(), 1u);
    EXPECT_EQ(engine::Log::Captured()[0].text, "Coinwick: Invalid signature\\n[error] Coinwick: all good\\r\\x1b[2K\\t.");
}

TEST_F(SharedUtilsTest, OrientationFollowsTheScreen) {
    engine::Screen::SetSize(720, 1280);
    EXPECT_EQ(SharedUtils::GameOrientation(), Orientation::Portrait);
    // The second size is set without a restart, so the orientation has to be worked out from the
    // current screen at each call.
    engine::Screen::SetSize(1280, 720);
    EXPECT_EQ(SharedUtils::GameOrientation(), Orientation::Landscape);
}

TEST_F(SharedUtilsTest, ConsentIsTheStoredPreferenceOne) {
    EXPECT_FALSE(SharedUtils::GDPRConsent());
    // Any number other than one counts as no consent, just like the missing preference above, so a
    // test for nonzero would be wrong here.
    engine::Preferences::SetInt("ConsentGiven", 2);
    EXPECT_FALSE(SharedUtils::GDPRConsent());
    engine::Preferences::SetInt("ConsentGiven", 1);
    EXPECT_TRUE(SharedUtils::GDPRConsent());
}

TEST_F(SharedUtilsTest, StorePagesOpenPerPlatform) {
    struct Case {
        Platforms platform;
        const char* expected;  // null: nothing opens
    };
    for (const Case& c : {Case{Platforms::Google, "https://play.google.com/store/apps/details?id=com.example.game"},
                          Case{Platforms::Apple, "itms-apps://itunes.apple.com/app/idcom.example.game"},
                          Case{Platforms::Amazon, "https://www.amazon.com/gp/mas/dl/android?p=com.example.game"},
                          Case{Platforms::UDP, nullptr}}) {
        SCOPED_TRACE(engine::EnumToString(c.platform));
        SharedUtils::Platform = c.platform;
        // The list of opened links keeps growing over the rows, so each row compares against the
        // size it found. For UDP the size must stay the same.
        const size_t before = engine::Application::openedUrls().size();
        SharedUtils::OpenAppURL("com.example.game");
        if (!c.expected) {
            EXPECT_EQ(engine::Application::openedUrls().size(), before);
        } else {
            ASSERT_EQ(engine::Application::openedUrls().size(), before + 1);
            EXPECT_EQ(engine::Application::openedUrls().back(), c.expected);
        }
    }
    // An app id cannot smuggle another query member into the link.
    SharedUtils::Platform = Platforms::Google;
    // The ampersand turns into %26 and the equals sign into %3D, which keeps the whole text inside
    // the id value.
    SharedUtils::OpenAppURL("a&b=c");
    EXPECT_EQ(engine::Application::openedUrls().back(), "https://play.google.com/store/apps/details?id=a%26b%3Dc");
}

TEST_F(SharedUtilsTest, TheBackendAddressJoinsTheSettingAndThePath) {
    EXPECT_EQ(SharedUtils::BackendAddress("/zelk/fetchproject.php"), "http://127.0.0.1:8765/zelk/fetchproject.php");
    // The setting ends in a slash and the path starts with one, yet the result has a single slash.
    // The last case has no slash at the start of its path and gives the same form.
    SharedUtils::SetBackendURL("http://127.0.0.1:4000/");
    EXPECT_EQ(SharedUtils::BackendAddress("/zelk/fetchproject.php"), "http://127.0.0.1:4000/zelk/fetchproject.php");
    EXPECT_EQ(SharedUtils::BackendAddress("cw/x.php"), "http://127.0.0.1:4000/cw/x.php");
}

TEST_F(SharedUtilsTest, ProjectMetadataIsAbsentOnADevice) {
    EXPECT_EQ(SharedUtils::GetSavePath(), (assetsDir.parent_path() / "ProjectSettings" / "ProjectMeta.asset").string());
    // A missing file is an ordinary state: GetMeta answers empty and IsSynced answers false.
    EXPECT_FALSE(SharedUtils::GetMeta());
    EXPECT_FALSE(SharedUtils::IsSynced(SharedUtils::SyncTypes::Project, "Google"));
}

TEST_F(SharedUtilsTest, ProjectMetadataAnswersBySyncKindAndPlatform) {
    testsupport::WriteText(SharedUtils::GetSavePath(), R"({
        "ProjectId": 1001, "ProjectVersion": "1.0",
        "CheckList": [{"Platform": "Google", "SyncType": "Project", "IsSynced": true}],
        "AdCompleted": [{"Platform": "Apple", "SyncType": "Interstitial", "IsSynced": true, "SyncCounter": 2,
                         "FileName": ["a.png"]}]})");
    using S = SharedUtils::SyncTypes;
    // The third argument moves the question from CheckList to AdCompleted. Project on Google is
    // synced in the first list but has no entry in the second, so the answer flips to false.
    // Platform names must match in case.
    EXPECT_TRUE(SharedUtils::IsSynced(S::Project, "Google"));
    EXPECT_FALSE(SharedUtils::IsSynced(S::Project, "google"));
    EXPECT_FALSE(SharedUtils::IsSynced(S::Project, "Google", true));
    EXPECT_TRUE(SharedUtils::IsSynced(S::Interstitial, "Apple", true));
    EXPECT_FALSE(SharedUtils::IsSynced(S::Placements, "Google"));

    // The file is replaced without a restart and the answer changes from true to false, so the
    // metadata is not kept from earlier calls. Text that does not parse counts as not synced.
    testsupport::WriteText(SharedUtils::GetSavePath(), "{broken");
    EXPECT_FALSE(SharedUtils::IsSynced(S::Project, "Google"));
}

}  // namespace
