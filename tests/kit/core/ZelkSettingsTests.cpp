// The project settings: defaults, the authored record, per-platform links, placements and
// the overrides the project sync applies.
#include "kit/core/ZelkSettings.h"

#include <gtest/gtest.h>

#include "kit/core/SharedUtils.h"
#include "platform/engine/core/JsonRecord.h"
#include "platform/engine/core/Resources.h"
#include "tests/kit/core/KitFixture.h"

namespace {

using Marlowood::Shared::PlacementNames;
using Marlowood::Shared::PlacementTypes;
using Marlowood::Shared::Platforms;
using Marlowood::Shared::SharedUtils;
using Marlowood::Zelkora::AdPlacements;
using Marlowood::Zelkora::CampaignType;
using Marlowood::Zelkora::ZelkSettings;

using SettingsWithoutResource = kittest::OwnAssetsTest;

// No record exists in this fixture's assets, so the values checked here are the ones a settings
// object has before anything is loaded.
TEST_F(SettingsWithoutResource, UsesTheDefaultsSilently) {
    EXPECT_EQ(ZelkSettings::GetPlayableLevels(), 10);
    EXPECT_FLOAT_EQ(ZelkSettings::GetPauseTimeScale(), 0.01f);
    EXPECT_FLOAT_EQ(ZelkSettings::GetDefaultTimeScale(), 1.0f);
    EXPECT_EQ(ZelkSettings::GetTotalPlayers(), 3);
    EXPECT_EQ(ZelkSettings::GetRateUsURL(), "Not Fetched");
    EXPECT_EQ(ZelkSettings::GetMoreGamesURL(), "Not Fetched");
    EXPECT_FALSE(ZelkSettings::IsAdvertisementsEnabled());
    EXPECT_FALSE(ZelkSettings::IsCrossPromoEnabled());
    EXPECT_TRUE(ZelkSettings::EnableFadeTransition());
    EXPECT_TRUE(ZelkSettings::GetLockPlayers());
    EXPECT_EQ(ZelkSettings::GetProjectID(), 0);
    // A placement that is not in the list comes back as an empty result, so callers must test it
    // before reading its members.
    EXPECT_FALSE(ZelkSettings::GetPlacementByName(PlacementNames::MainMenu));
    EXPECT_EQ(ZelkSettings::Instance().GetCampaignType(), CampaignType::LocalCampaign);
    EXPECT_EQ(ZelkSettings::Instance().GetReceiveUniversalAds(), CampaignType::UniversalCampaign);
    EXPECT_EQ(ZelkSettings::Instance().BackendURL, ZelkSettings::DefaultBackendURL);
    // Both calls must give the same object, because the tests and the overrides change settings
    // through this reference and later getters have to see those changes.
    EXPECT_EQ(&ZelkSettings::Instance(), &ZelkSettings::Instance());
    // A missing record is not worth a log line, unlike one that is present but cannot be used, as
    // in the next test.
    EXPECT_TRUE(LinesWith("ZelkSettings").empty()) << AllLog();
}

TEST_F(SettingsWithoutResource, ARecordThatIsNoObjectFallsBackToTheDefaults) {
    // The text is valid JSON, but its outermost value is an array. The 4 inside it is not picked
    // up, and the default of 10 stays. The file is written before the settings are first used,
    // since that is when the record is read.
    testsupport::WriteText(assetsDir / "Marlowood/Zelkora/ZelkSettings.json", R"([{"PlayableLevels": 4}])");
    EXPECT_EQ(ZelkSettings::GetPlayableLevels(), 10);
    EXPECT_EQ(ZelkSettings::GetProjectID(), 0);
    EXPECT_FALSE(LinesWith("not a settings record").empty()) << AllLog();
}

TEST_F(SettingsWithoutResource, MembersThatDoNotReadKeepTheirDefaultsAndTheRestIsTaken) {
    // Members are read one by one, so a fault costs just its own member. Windows is no enumerator
    // of Platforms, and "three" is text where a number belongs. The placement list starts with a
    // good MainMenu entry and still ends up empty.
    testsupport::WriteText(assetsDir / "Marlowood/Zelkora/ZelkSettings.json", R"({
        "ProjectID": 1001, "UserSignature": "SIG", "EnableAdvertisements": true, "PlayableLevels": 4,
        "Platform": "Windows", "TotalPlayers": "three",
        "AdPlacement": [{"Use": true, "PlacementName": "MainMenu", "PlacementType": "Network"},
                        {"Use": true, "PlacementName": "Settings", "PlacementType": "Network"},
                        {"Use": true, "PlacementName": "Shop", "PlacementType": "Both"}]})");
    const ZelkSettings& s = ZelkSettings::Instance();
    EXPECT_EQ(s.ProjectID, 1001);
    EXPECT_EQ(s.UserSignature, "SIG");
    EXPECT_TRUE(s.EnableAdvertisements);
    EXPECT_EQ(s.PlayableLevels, 4);
    // The comparison is with a newly made object instead of a fixed value, so this line keeps
    // holding if the default platform changes.
    EXPECT_EQ(s.Platform, ZelkSettings().Platform);
    EXPECT_EQ(s.TotalPlayers, 3);
    EXPECT_TRUE(s.AdPlacement.empty());  // a list with a bad entry keeps its default whole
    // Each unreadable member is reported by name exactly once, which lets whoever edits the record
    // find the faulty entry.
    for (const char* member : {"Platform", "TotalPlayers", "AdPlacement"})
        EXPECT_EQ(LinesWith(std::string("member ") + member + " is not readable").size(), 1u) << AllLog();
    EXPECT_TRUE(LinesWith("ProjectID").empty()) << AllLog();
    EXPECT_TRUE(LinesWith("not a settings record").empty()) << AllLog();
}

