// The "Data" list wrapper of back-end replies.
#include "kit/core/JsonHelper.h"

#include <gtest/gtest.h>

#include "kit/core/AdPlacements.h"

namespace {

using Marlowood::Zelkora::AdPlacementsServer;
namespace JsonHelper = Marlowood::Shared::JsonHelper;

// Checks both directions between a list of records and a JSON object whose "Data" member holds the
// array. TryFromJson reports success and a reason, FromJson gives an empty list on failure, and
// ToJson writes text that FromJson reads back.
TEST(JsonHelper, ReadsTheDataArrayMatchingMembersByName) {
    auto records = JsonHelper::FromJson<AdPlacementsServer>(
        R"({"Data":[{"Placement":"MainMenu","PlacementType":"Network","Use":1},{"Use":0,"Extra":true},{}]})");
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].Placement, "MainMenu");
    EXPECT_EQ(records[0].PlacementType, "Network");
    EXPECT_EQ(records[0].Use, 1);
    // Members missing from the text keep an empty string or zero, and unknown ones such as "Extra"
    // are ignored.
    EXPECT_EQ(records[1].Placement, "");
    EXPECT_EQ(records[1].Use, 0);
    EXPECT_EQ(records[2].Use, 0);
}

TEST(JsonHelper, AnEmptyDataArrayIsAnEmptyList) {
    // Starts with one entry so that the test sees the old content replaced by the empty array.
    std::vector<AdPlacementsServer> out{AdPlacementsServer("x", "y", 1)};
    EXPECT_TRUE(JsonHelper::TryFromJson(R"({"Data":[]})", out));
    EXPECT_TRUE(out.empty());
}

TEST(JsonHelper, RejectsWhatIsNotTheWrapper) {
    // The member name is case-sensitive, its value must be an array, and one wrong element or
    // field type refuses the whole text.
    for (const char* text :
         {"", "not json", "[]", R"({"data":[]})", R"({"Data":{}})", R"({"Data":[1]})", R"({"Data":[{"Use":"on"}]})"}) {
        SCOPED_TRACE(text);
        std::vector<AdPlacementsServer> out;
        std::string why;
        EXPECT_FALSE(JsonHelper::TryFromJson(text, out, &why));
        EXPECT_TRUE(out.empty());
        EXPECT_FALSE(why.empty());
        EXPECT_TRUE(JsonHelper::FromJson<AdPlacementsServer>(text).empty());
    }
}

TEST(JsonHelper, WritesTheWrapperCompactOrIndentedAndReadsItBack) {
    std::vector<AdPlacementsServer> list{AdPlacementsServer("LevelFailed", "Both", 1)};
    EXPECT_EQ(JsonHelper::ToJson(list), R"({"Data":[{"Placement":"LevelFailed","PlacementType":"Both","Use":1}]})");
    EXPECT_EQ(JsonHelper::ToJson(std::vector<AdPlacementsServer>{}), R"({"Data":[]})");
    const std::string pretty = JsonHelper::ToJson(list, true);
    // The indented form uses four spaces per level.
    EXPECT_NE(pretty.find("\n    \"Data\""), std::string::npos);
    auto back = JsonHelper::FromJson<AdPlacementsServer>(pretty);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].Placement, "LevelFailed");
}

}  // namespace
