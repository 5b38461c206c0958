// Replies and files nested a million levels deep. The document type copies a member's value
// when the member list of its object grows, recursively, so without a limit such text runs
// the stack out while it is being read. Every reader of outside text refuses it instead.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "crosspromo/MarloAds.h"
#include "kit/core/SaveData.h"
#include "kit/core/SharedUtils.h"
#include "kit/core/Zelk_Initializer.h"
#include "kit/core/Zelk_SaveSystem.h"
#include "monetisation/CW_PrivacyConsent.h"
#include "monetisation/Tessel.h"
#include "platform/engine/core/Json.h"
#include "platform/engine/core/JsonRecord.h"
#include "platform/engine/core/Preferences.h"
#include "platform/sdk/StandInNativeServices.h"
#include "tests/kit/core/KitFixture.h"

namespace {

using Marlowood::MarloAds::MarloAds;
using Marlowood::Tessel::CW_PrivacyConsent;
using Marlowood::Tessel::EEARegionStatus;
using Marlowood::Tessel::Tessel;
using Marlowood::Zelkora::SaveData;
using Marlowood::Zelkora::Zelk_Initializer;
using Marlowood::Zelkora::Zelk_SaveSystem;

std::string Deep(size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); }
// Two megabytes: far within what the web client accepts as one reply.
const std::string kHostile = Deep(1'000'000);

TEST(JsonNesting, CountsContainersOutsideStringsAndParsingStopsPastTheLimit) {
    const struct {
        std::string text;
        size_t depth;
    } cases[] = {
        {"1", 0},
        {"[]", 1},
        {"[[]][[]]", 2},
        {R"({"a":[{"b":[]}]})", 4},
        {R"(["[[[", "\"[{"])", 1},  // brackets and an escaped quote inside strings
        {R"({"k\\":"]]"})", 1},     // an escaped backslash ends the string at the next quote
        {Deep(engine::kMaxJsonNesting), engine::kMaxJsonNesting},
        {kHostile, engine::kMaxJsonNesting + 1},  // counting stops once past the limit
    };
    for (const auto& c : cases) EXPECT_EQ(engine::JsonNesting(c.text), c.depth) << c.text.substr(0, 40);
    EXPECT_FALSE(engine::ParseJson(Deep(engine::kMaxJsonNesting)).is_discarded());
    EXPECT_TRUE(engine::ParseJson(Deep(engine::kMaxJsonNesting + 1)).is_discarded());
    EXPECT_TRUE(engine::ParseJson("{\"a\":" + kHostile + ",\"b\":1}").is_discarded());
    EXPECT_TRUE(engine::ParseJson("{\"a\":").is_discarded());
}

class DeepNesting : public kittest::KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        Marlowood::Shared::SharedUtils::EnableLogs = true;
    }
};

// The deep value always has members after it: growing the member list is what copied it.
TEST_F(DeepNesting, EveryReaderOfRepliesRefusesItAndTheGameGoesOn) {
    const struct {
        const char* reply;
        std::function<bool(const std::string&)> refused;
    } readers[] = {
        {"project record",
         [](const std::string& deep) {
             return !Zelk_Initializer::ReadProjectReply("{\"ShowCrossPromo\":" + deep + ",\"TestAds\":true,\"ShowAds\":true}");
         }},
        {"ad placements",
         [](const std::string& deep) {
             return !Zelk_Initializer::ReadPlacementsReply("{\"Data\":[{\"Placement\":" + deep +
                                                           ",\"PlacementType\":\"Banner\",\"Use\":1}]}");
         }},
        {"mediation ad ids",
         [](const std::string& deep) {
             return !Tessel::ApplyMediationReply("{\"Data\":[{\"Platform\":" + deep +
                                                 ",\"BannerSize\":1,\"BannerPosition\":1}]}\n{\"Data\":[]}");
         }},
        {"cross-promotion projects",
         [](const std::string& deep) {
             std::vector<int32_t> ids;
             std::vector<Marlowood::MarloAds::PromoText> texts;
             return !MarloAds::ReadProjectList("{\"Data\":[{\"Id\":" + deep + ",\"Name\":\"x\"}]}\n{\"Data\":[]}", ids, texts);
         }},
        {"cross-promotion creatives",
         [](const std::string& deep) {
             std::vector<Marlowood::MarloAds::CrossPromoURL> links;
             return !MarloAds::ReadCreativeList(
                 "{\"Data\":[{\"Project\":" + deep + ",\"AdType\":1,\"FileLink\":\"1002/icon.png\"}]}", links);
         }},
        {"consent region",
         [](const std::string& deep) {
             return CW_PrivacyConsent::RegionFromReply("{\"is_request_in_eea_or_unknown\":" + deep + ",\"a\":1}") ==
                    EEARegionStatus::Unknown;
         }},
    };
    for (const auto& r : readers) {
        EXPECT_TRUE(r.refused(kHostile)) << r.reply;
        EXPECT_TRUE(r.refused(Deep(engine::kMaxJsonNesting + 1))) << r.reply << " just past the limit";
    }
    struct Flat {
        int A = 0;
        static void Fields(engine::FieldList<Flat>& f) { f.Add("A", &Flat::A); }
    } flat;
    std::string error;
    EXPECT_FALSE(engine::FromJsonText("{\"B\":" + kHostile + ",\"A\":1}", flat, &error));
    EXPECT_EQ(error, "nested too deeply");
    EXPECT_EQ(flat.A, 0);
}

TEST_F(DeepNesting, AFileInTheDataFolderIsTakenAsDamagedAndTheGameStarts) {
    // Within the files' size limit (a larger one is not read at all), still deep enough to
    // run a recursive reader out of stack.
    const std::string kHostileFile = Deep(400'000);
    // The save file: reset to a fresh record, as for any file that does not verify.
    testsupport::WriteText(dataDir / Zelk_SaveSystem::FileName, "{\"Level\":" + kHostileFile + ",\"Coins\":5}");
    SaveData::Instance = std::make_shared<SaveData>();
    Zelk_SaveSystem::LoadProgress();
    EXPECT_TRUE(engine::Log::CapturedContains("Save file modification detected"));
    EXPECT_EQ(SaveData::Instance->Coins, 0);

    // The preferences, read as the engine starts.
    testsupport::WriteText(dataDir / "prefs.json", "{\"Level\":{\"int\":" + kHostileFile + "},\"Name\":{\"string\":\"x\"}}");
    StartEngine();
    EXPECT_TRUE(engine::Log::CapturedContains("preferences file is damaged"));
    EXPECT_FALSE(engine::Preferences::HasKey("Name"));

    // The scheduled notifications: kept aside as damaged, none scheduled.
    testsupport::WriteText(dataDir / "notifications.json", "{\"Scheduled\":" + kHostileFile + ",\"NextId\":3}");
    sdk::Journal journal;
    sdk::StandInNativeServices native(journal, dataDir.string());
    EXPECT_TRUE(engine::Log::CapturedContains("notifications.json is damaged"));
    EXPECT_TRUE(std::filesystem::exists(dataDir / "notifications.json.damaged"));
}

}  // namespace
