// The mediation settings: the authored record, and how the back end's ad ids replace it.
#include "monetisation/CWSettings.h"

#include <filesystem>
#include <fstream>

#include "platform/engine/core/Application.h"
#include "platform/engine/core/Json.h"
#include "tests/monetisation/MonetisationFixture.h"

namespace {

using Marlowood::Shared::Brands;
using Marlowood::Shared::Platforms;
using Marlowood::Tessel::AdIdData;
using Marlowood::Tessel::BannerData;
using Marlowood::Tessel::BannerSizes;
using Marlowood::Tessel::CWSettings;

// Each test reads the shared CWSettings instance, which is filled from a JSON resource below
// AssetsDir and then overwritten by back end data or by explicit keys. The derived fixtures change
// the input instead of the settings: two override AssetsDir to remove or alter the resource, and
// one edits the back end catalogue so that the result can be followed through a real start-up.
// Because the instance is shared, a test that needs the authored values again must call
// ResetInstance first.
class CWSettingsTest : public montest::MonetisationTest {};

TEST_F(CWSettingsTest, AuthoredRecordLoads) {
    const CWSettings& s = CWSettings::Instance();
    EXPECT_EQ(s.Brand, Brands::Oakhollow);
    EXPECT_EQ(s.Platform, Platforms::Google);
    EXPECT_FLOAT_EQ(CWSettings::GetAdTimer(), 30.0f);
    EXPECT_FALSE(CWSettings::GetMediationKey_Google().empty());
    EXPECT_EQ(CWSettings::GetAttributionKey().size(), 32u);
    for (Brands b : {Brands::Oakhollow, Brands::Pebblecrest, Brands::Mistvale, Brands::Ferngate})
        EXPECT_EQ(CWSettings::GetPrivacyPolicyURL(b).rfind("https://", 0), 0u) << engine::EnumToString(b);
}

// Points at a folder that nothing here creates. An override is needed because the base SetUp
// already touches the settings instance through ConfigureApp, before a test body could change the
// path.
class CWSettingsWithoutResourceTest : public CWSettingsTest {
protected:
    std::string AssetsDir() override { return (dataDir / "no-assets").string(); }
};

TEST_F(CWSettingsWithoutResourceTest, MissingResourceGivesTheDefaults) {
    const CWSettings& s = CWSettings::Instance();
    EXPECT_FLOAT_EQ(s.AdDelay, 30.0f);
    EXPECT_TRUE(s.MEDKEY_Google.empty());
    EXPECT_EQ(s.BannerSize, BannerSizes::SMART);
    EXPECT_EQ(s.BannerPosition, sdk::BannerPosition::Bottom);
    EXPECT_FALSE(s.enableIconAd);
    EXPECT_FALSE(s.enableBannerAd);
    // Icon and banner are off by default while these five formats are on, so a missing resource
    // still leaves most ad formats enabled.
    EXPECT_TRUE(s.enableInterstitialAd && s.enableIntersitialVideoAd && s.enableVideoAd && s.enableNativeAd &&
                s.enableNativeVideoAd);
    EXPECT_FALSE(s.Validation);
}

// The shipped record with one value that does not read.
class CWSettingsOneBadMemberTest : public CWSettingsTest {
protected:
    // Builds a private assets folder holding just this one record. The shipped file is read afresh
    // on each call and never written to, so repeated calls give the same altered copy.
    std::string AssetsDir() override {
        const std::filesystem::path own = dataDir / "assets";
        std::ifstream in(std::string(ZELK_ASSETS_DIR) + "/Marlowood/Tessel/CWSettings.json");
        engine::Json record = engine::Json::parse(in);
        // The file stays valid JSON and only the enum text is unknown, so the failure lies in
        // reading one member and not in parsing the record.
        record["BannerSize"] = "GIGANTIC";
        testsupport::WriteText(own / "Marlowood/Tessel/CWSettings.json", record.dump());
        return own.string();
    }
};

TEST_F(CWSettingsOneBadMemberTest, KeepsEveryOtherAuthoredValue) {
    const CWSettings& s = CWSettings::Instance();
    EXPECT_EQ(s.BannerSize, BannerSizes::SMART);  // the default
    EXPECT_FALSE(CWSettings::GetMediationKey_Google().empty());
    EXPECT_EQ(CWSettings::GetAttributionKey().size(), 32u);
    // The line is logged once, for the bad member; the check after it rules out the other path,
    // where the whole record is dropped in favour of the defaults.
    EXPECT_EQ(LoggedCount("member BannerSize is not readable"), 1);
    EXPECT_FALSE(Logged("missing or unreadable; using the defaults"));
}

TEST_F(CWSettingsTest, ServerIdsReplaceTheAuthoredOnesPerPlatform) {
    // The first list holds platform, banner size and banner position as numbers; the second holds
    // platform, network and id. Google's pair 1, 1 becomes LARGE and Top below. The unknown
    // network and the Windows platform are there to show that unmatched entries are skipped.
    CWSettings::SetMediationDataFromServer({{"Google", 1, 1}, {"Apple", 3, 2}, {"UDP", 2, 1}},
                                           {{"Google", "ISKey", "  gkey \t"},
                                            {"Google", "AdmobAppId", "g-admob"},
                                            {"Google", "FBAppId", "fb-google"},
                                            {"Apple", "FBAppId", "fb-apple"},
                                            {"Google", "FPGameId", "fp-g"},
                                            {"Google", "FPAPIKey", "fp-g-key"},
                                            {"Google", "GAGameKey", "ga-g"},
                                            {"Google", "GASecretKey", "ga-g-secret"},
                                            {"Apple", "ISKey", "akey"},
                                            {"Apple", "GAGameKey", "ga-a"},
                                            {"Apple", "GASecretKey", "ga-a-secret"},
                                            {"UDP", "ISKey", "udpkey"},
                                            {"UDP", "AdmobAppId", "udp-admob"},
                                            {"Google", "Unknown", "ignored"},
                                            {"Windows", "ISKey", "ignored"}});
    const CWSettings& s = CWSettings::Instance();
    EXPECT_EQ(s.MEDKEY_Google, "gkey");  // trimmed
    EXPECT_EQ(s.MEDKEY_Apple, "akey");
    EXPECT_EQ(s.MEDKEY_Amazon, "udpkey");  // UDP ids go to the Amazon group
    EXPECT_EQ(s.AdmobIDs_Google.AppID, "g-admob");
    EXPECT_EQ(s.AdmobIDs_Amazon.AppID, "udp-admob");
    // Apple has no AdmobAppId entry in the reply, so its id ends up empty and does not keep an
    // authored value.
    EXPECT_EQ(s.AdmobIDs_Apple.AppID, "");
    // A single field serves all platforms, so fb-google is replaced by fb-apple.
    EXPECT_EQ(s.Facebook_AppID, "fb-apple");  // the last non-empty one
    EXPECT_EQ(s.FramePlay_GameID, "fp-g");
    EXPECT_EQ(s.FramePlay_APIKey, "fp-g-key");
    EXPECT_EQ(s.GameAnalyticsIDs_Google.GameKey, "ga-g");
    EXPECT_EQ(s.GameAnalyticsIDs_Apple.SecretKey, "ga-a-secret");
    // Google build: the Google banner entry; the UDP one is ignored.
    EXPECT_EQ(s.BannerSize, BannerSizes::LARGE);
    EXPECT_EQ(s.BannerPosition, sdk::BannerPosition::Top);
    EXPECT_EQ(CWSettings::GetBannerSize(), sdk::BannerSize::Large);
    // The outside SDKs' own settings.
    EXPECT_EQ(montest::AnalyticsKeys(0), std::make_pair(montest::Redacted("ga-g"), montest::Redacted("ga-g-secret")));
    // The recorded keys are kept in redacted form, so the expected text goes through the same
    // function. Index 0 holds the Google pair and index 1 the Apple pair.
    EXPECT_EQ(montest::AnalyticsKeys(1), std::make_pair(montest::Redacted("ga-a"), montest::Redacted("ga-a-secret")));
    // Must stop the test when the list is empty, since the next lines read element 0.
    ASSERT_FALSE(montest::SocialAppIds().empty());
    EXPECT_EQ(montest::SocialAppIds()[0], "fb-apple");
    EXPECT_EQ(montest::SocialAppLabels()[0], engine::Application::productName());
}

TEST_F(CWSettingsTest, WhatTheReplyLacksBecomesEmpty) {
    // The reply speaks only of Apple while the build is Google. The Google key and AdMob id are
    // therefore cleared, and the banner values fall to 0, instead of the authored ones being kept.
    CWSettings::SetMediationDataFromServer({{"Apple", 3, 2}}, {{"Apple", "ISKey", "akey"}});
    const CWSettings& s = CWSettings::Instance();
    EXPECT_EQ(s.MEDKEY_Google, "");
    EXPECT_EQ(s.AdmobIDs_Google.AppID, "");
    EXPECT_EQ(static_cast<int>(s.BannerSize), 0);
    EXPECT_EQ(static_cast<int>(s.BannerPosition), 0);
    // The stored size 0 still maps to a usable SDK size.
    EXPECT_EQ(CWSettings::GetBannerSize(), sdk::BannerSize::Smart);
}

TEST_F(CWSettingsTest, BannerValuesFollowTheBuildPlatform) {
    struct Case {
        Platforms platform;
        BannerSizes size;
        int position;
    };
    const Case cases[] = {{Platforms::Google, BannerSizes::LARGE, 1},
                          {Platforms::Apple, BannerSizes::BANNER, 2},
                          {Platforms::Amazon, BannerSizes::RECTANGLE, 1},
                          {Platforms::UDP, BannerSizes::SMART, 2}};  // UDP keeps the authored values
    for (const Case& c : cases) {
        SCOPED_TRACE(engine::EnumToString(c.platform));
        // Reloads the authored values for each row. Without it the UDP row, which must keep them,
        // would still see the RECTANGLE and position 1 left by the Amazon row.
        CWSettings::ResetInstance();
        // Has to come before the reply is applied, because the platform decides which banner entry
        // is taken.
        CWSettings::SetPlatform(c.platform);
        // The UDP entry 3, 1 would give BANNER and position 1 if it were used, so the expected
        // SMART and 2 prove that it is ignored.
        CWSettings::SetMediationDataFromServer({{"Google", 1, 1}, {"Apple", 3, 2}, {"Amazon", 2, 1}, {"UDP", 3, 1}}, {});
        EXPECT_EQ(CWSettings::Instance().BannerSize, c.size);
        EXPECT_EQ(static_cast<int>(CWSettings::Instance().BannerPosition), c.position);
    }
}

TEST_F(CWSettingsTest, AdmobAppIdByPlatform) {
    CWSettings& s = CWSettings::Instance();
    s.AdmobIDs_Google.AppID = "g";
    s.AdmobIDs_Apple.AppID = "a";
    s.AdmobIDs_Amazon.AppID = "z";
    // The three distinct letters reveal which group was read: an Amazon build takes the Google id
    // and not its own "z", and UDP gets an empty id.
    const std::pair<Platforms, const char*> cases[] = {
        {Platforms::Google, "g"}, {Platforms::Amazon, "g"}, {Platforms::Apple, "a"}, {Platforms::UDP, ""}};
    for (const auto& [platform, expected] : cases) {
        CWSettings::SetPlatform(platform);
        EXPECT_EQ(CWSettings::GetAdmobAppID(), expected) << engine::EnumToString(platform);
    }
}

TEST_F(CWSettingsTest, OverrideMediationKeysByPlatformText) {
    // Here the UDP entry matches no group. It comes last, yet Amazon keeps k-amazon, unlike server
    // ids, where UDP fills the Amazon group.
    CWSettings::OverrideMediationKeys({{"k-google", "Google"}, {"k-amazon", "Amazon"}, {"k-apple", "Apple"}, {"k-x", "UDP"}});
    EXPECT_EQ(CWSettings::Instance().MEDKEY_Google, "k-google");
    EXPECT_EQ(CWSettings::Instance().MEDKEY_Amazon, "k-amazon");
    EXPECT_EQ(CWSettings::Instance().MEDKEY_Apple, "k-apple");
}

// The whole road through the back end: a reply with no key for the platform leaves the SDK
// unstarted.
class CWSettingsNoKeyTest : public CWSettingsTest {
protected:
    // Runs before the server starts, so the back end never holds the removed key. Project 1001 is
    // the ProjectID that ConfigureApp sets, and only the entry matching both platform and network
    // goes; the rest of the reply stays as it was.
    void AdjustCatalog(backend::Catalog& catalog) override {
        auto& ids = catalog.adIds[1001].adIds;
        backend::Json kept = backend::Json::array();
        for (const auto& entry : ids)
            if (!(entry["Platform"] == "Google" && entry["Network"] == "ISKey")) kept.push_back(entry);
        ids = kept;
    }
};

TEST_F(CWSettingsNoKeyTest, ReplyWithoutAKeyForThePlatformLeavesTheSdkUnstarted) {
    // StartedTessel waits for the analytics component and not for IsInitialized, so it returns
    // normally even though the SDK never starts.
    auto* tessel = StartedTessel();
    // The authored key is not a fallback here: the reply was readable, so what it lacks was
    // cleared.
    EXPECT_EQ(CWSettings::GetMediationKey_Google(), "");
    EXPECT_FALSE(tessel->IsInitialized);
    EXPECT_TRUE(Logged("Mediation key is empty. Aborting initialization !"));
    EXPECT_EQ(montest::SdkCount("Init"), 0);
    // Cross-promotion and analytics start all the same.
    EXPECT_NE(tessel->CrossPromo(), nullptr);
    EXPECT_NE(tessel->GameAnalytics(), nullptr);
}

}  // namespace