TEST_F(SettingsWithoutResource, ARestartForgetsWhatTheSyncChanged) {
    testsupport::WriteText(assetsDir / "Marlowood/Zelkora/ZelkSettings.json", R"({"PlayableLevels": 4})");
    // This changes the object in memory and leaves the file alone. After the restart the 4 from
    // the file is back, and advertisements are off because the record does not mention them.
    ZelkSettings::Instance().PlayableLevels = 99;
    ZelkSettings::OverrideProjectSettings(true, true, true, true, CampaignType::BrandCampaign, CampaignType::LocalCampaign);
    StartEngine();
    EXPECT_EQ(ZelkSettings::GetPlayableLevels(), 4);
    EXPECT_FALSE(ZelkSettings::IsAdvertisementsEnabled());
}

using AuthoredSettings = kittest::KitTest;

// This fixture brings the project's own record, so the numbers below must be updated together with
// that asset.
TEST_F(AuthoredSettings, LoadsTheProjectRecordFromTheAssets) {
    const ZelkSettings& s = ZelkSettings::Instance();
    EXPECT_EQ(s.ProjectID, 1001);
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // prefix test. The rest of the signature need not be repeated here.
    EXPECT_EQ(s.UserSignature.rfind("MWSIG-", 0), 0u);
    EXPECT_EQ(s.Platform, Platforms::Google);
    EXPECT_EQ(s.AdPlacement.size(), 6u);
    auto levelFailed = ZelkSettings::GetPlacementByName(PlacementNames::LevelFailed);
    ASSERT_TRUE(levelFailed);
    EXPECT_TRUE(levelFailed->Use);
    EXPECT_EQ(levelFailed->PlacementType, PlacementTypes::Network);
    // LevelSelection is a valid name but is not among the six authored placements, so the lookup
    // gives nothing.
    EXPECT_FALSE(ZelkSettings::GetPlacementByName(PlacementNames::LevelSelection));
    EXPECT_EQ(ZelkSettings::GetRateUsURL(), "https://play.google.com/store/apps/details?id=com.marlowood.zelkora");
}

using Settings = kittest::OwnAssetsTest;

