// Replies the development back end never sends: a stub server answers with exact texts.
#include <httplib.h>

#include <mutex>
#include <thread>

#include "monetisation/CW_PrivacyConsent.h"
#include "tests/monetisation/MonetisationFixture.h"

namespace {

using Marlowood::Shared::SharedUtils;
using Marlowood::Tessel::CWSettings;
using Marlowood::Tessel::EEARegionStatus;
using Marlowood::Tessel::Tessel;

// Answers the ad-id fetch and the region check with whatever the test set.
class StubServer {
public:
    // Both routes are registered before the server listens. The handlers run on the server's
    // threads while the test changes the replies, so each takes the lock before reading them.
    StubServer() {
        server_.Post("/cw/fetchServerAdIds.php", [this](const httplib::Request&, httplib::Response& res) {
            std::lock_guard lock(mutex_);
            res.set_content(adIdReply, "text/plain");
        });
        server_.Get("/getconfig/pubvendors", [this](const httplib::Request&, httplib::Response& res) {
            std::lock_guard lock(mutex_);
            res.set_content(regionReply, "application/json");
        });
        // A free port is chosen by the system and is known before the thread starts, so baseUrl is
        // valid as soon as the constructor returns. The wait below it ensures that the server is
        // running before a test sends a request or destroys it.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::yield();
    }
    // Stopping makes the listening call return so that the thread can be joined; destroying a
    // thread that is still joinable would end the program.
    ~StubServer() {
        server_.stop();
        thread_.join();
    }
    std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // Both replies are replaced on each call: leaving out the region puts back the answer "not in
    // the EEA".
    void Set(std::string adIds, std::string region = R"({"is_request_in_eea_or_unknown":false})") {
        std::lock_guard lock(mutex_);
        adIdReply = std::move(adIds);
        regionReply = std::move(region);
    }

private:
    httplib::Server server_;
    std::thread thread_;
    std::mutex mutex_;
    std::string adIdReply, regionReply;
    int port_ = 0;
};

class MediationReplyTest : public montest::MonetisationTest {
protected:
    // The base set-up points the URLs at the development back end, so the stub has to be put in
    // place after it.
    void SetUp() override {
        MonetisationTest::SetUp();
        PointAtStub();
    }
    // Besides the URLs this plants "heldkey", a recognisable key that shows whether the SDK was
    // started with the held id or a fetched one. Call it again after each Restart, which sets the
    // URLs back.
    void PointAtStub() {
        SharedUtils::SetBackendURL(stub.baseUrl());
        CWSettings::Instance().RegionServiceURL = stub.baseUrl();
        CWSettings::Instance().MEDKEY_Google = "heldkey";
    }
    StubServer stub;
};

TEST_F(MediationReplyTest, RepliesThatCannotBeUsedStartWithTheHeldIds) {
    // A usable reply has two lines, each a JSON object with a Data list: banner entries first, ad
    // ids second. Each row breaks one part of that.
    const std::pair<const char*, const char*> cases[] = {
        {"one line", R"({"Data":[{"Platform":"Google","BannerSize":1,"BannerPosition":1}]})"},
        {"empty", ""},
        {"second line not a list", "{\"Data\":[]}\n{\"Data\":5}"},
        {"first line not JSON", "banner\n{\"Data\":[]}"},
    };
    for (const auto& [name, reply] : cases) {
        SCOPED_TRACE(name);
        Restart();
        PointAtStub();
        stub.Set(reply);
        montest::SdkClearJournal();
        Tessel* tessel = StartedTessel();
        EXPECT_TRUE(tessel->IsInitialized);
        EXPECT_EQ(montest::SdkInitKey(), montest::Redacted("heldkey"));
        // The "one line" row carries banner size 1, which would read as LARGE. SMART shows that a
        // reply with one bad half is not applied in part.
        EXPECT_EQ(CWSettings::Instance().BannerSize, Marlowood::Tessel::BannerSizes::SMART);
        EXPECT_FALSE(Logged("Mediation data fetched from server !"));
        EXPECT_TRUE(Logged("using the ids already held"));
    }
}

TEST_F(MediationReplyTest, WindowsLineBreaksAndSpacesAroundTheKey) {
    // The carriage returns must not spoil either line, and the spaces around the key are trimmed.
    // Banner size 3 becomes BANNER, which proves that the first line was read as well.
    stub.Set(
        "{\"Data\":[{\"Platform\":\"Google\",\"BannerSize\":3,\"BannerPosition\":1}]}\r\n"
        "{\"Data\":[{\"Platform\":\"Google\",\"Network\":\"ISKey\",\"AdKey\":\"  spacedkey  \"}]}\r\n");
    Tessel* tessel = StartedTessel();
    EXPECT_TRUE(tessel->IsInitialized);
    EXPECT_EQ(montest::SdkInitKey(), montest::Redacted("spacedkey"));
    EXPECT_EQ(CWSettings::Instance().BannerSize, Marlowood::Tessel::BannerSizes::BANNER);
}

TEST_F(MediationReplyTest, ErrorWordsAreMatchedInTheirExactCase) {
    // "failed" in lower case is not an error word for this reply: the reply is read.
    stub.Set("{\"Data\":[]}\n{\"Data\":[{\"Platform\":\"Google\",\"Network\":\"ISKey\",\"AdKey\":\"notfailedkey\"}]}");
    StartedTessel();
    EXPECT_EQ(montest::SdkInitKey(), montest::Redacted("notfailedkey"));

    Restart();
    PointAtStub();
    // With a capital F the text counts as an error: it is logged after the "Coinwick: " prefix and
    // the held key stays in use.
    stub.Set("Request Failed: database offline");
    montest::SdkClearJournal();
    StartedTessel();
    EXPECT_TRUE(Logged("Coinwick: Request Failed: database offline"));
    EXPECT_EQ(montest::SdkInitKey(), montest::Redacted("heldkey"));
}

TEST_F(MediationReplyTest, RegionRepliesOfOtherShapes) {
    struct Case {
        const char* reply;
        EEARegionStatus region;
        bool errorLine;
    };
    // An empty object counts as outside the EEA, so a missing flag reads as false. A bare null
    // gives Unknown without an error line, while a wrong type, such as the text "yes" for the
    // flag, gives Unknown with one.
    const Case cases[] = {
        {"null", EEARegionStatus::Unknown, false},
        {"[true]", EEARegionStatus::Unknown, true},
        {"not json", EEARegionStatus::Unknown, true},
        {"{}", EEARegionStatus::NotInEEA, false},
        {R"({"is_request_in_eea_or_unknown":true})", EEARegionStatus::InEEA, false},
        {R"({"is_request_in_eea_or_unknown":"yes"})", EEARegionStatus::Unknown, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        Restart();
        PointAtStub();
        stub.Set("No Data", c.reply);
        Tessel* tessel = CreateTessel();
        tessel->Initialize();
        // Waits for the region check alone; the rest of start-up does not matter to these rows.
        ASSERT_TRUE(RunUntil([&] { return tessel->Privacy()->regionCheckDone(); }));
        EXPECT_EQ(tessel->Privacy()->Region, c.region);
        EXPECT_EQ(Logged("Validate EEA region status via Google service error: "), c.errorLine);
    }
}

}  // namespace
