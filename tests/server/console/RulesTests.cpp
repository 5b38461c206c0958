// The rules the kit relies on, and the checks of typed fields, hostile ones included.
#include <gtest/gtest.h>

#include "server/console/Rules.h"

namespace console {
namespace {

// Runs reply bodies and typed fields through the rule functions and looks for the expected piece
// of each reason. A check returns an empty Problem for what it accepts and a text for what it
// refuses, so the tests read it as true when something is wrong. Tables hold the refused inputs,
// mostly built to break one rule each, with accepted ones beside or after them to show where the
// limit lies. A reworded reason needs its table row changed too.
TEST(ConsoleRules, RepliesTheGameWouldDropAreRefusedWithTheReason) {
    struct Case {
        Reply reply;
        std::string body;
        const char* reasonHas;  // nullptr: accepted
    };
    // Error words are found in any letter case and inside longer words: "INVALID" and
    // "LevelFailed" are both refused. LevelFailed passes in the placements reply, where it is a
    // placement's name. "No Data" and "No Promo Message Synced" pass as the whole body but not
    // within one. The last two rows stand on either side of the size limit, which is itself
    // allowed.
    const Case cases[] = {
        {Reply::Project, R"({"ShowAds":true})", nullptr},
        {Reply::Placements, R"({"Data":[{"Placement":"LevelFailed","PlacementType":"Network","Use":1}]})", nullptr},
        {Reply::Project, R"({"Note":"LevelFailed"})", "\"failed\""},
        {Reply::Placements, R"({"Data":[{"Placement":"Sorry"}]})", "\"sorry\""},
        {Reply::PromoProjects, "{\"Data\":[]}\n{\"Data\":[{\"Project\":2,\"PromoMessage\":\"An INVALID move\"}]}", "\"invalid\""},
        {Reply::PromoCreatives, R"({"Data":[{"Name":"Colour Mismatch"}]})", "\"mismatch\""},
        {Reply::AdIds, "{\"Data\":[]}\n{\"Data\":[{\"AdKey\":\"No Data\"}]}", "No Data"},
        {Reply::PromoProjects, "{\"Data\":[]}\n{\"Data\":[{\"PromoMessage\":\"No Promo Message Synced\"}]}", "No Promo"},
        {Reply::AdIds, "No Data", nullptr},
        {Reply::PromoProjects, "No Promo Message Synced", nullptr},
        {Reply::PromoCreatives, std::string(kReplyLimit, 'x'), nullptr},
        {Reply::PromoCreatives, std::string(kReplyLimit + 1, 'x'), "at most 1048576"},
    };
    for (const auto& c : cases) {
        auto problem = ReplyProblem(c.reply, c.body);
        if (!c.reasonHas) {
            // The body is cut to 80 characters because one accepted row is as long as the limit,
            // and value_or covers the empty problem.
            EXPECT_FALSE(problem) << c.body.substr(0, 80) << ": " << problem.value_or("");
        } else {
            // The lines below read through the problem, so an accepted body must end the test
            // here.
            ASSERT_TRUE(problem) << c.body.substr(0, 80);
            EXPECT_NE(problem->find(c.reasonHas), std::string::npos) << *problem;
            // The reason also has to name the request path, which tells the reader which reply is
            // at fault.
            EXPECT_NE(problem->find(ReplyPath(c.reply)), std::string::npos) << *problem;
        }
    }
}

TEST(ConsoleRules, CreativeLinksBeginWithTheirProjectAndStayBelowIt) {
    struct Case {
        const char* link;
        bool ok;
    };
    // "10011/icon.png" shows that the id must be followed by a slash, since a bare prefix match on
    // 1001 would take it. "1001/..png" is refused although it climbs nowhere: two dots in a row
    // are enough. A percent sign is refused as such, so no encoded form has to be decoded first.
    const Case cases[] = {
        {"1001/icon.png", true},  {"1001/a/b_c-d.jpg", true}, {"1002/icon.png", false},      {"10011/icon.png", false},
        {"1001", false},          {"1001/", false},           {"1001/../1002/x.png", false}, {"1001/..png", false},
        {"1001//x.png", false},   {"/1001/x.png", false},     {"1001/x y.png", false},       {"1001/x%2e.png", false},
        {"1001/x\\y.png", false}, {"1001/<b>.png", false},
    };
    // The check gives a problem for a bad link, so it is negated to compare with ok.
    for (const auto& c : cases) EXPECT_EQ(!CreativeLinkProblem(1001, c.link), c.ok) << c.link;
    for (int t : {1, 2, 4, 7}) EXPECT_TRUE(KnownAdType(t)) << t;
    // The known kinds have gaps, so a range test from 1 to 7 would be wrong; 3, 5 and 6 check
    // that.
    for (int t : {0, 3, 5, 6, 8, 9, -1}) EXPECT_FALSE(KnownAdType(t)) << t;
}

TEST(ConsoleRules, HostileFieldsAreRefusedWithAClearMessage) {
    const std::string sql = "1'; DROP TABLE projects; --";
    // The SQL text is 27 bytes and the padding makes it 47, within the 35 to 55 a signature may
    // have. The refusal therefore comes from its characters and not from its length.
    const std::string padded = sql + std::string(20, 'a');  // a signature's length, not its form
    struct Case {
        const char* what;
        Problem problem;
        const char* reasonHas;
    };
    // ProjectIdProblem writes the number here. The refused rows share it, and its value is read
    // only after the accepted id further down.
    int32_t id = 0;
    // The checks run while this table is built. The NUL row gives its length of 3, as the string
    // would otherwise end at the NUL. Control characters are judged by decoded code point: the
    // bytes c2 85 are code 133 and e2 80 a8 are code 8232. The bytes c0 af are an overlong form of
    // a slash, which UTF-8 does not allow. ShownTextProblem also looks for error words, as the
    // "Sorry Racer" row shows.
    const Case cases[] = {
        {"SQL as a project id", ProjectIdProblem(sql, &id), "a project id is a number"},
        {"SQL as a signature", SignatureProblem(padded), "only letters, digits"},
        {"SQL as a bundle id", BundleIdProblem("com.studio'); DROP TABLE x;--"), "only letters"},
        {"SQL as an Apple id", AppleIdProblem("1 OR 1=1"), "6 to 12 digits"},
        {"a very long name", ShownTextProblem("the name", std::string(100000, 'n'), 100), "100000 bytes long"},
        {"a very long promo line", ShownTextProblem("the promo text", std::string(201, 'p'), 200), "at most 200"},
        {"a newline in a promo line", ShownTextProblem("the promo text", "one\ntwo", 200), "control character (code 10)"},
        {"a NUL in a name", TextProblem("the name", std::string("a\0b", 3), 100), "control character (code 0)"},
        {"an escape in a name", TextProblem("the name", "a\x1b[31mb", 100), "code 27"},
        {"a C1 control", TextProblem("the name", "a\xc2\x85z", 100), "code 133"},
        {"a line separator", TextProblem("the name", "a\xe2\x80\xa8z", 100), "code 8232"},
        {"broken UTF-8", TextProblem("the name", "caf\xc3", 100), "not UTF-8"},
        {"an overlong slash", TextProblem("the name", "\xc0\xaf", 100), "not UTF-8"},
        {"an empty name", TextProblem("the name", "", 100), "is empty"},
        {"an error word in a name", ShownTextProblem("the name", "Sorry Racer", 100), "\"sorry\""},
        {"a short signature", SignatureProblem(std::string(34, 'a')), "35 to 55"},
        {"a long signature", SignatureProblem(std::string(56, 'a')), "35 to 55"},
        {"a one-part bundle id", BundleIdProblem("zelkora"), "two parts"},
        {"a bundle id part of digits", BundleIdProblem("com.9lives"), "begins with a letter"},
        {"a bundle id with an empty part", BundleIdProblem("com..game"), "empty part"},
        {"a project id of zero", ProjectIdProblem("0", &id), "from 1"},
        {"a project id past 32 bits", ProjectIdProblem("2147483648", &id), "from 1"},
        {"a negative project id", ProjectIdProblem("-5", &id), "from 1"},
        {"a script as a store link", StoreLinkProblem("javascript:alert(1)"), "begins with https://"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(c.problem) << c.what;
        EXPECT_NE(c.problem->find(c.reasonHas), std::string::npos) << c.what << ": " << *c.problem;
    }
    // What is well formed passes, SQL-like text in free text included: it is stored and sent
    // as the text it is (every statement takes it as a parameter).
    EXPECT_FALSE(SignatureProblem("MWSIG-7f3a9c2e5b8d4016a2c7e9f1b3d5a8c04e61"));
    EXPECT_FALSE(BundleIdProblem("com.marlowood.zelkora"));
    // Hyphens and underscores are allowed within a part, as long as the part begins with a letter.
    EXPECT_FALSE(BundleIdProblem("com.studio-name.game_2"));
    EXPECT_FALSE(AppleIdProblem("1000001001"));
    // An empty Apple id is accepted, unlike an empty name.
    EXPECT_FALSE(AppleIdProblem(""));
    // This is the largest signed 32-bit number; the table above refuses the next one, 2147483648.
    EXPECT_FALSE(ProjectIdProblem("2147483647", &id));
    EXPECT_EQ(id, 2147483647);
    EXPECT_FALSE(ShownTextProblem("the promo text", "Don't stop; it's <b>free</b> — ünïcødé 🚲", 200));
    // A store link may use this scheme as well as https.
    EXPECT_FALSE(StoreLinkProblem("itms-apps://apps.apple.com/app/id1000001001"));
}

}  // namespace
}  // namespace console