TEST_F(Settings, LinksFollowThePlatform) {
    ZelkSettings& s = ZelkSettings::Instance();
    // Every link gets its own short text, so a getter that reads the wrong platform or the wrong
    // kind of link cannot pass by accident.
    s.RateUs_Google = "rg";
    s.RateUs_Apple = "ra";
    s.RateUs_Amazon = "rz";
    s.MoreGames_Google = "mg";
    s.MoreGames_Apple = "ma";
    s.MoreGames_Amazon = "mz";
    struct Case {
        Platforms platform;
        std::string rateUs;
        // Empty means that the platform has no such link, which is different from the "Not
        // Fetched" text that stands in the settings by default.
        std::optional<std::string> moreGames;
        Platforms shared;
    };
    for (const Case& c :
         {Case{Platforms::Google, "rg", "mg", Platforms::Google}, Case{Platforms::Apple, "ra", "ma", Platforms::Apple},
          Case{Platforms::Amazon, "rz", "mz", Platforms::Amazon},
          Case{Platforms::UDP, "UPD RateUs", std::nullopt, Platforms::Google}}) {
        SCOPED_TRACE(engine::EnumToString(c.platform));
        s.Platform = c.platform;
        EXPECT_EQ(ZelkSettings::GetRateUsURL(), c.rateUs);
        EXPECT_EQ(ZelkSettings::GetMoreGamesURL(), c.moreGames);
        // The shared platform is set to Amazon first, so the UDP row proves that
        // OverrideSharedData writes Google for it and does not merely leave the old value.
        SharedUtils::Platform = Platforms::Amazon;
        ZelkSettings::OverrideSharedData();
        EXPECT_EQ(SharedUtils::Platform, c.shared);
    }
}

TEST_F(Settings, TheFirstOfTwoPlacementsWithTheSameNameWins) {
    // The search passes PauseScreen and stops at the second entry, which is in use and of type
    // CrossPromo. Had the last match won, the result would be out of use and of type Both.
    ZelkSettings::OverridePlacements({AdPlacements(false, PlacementNames::PauseScreen, PlacementTypes::Network),
                                      AdPlacements(true, PlacementNames::MainMenu, PlacementTypes::CrossPromo),
                                      AdPlacements(false, PlacementNames::MainMenu, PlacementTypes::Both)});
    auto found = ZelkSettings::GetPlacementByName(PlacementNames::MainMenu);
    ASSERT_TRUE(found);
    EXPECT_TRUE(found->Use);
    EXPECT_EQ(found->PlacementType, PlacementTypes::CrossPromo);

    // A held placement does not change when the list is replaced.
    ZelkSettings::OverridePlacements({});
    EXPECT_EQ(found->PlacementType, PlacementTypes::CrossPromo);
    // The empty list replaces the old one whole and is not merged into it, so MainMenu can no
    // longer be found.
    EXPECT_FALSE(ZelkSettings::GetPlacementByName(PlacementNames::MainMenu));
}

TEST_F(Settings, ProjectOverridesReachLoggingOnlyThroughTheSharedData) {
    // The second flag is the lone false and shows up as advertisements being off. The two campaign
    // arguments differ from each other, so swapping them would be noticed below.
    ZelkSettings::OverrideProjectSettings(true, false, true, true, CampaignType::BrandCampaign, CampaignType::LocalCampaign);
    EXPECT_FALSE(ZelkSettings::IsAdvertisementsEnabled());
    EXPECT_TRUE(ZelkSettings::IsCrossPromoEnabled());
    EXPECT_TRUE(ZelkSettings::Instance().EnableTestAds);
    EXPECT_EQ(ZelkSettings::Instance().GetCampaignType(), CampaignType::BrandCampaign);
    EXPECT_EQ(ZelkSettings::Instance().GetReceiveUniversalAds(), CampaignType::LocalCampaign);
    // Logging reads the flag in SharedUtils, which is a separate copy. Changing the settings has
    // no effect on it until OverrideSharedData carries the values over, so a caller needs both
    // steps in this order.
    EXPECT_FALSE(SharedUtils::EnableLogs);
    SharedUtils::ShowMessage_Zelk("before");
    ZelkSettings::OverrideSharedData();
    EXPECT_TRUE(SharedUtils::EnableLogs);
    EXPECT_TRUE(SharedUtils::TestAds);
    SharedUtils::ShowMessage_Zelk("after");
    // The message sent while logging was off is dropped for good. It is not held back and printed
    // once logging starts.
    EXPECT_TRUE(LinesWith("before").empty());
    EXPECT_EQ(LinesWith("after").size(), 1u);
}

