// A project settings record read for a new project.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "server/console/SettingsRecord.h"

namespace console {
namespace {

// Reads the game's own settings record from the assets and passes it to ReadSettingsRecord, first
// as it is and then with one member replaced at a time. Reasons are added to a list the caller
// owns, and an empty list means the record was accepted. The broken records are made from the same
// file, so it has to stay valid, and a change to its values must be carried into the first test.
// If the file cannot be opened, the text returned is empty.
std::string GameRecord() {
    std::ifstream in(std::string(ZELK_ASSETS_DIR) + "/Marlowood/Zelkora/ZelkSettings.json");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(ConsoleSettingsRecord, TheGamesOwnRecordIsAccepted) {
    std::vector<std::string> problems;
    SettingsRecord r = ReadSettingsRecord(GameRecord(), problems);
    // The message is evaluated only when the expectation fails, so front() is never called on an
    // empty list.
    EXPECT_TRUE(problems.empty()) << problems.front();
    EXPECT_EQ(r.projectId, 1001);
    EXPECT_EQ(r.name, "Zelkora Delivery");
    EXPECT_EQ(r.bundleId, "com.marlowood.zelkora");
    EXPECT_EQ(r.promoTexts.size(), 3u);
    // The dumped text is compared, so this fixes the order of the overrides as well as their
    // values and types.
    EXPECT_EQ(r.overrides.dump(),
              R"({"TestAds":true,"ShowAds":true,"ShowCrossPromo":true,"EnableLog":false,"CampaignType":0,"CampaignOverride":3})");
    // The sixth placement is read next, so a shorter list has to stop the test here.
    ASSERT_EQ(r.placements.size(), 6u);
    EXPECT_EQ(r.placements[5].placement, "LevelFailed");
    // A record writes Use as true or false, as the Shop row below does, and it is read into a
    // number.
    EXPECT_EQ(r.placements[5].use, 1);
}

TEST(ConsoleSettingsRecord, BrokenRecordsAreRefusedWithEveryReason) {
    // Parses the valid record anew for each call and replaces one member, so a row differs from an
    // accepted record in that member alone.
    auto with = [](const char* key, nlohmann::ordered_json value) {
        auto doc = nlohmann::ordered_json::parse(GameRecord());
        doc[key] = value;
        return doc.dump();
    };
    struct Case {
        std::string record;
        const char* reasonHas;
    };
    // "[1,2]" is valid JSON but no object, so it gets the same reason as text that does not parse.
    // The last row is 300 * 1024 = 307200 spaces, over the cap of 262144 bytes. It is no JSON
    // either, but the reason has to be the size.
    const Case cases[] = {
        {"not json", "not a JSON object"},
        {"[1,2]", "not a JSON object"},
        {with("UserSignature", "short"), "UserSignature: a signature has 35 to 55"},
        {with("UserSignature", 12), "UserSignature is not text"},
        {with("ProjectID", -1), "ProjectID"},
        {with("ProjectID", "1001"), "ProjectID"},
        {with("BundleIdentifier", "zelkora"), "BundleIdentifier"},
        {with("AppleID", "id1000001001"), "AppleID"},
        {with("Platform", "Steam"), "Platform"},
        {with("Icon", "../secret.png"), "Icon: a file name holds no path"},
        {with("VideoAds", {"ok.mp4", "a/b.mp4"}), "VideoAds: a file name holds no path"},
        {with("PromoText_2", "Sorry, nothing"), "\"sorry\""},
        {with("PromoText_1", std::string(300, 'x')), "PromoText_1 is 300 bytes"},
        {with("ProjectName", "Tab\there"), "control character"},
        {with("EnableAdvertisements", "yes"), "EnableAdvertisements is not true or false"},
        {with("CampaignType", "Everything"), "CampaignType is not a campaign kind"},
        {with("AdPlacement", nlohmann::ordered_json::parse(R"([{"Use":true,"PlacementName":"Shop","PlacementType":"Network"}])")),
         "no placement is named Shop"},
        {std::string(300 * 1024, ' '), "at most 256 KiB"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> problems;
        ReadSettingsRecord(c.record, problems);
        bool found = false;
        // One broken member may give several reasons, so any of them may hold the text.
        for (const auto& p : problems) found = found || p.find(c.reasonHas) != std::string::npos;
        EXPECT_TRUE(found) << c.record.substr(0, 60) << " wants " << c.reasonHas << "; got "
                           << (problems.empty() ? "nothing" : problems.front());
    }
}

}  // namespace
}  // namespace console
