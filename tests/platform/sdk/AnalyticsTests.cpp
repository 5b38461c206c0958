#include "platform/sdk/StandInAnalytics.h"
#include "platform/sdk/StandInAttribution.h"
#include "platform/sdk/StandInSocialSettings.h"

#include <gtest/gtest.h>

namespace {

using sdk::ProgressionStatus;

// What the mediation settings and the analytics component do: keys in, start, events.
TEST(AnalyticsTest, KeysThenInitializeThenEvents) {
    sdk::Journal journal;
    sdk::StandInAnalytics analytics(journal);
    analytics.AddDesignEvent("early:event");  // before the start: dropped
    // The positions in this list are the indices SetPlatformKeys takes: 0 for Android, 1 for iOS.
    EXPECT_EQ(analytics.ConfiguredPlatforms(), (std::vector<std::string>{"Android", "iOS"}));
    analytics.SetPlatformKeys(0, "gamekey-google", "secret-google");
    analytics.SetPlatformKeys(1, "gamekey-apple", "secret-apple");
    analytics.Initialize();
    ASSERT_TRUE(analytics.initialized());
    analytics.AddProgressionEvent(ProgressionStatus::Start, "7");
    analytics.AddProgressionEvent(ProgressionStatus::Start, "GamePlay", "7");
    analytics.AddProgressionEvent(ProgressionStatus::Fail, "3");
    analytics.AddDesignEvent("MarloAds:Clicked:Amazon:INTERSTITIALVIDEO:Pebble Kart");

    const auto& e = journal.entries();
    // Entry 0 is the early event, 1 and 2 the keys, 3 the start and 4 to 7 the events. The count
    // is asserted first because the lines below index up to 7.
    ASSERT_EQ(e.size(), 8u);
    EXPECT_EQ(e[0]["dropped"], "not initialised");
    EXPECT_EQ(e[3]["call"], "Initialize");
    EXPECT_EQ(e[3]["platform"], "Android");
    EXPECT_EQ(e[3]["gameKey"], sdk::Journal::Redact("gamekey-google"));
    EXPECT_EQ(e[4]["status"], "Start");
    EXPECT_EQ(e[4]["progression"], engine::Json::array({"7"}));
    EXPECT_EQ(e[5]["progression"], engine::Json::array({"GamePlay", "7"}));
    EXPECT_EQ(e[6]["status"], "Fail");
    EXPECT_EQ(e[7]["eventId"], "MarloAds:Clicked:Amazon:INTERSTITIALVIDEO:Pebble Kart");
    for (size_t i = 4; i < e.size(); ++i) EXPECT_FALSE(e[i].contains("dropped")) << e[i];
    // Searches the full text of each entry, so a key leaking through any field is found, including
    // those of the platform that was not started.
    for (const auto& entry : e)
        for (const char* secret : {"gamekey-google", "secret-google", "gamekey-apple", "secret-apple"})
            EXPECT_EQ(entry.dump().find(secret), std::string::npos) << entry;
}

TEST(AnalyticsTest, WithoutKeysItDoesNotStart) {
    sdk::Journal journal;
    sdk::StandInAnalytics analytics(journal);
    analytics.Initialize();
    EXPECT_FALSE(analytics.initialized());
    // The failed start is still journalled, with `started` false.
    EXPECT_EQ(journal.entries()[0]["started"], false);
}

TEST(AnalyticsTest, MalformedEventsAreDropped) {
    sdk::Journal journal;
    sdk::StandInAnalytics analytics(journal);
    // Keys for platform 0 are enough to start, so what is dropped below is dropped for its form.
    analytics.SetPlatformKeys(0, "g", "s");
    analytics.Initialize();
    // An id has one to five parts separated by colons, none of them empty. "a:b:c:d:e" just fits,
    // a sixth part is too many, and "a::b", ":a" and "a:" each have an empty part.
    struct Case {
        std::string id;
        bool accepted;
    } designs[] = {{"one", true}, {"a:b:c:d:e", true}, {"a:b:c:d:e:f", false}, {"a::b", false}, {":a", false},
                   {"a:", false}, {"", false}};
    for (const auto& c : designs) {
        analytics.AddDesignEvent(c.id);
        // The latest entry belongs to the call just made, because dropped events are journalled
        // too.
        EXPECT_EQ(!journal.entries().back().contains("dropped"), c.accepted) << c.id;
    }
    analytics.AddProgressionEvent(ProgressionStatus::Complete, "");
    EXPECT_TRUE(journal.entries().back().contains("dropped"));
    // The parts must be filled from the left: a third part after an empty second is dropped, while
    // "w", "x", "y" passes.
    analytics.AddProgressionEvent(ProgressionStatus::Complete, "w", "", "x");
    EXPECT_TRUE(journal.entries().back().contains("dropped"));
    analytics.AddProgressionEvent(ProgressionStatus::Complete, "w", "x", "y");
    EXPECT_FALSE(journal.entries().back().contains("dropped"));
}

TEST(AttributionTest, ConnectionsAreJournalledWithoutTheKey) {
    sdk::Journal journal;
    sdk::StandInAttribution attribution(journal);
    const std::string key = "Q7K2M9X4B1N8V5C3Z6L0P2R7T9W4Y1H8";
    attribution.Connect(key);
    attribution.Connect(key);  // on resume
    // Counts calls, not different keys, so connecting again with the same key makes two.
    EXPECT_EQ(attribution.connections(), 2);
    ASSERT_EQ(journal.entries().size(), 2u);
    EXPECT_EQ(journal.entries()[0]["apiKey"], sdk::Journal::Redact(key));
    EXPECT_EQ(journal.entries()[0].dump().find(key), std::string::npos);
}

TEST(SocialSettingsTest, SlotsGrowAsSet) {
    sdk::Journal journal;
    sdk::StandInSocialSettings social(journal);
    social.SetAppLabel(0, "Zelkora Delivery");
    social.SetAppId(0, "100000000001001");
    // Setting slot 2 while just slot 0 exists fills slot 1 with an empty string. Labels and ids
    // grow separately, so the label list stays at one entry.
    social.SetAppId(2, "third");
    EXPECT_EQ(social.AppLabels(), (std::vector<std::string>{"Zelkora Delivery"}));
    EXPECT_EQ(social.AppIds(), (std::vector<std::string>{"100000000001001", "", "third"}));
    EXPECT_EQ(journal.Names(), (std::vector<std::string>{"social.SetAppLabel", "social.SetAppId", "social.SetAppId"}));
}

}  // namespace