TEST_F(Settings, SharedDataCopiesIdentityAndStartsFromItsOwnInitialValues) {
    // The shared id starts at -1 while the settings default is 0, so the two can be told apart
    // before the first copy.
    EXPECT_EQ(SharedUtils::ProjectID, -1);
    EXPECT_EQ(SharedUtils::Brand, Marlowood::Shared::Brands::Ferngate);
    EXPECT_EQ(SharedUtils::Category, Marlowood::Shared::ProjectCategory::Arcade);
    ZelkSettings& s = ZelkSettings::Instance();
    s.ProjectID = 42;
    s.UserSignature = "sig";
    // The brand and category differ from the initial shared values checked above, so the
    // expectations below can hold only if the copy took place.
    s.Brand = Marlowood::Shared::Brands::Mistvale;
    s.Category = Marlowood::Shared::ProjectCategory::Racing;
    ZelkSettings::OverrideSharedData();
    EXPECT_EQ(SharedUtils::GetProjectId(), 42);
    EXPECT_EQ(SharedUtils::Signature, "sig");
    EXPECT_EQ(SharedUtils::Brand, Marlowood::Shared::Brands::Mistvale);
    EXPECT_EQ(SharedUtils::Category, Marlowood::Shared::ProjectCategory::Racing);
}

TEST_F(Settings, RateUsLinksAreBuiltFromTheAppIdentity) {
    // The Apple link is built from this number and the other two from the application's
    // identifier. It has to be set before SetRateUsURLs, which puts it into the link during the
    // call.
    ZelkSettings::Instance().AppleID = "123456";
    ZelkSettings::SetRateUsURLs();
    const ZelkSettings& s = ZelkSettings::Instance();
    // Only the path and the query are searched for, so the test does not depend on the start of
    // the link.
    EXPECT_NE(s.RateUs_Google.find("/store/apps/details?id=com.marlowood.zelkora"), std::string::npos);
    EXPECT_NE(s.RateUs_Amazon.find("/gp/mas/dl/android?p=com.marlowood.zelkora"), std::string::npos);
    EXPECT_NE(s.RateUs_Apple.find("/us/app/id123456"), std::string::npos);
}

TEST_F(Settings, EnumeratorsTravelByTheirExactNames) {
    ZelkSettings& s = ZelkSettings::Instance();
    s.Platform = Platforms::UDP;
    s.Category = Marlowood::Shared::ProjectCategory::RolePlaying;
    s.AdPlacement = {AdPlacements(true, PlacementNames::LevelComplete, PlacementTypes::Both)};
    // Enumerators are written as names, not numbers, so reordering an enum leaves stored records
    // readable while renaming an enumerator does not.
    engine::Json j = engine::ToJson(s);
    EXPECT_EQ(j["Platform"], "UDP");
    EXPECT_EQ(j["Category"], "RolePlaying");
    EXPECT_EQ(j["CampaignType"], "LocalCampaign");
    EXPECT_EQ(j["AdPlacement"][0]["PlacementName"], "LevelComplete");
    EXPECT_EQ(j["AdPlacement"][0]["PlacementType"], "Both");

    // Reading is strict about case: "udp" gives no value and does not fall back to some
    // enumerator.
    EXPECT_EQ(engine::EnumFromString<Platforms>("udp"), std::nullopt);
    EXPECT_EQ(engine::EnumToString(Marlowood::Shared::AdTypes::INTERSTITIALVIDEO), "INTERSTITIALVIDEO");
    // The number itself is fixed here as well, so an enumerator put in ahead of ICON that shifts
    // it would fail this line even though the names still match.
    EXPECT_EQ(static_cast<int>(Marlowood::Shared::AdTypes::ICON), 1);
    EXPECT_EQ(engine::EnumToString(Marlowood::Zelkora::SoundType::VirtualItemPurchased), "VirtualItemPurchased");
}

}  // namespace
